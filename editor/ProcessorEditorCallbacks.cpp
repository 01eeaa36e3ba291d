// The processor's editor callbacks, with the window: linked into the plug-ins,
// the live program and the tests. The command-line programs link the stand-in
// without the window instead (plugin/NoEditorCallbacks.cpp).
#include "editor/MurlaneAudioProcessorEditor.h"
#include "plugin/MurlaneAudioProcessor.h"

juce::AudioProcessorEditor* MurlaneAudioProcessor::createEditor() { return new MurlaneAudioProcessorEditor (*this); }
bool MurlaneAudioProcessor::hasEditor() const { return true; }
