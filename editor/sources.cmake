# The plug-in window: the editor, its mode control and its look and feel.
target_sources(murlane_core PRIVATE
    editor/TavrikLookAndFeel.cpp
    editor/ParameterSlider.cpp
    editor/MurlaneAudioProcessorEditor.cpp)
