// The processor's editor callbacks for the command-line programs (the
// renderer, the benchmarks), which never open a window: no editor, and so no
// window code in them. Everything else links the window's callbacks
// (editor/ProcessorEditorCallbacks.cpp); which one a program gets is chosen by
// its target's MURLANE_NO_EDITOR property (CMakeLists.txt).
#include "plugin/MurlaneAudioProcessor.h"

juce::AudioProcessorEditor* MurlaneAudioProcessor::createEditor() { return nullptr; }
bool MurlaneAudioProcessor::hasEditor() const { return false; }
