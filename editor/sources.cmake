# The plug-in window: the editor, its mode control and its look and feel, and
# the processor's callbacks that create it.
target_sources(murlane_editor PRIVATE
    editor/TavrikLookAndFeel.cpp
    editor/ParameterSlider.cpp
    editor/MurlaneAudioProcessorEditor.cpp
    editor/ProcessorEditorCallbacks.cpp)
