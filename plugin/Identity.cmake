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

# The LV2 plug-in's URI, under the maker's web address. Hosts store it in their
# projects to find the plug-in again: it never changes between releases.
set(MURLANE_LV2_URI            "https://www.tavrik-audio.com/plugins/murlane")
# The LV2 version (the URI stands for the major version). An even minor version
# above 0 marks a stable release; the minor version goes up (by 2) when ports
# are added or renumbered, the micro version (by 2) for any other release.
set(MURLANE_LV2_MINOR_VERSION  2)
set(MURLANE_LV2_MICRO_VERSION  0)

# The Debian package: its name and the maintainer it names (an address under
# the maker's web address).
set(MURLANE_PACKAGE_NAME       "tavrik-murlane")
set(MURLANE_PACKAGE_MAINTAINER "Tavrik <packages@tavrik-audio.com>")

# The noise reduction's LV2 plug-in (denoise/lv2): a plug-in of its own, with
# its own name and URI under the maker's web address, which never change
# either. Its LV2 version follows the same rules as Murlane's.
set(MURLANE_DENOISE_LV2_NAME          "Tavrik Murlane Denoise")
set(MURLANE_DENOISE_LV2_URI           "https://www.tavrik-audio.com/plugins/murlane-denoise")
set(MURLANE_DENOISE_LV2_MINOR_VERSION 2)
set(MURLANE_DENOISE_LV2_MICRO_VERSION 0)
