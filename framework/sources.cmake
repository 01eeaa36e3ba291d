# Framework sources include each other by file name only: the framework
# library has no include path into the rest of the project.
target_sources(murlane_framework PRIVATE
    framework/AudioProcessorTavrik.cpp
    framework/AudioParameterFloatTavrik.cpp
    framework/SettingsDocument.cpp
    framework/SettingsReader.cpp
    framework/SettingsWriter.cpp
    framework/HostPathTail.cpp)

# The platform layer: Windows interfaces on Windows, POSIX everywhere else.
if(WIN32)
    target_sources(murlane_framework PRIVATE framework/PlatformInfoWindows.cpp)
    target_link_libraries(murlane_framework PRIVATE advapi32)
else()
    target_sources(murlane_framework PRIVATE framework/PlatformInfo.cpp)
endif()
