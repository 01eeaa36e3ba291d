# Framework sources include each other by file name only: the framework
# library has no include path into the rest of the project.
target_sources(murlane_framework PRIVATE
    framework/AudioProcessorTavrik.cpp
    framework/AudioParameterFloatTavrik.cpp
    framework/SettingsDocument.cpp
    framework/SettingsReader.cpp
    framework/SettingsWriter.cpp
    framework/PlatformInfo.cpp)
