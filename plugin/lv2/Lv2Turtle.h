#pragma once

namespace murlane::lv2
{
/** Writes the Turtle files of the LV2 bundle next to the plug-in library:
    JUCE's client writes its three, what the front takes from JUCE's client
    is checked against them (Lv2JuceContract), then the bundle's
    manifest.ttl and dsp.ttl are replaced by ours, which describe the ports
    of the entry in front of JUCE's client (Lv2PluginFront, Lv2Ports). Run
    at build time by JUCE's LV2 helper program. Returns 0 on success; on
    failure it says why on stderr and removes the library, so that the next
    build links it and checks again. */
int writeBundleTurtle (const char* libraryPath);
}
