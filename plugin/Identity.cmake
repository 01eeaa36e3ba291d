# The plug-in's identity: one place, read by the build (JUCE's format wrappers)
# and by the code (through the generated MurlaneIdentity.h).
set(MURLANE_PLUGIN_NAME        "Tavrik Murlane")
set(MURLANE_COMPANY_NAME       "Tavrik")
set(MURLANE_COMPANY_WEBSITE    "https://www.tavrik-audio.com")
set(MURLANE_COMPANY_EMAIL      "")
set(MURLANE_VERSION            "1.0.0")
set(MURLANE_PLUGIN_CODE        "Lbbp")
set(MURLANE_MANUFACTURER_CODE  "Tvrk")
# The Windows binaries: the module name both are linked under, and the numeric
# product version of their version resource (its numeric file version is 0.0
# followed by the two numbers of MURLANE_FILE_VERSION below: 0.0.16.242).
set(MURLANE_MODULE_NAME        "${MURLANE_PLUGIN_NAME}.dll")
set(MURLANE_PRODUCT_VERSION_NUMBERS "0,0,0,0")
set(MURLANE_BUILD_NUMBER       242)
# Version resource strings carried by the Windows binaries ("16.<build>").
set(MURLANE_FILE_VERSION       "16.${MURLANE_BUILD_NUMBER}")
