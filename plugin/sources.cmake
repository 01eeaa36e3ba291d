target_sources(murlane_core PRIVATE
    plugin/VoiceCells.cpp
    plugin/ModeTable.cpp
    plugin/VoiceChain.cpp
    plugin/MurlaneAudioProcessor.cpp
    plugin/PluginEntry.cpp
    plugin/SettingsText.cpp)
