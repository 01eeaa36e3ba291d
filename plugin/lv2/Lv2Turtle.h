#pragma once

namespace murlane::lv2
{
/** Writes the Turtle files of the LV2 bundle next to the plug-in library:
    JUCE's client writes its three, then the bundle's manifest.ttl and
    dsp.ttl are replaced by ours, which describe the ports of the entry in
    front of JUCE's client (Lv2PluginFront). Run at build time by JUCE's
    LV2 helper program. Returns 0 on success. */
int writeBundleTurtle (const char* libraryPath);
}
