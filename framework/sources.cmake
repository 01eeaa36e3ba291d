target_sources(murlane_core PRIVATE
    framework/AudioProcessorTavrik.cpp
    framework/AudioParameterFloatTavrik.cpp
    framework/SettingsDocument.cpp
    framework/HostPathTail.cpp)

# The platform layer: Windows interfaces on Windows, POSIX everywhere else.
if(WIN32)
    target_sources(murlane_core PRIVATE framework/PlatformInfoWindows.cpp)
    target_link_libraries(murlane_core PRIVATE advapi32)
else()
    target_sources(murlane_core PRIVATE framework/PlatformInfo.cpp)
endif()
