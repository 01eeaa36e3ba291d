# The plug-in's identity: one place, read by the build (JUCE's format wrappers)
# and by the code (through the generated MurlaneIdentity.h).
set(MURLANE_PLUGIN_NAME        "Tavrik Murlane")
set(MURLANE_COMPANY_NAME       "Tavrik")
set(MURLANE_COMPANY_WEBSITE    "https://www.tavrik-audio.com")
set(MURLANE_COMPANY_EMAIL      "")
set(MURLANE_VERSION            "1.0.0")
set(MURLANE_PLUGIN_CODE        "Lbbp")
set(MURLANE_MANUFACTURER_CODE  "Tvrk")
set(MURLANE_BUILD_NUMBER       242)
# The Windows version resource of both binaries: the strings "16.<build>" as
# file and product version, the numbers 0.0.16.<build> as file version and
# 0.0.0.0 as product version. Both binaries carry the module name below.
set(MURLANE_FILE_VERSION_MAJOR 16)
set(MURLANE_FILE_VERSION       "${MURLANE_FILE_VERSION_MAJOR}.${MURLANE_BUILD_NUMBER}")
set(MURLANE_FILE_VERSION_NUMBERS    "0,0,${MURLANE_FILE_VERSION_MAJOR},${MURLANE_BUILD_NUMBER}")
set(MURLANE_PRODUCT_VERSION_NUMBERS "0,0,0,0")
set(MURLANE_MODULE_NAME        "${MURLANE_PLUGIN_NAME}.dll")
