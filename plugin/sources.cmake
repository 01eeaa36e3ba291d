target_sources(murlane_core PRIVATE
    plugin/VoiceCells.cpp
    plugin/ModeTable.cpp
    plugin/MurlaneAudioProcessor.cpp
    plugin/PluginEntry.cpp)
