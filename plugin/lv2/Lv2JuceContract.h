#pragma once

// The build's check that JUCE's LV2 client still is what the front takes it
// for (Lv2PortLayout.h lists what that is). Run when the bundle's Turtle
// files are written, on the description JUCE's client gives of itself,
// before the front's own replaces it.

#include "plugin/lv2/Lv2Ports.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace murlane::lv2
{
/** Has JUCE's client write its Turtle files beside the library, through
    its entry points under their build names and its private extension;
    fails, naming which, when either is gone. */
juce::Result writeJuceTurtle (const juce::File& library);

/** Compares JUCE's dsp.ttl with JUCE's ports in the port table (order,
    symbols, directions, types, event buffer size) and with the mode's
    property name; fails with a message naming every difference. */
juce::Result checkJuceContract (const juce::File& juceDsp, const std::vector<PortDescription>& ports);

/** Saves the state of a fresh instance and checks that it is one property,
    stateStringUri, an atom:String of the form the front checks restored
    texts by (plugin/Base64Block.h). */
juce::Result checkJuceState();
}
