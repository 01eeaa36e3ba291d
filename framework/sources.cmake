target_sources(murlane_core PRIVATE
    framework/AudioProcessorTavrik.cpp
    framework/AudioParameterFloatTavrik.cpp
    framework/SettingsDocument.cpp
    framework/PlatformInfo.cpp)
