// Writes states saved by the built plug-ins, as hosts keep them:
//   tests/state/saved/   the VST3 component state (what IComponent::getState
//                        writes) and the VST2 chunk (what effGetChunk returns),
//                        in a few modes, one with the VST3 wrapper's bypass on;
//   fuzz/vst3-corpus/    the same states in the other forms hosts hand them
//                        back in: a VST2 bank (".fxb"), a VST2 bank behind the
//                        "VstW" header, a VST3 preset file.
// The saved states are kept as the build of their day wrote them, so that
// every later build is tested against them: run this only to add states.
//
//     murlane_saved_state_writer <source folder>

#include "support/Vst2Host.h"
#include "support/Vst3Host.h"

#include "MurlaneIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
using Bytes = murlane::test::Bytes;

juce::File sourceFolder;

void write (const juce::String& path, const Bytes& bytes)
{
    const auto file = sourceFolder.getChildFile (path);
    file.getParentDirectory().createDirectory();

    if (! file.replaceWithData (bytes.data(), bytes.size()))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }

    std::printf ("%s: %zu bytes\n", path.toRawUTF8(), bytes.size());
}

/** The component state of the built VST3 in this mode, saved through JUCE's
    hosting (which passes parameter changes to the plug-in as hosts do). */
Bytes vst3State (float mode, bool wrapperBypassed)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, MURLANE_VST3_BUNDLE);
    juce::String error;
    auto instance = found.size() == 1 ? format.createInstanceFromDescription (*found[0], 48000.0, 512, error) : nullptr;

    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot load the VST3 plug-in: %s\n", error.toRawUTF8());
        std::exit (1);
    }

    instance->prepareToPlay (48000.0, 512);
    instance->getParameters()[0]->setValue (mode);

    if (wrapperBypassed)
        instance->getBypassParameter()->setValue (1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    juce::MemoryBlock hostState, component;
    instance->getStateInformation (hostState);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    const auto* bytes = static_cast<const std::uint8_t*> (component.getData());
    return { bytes, bytes + component.getSize() };
}

Bytes vst2Chunk (float mode)
{
    murlane::test::Vst2Host host (MURLANE_VST2_BINARY);

    if (! host.isOpen())
    {
        std::fprintf (stderr, "cannot load the VST2 plug-in: %s\n", host.getError().c_str());
        std::exit (1);
    }

    host.setSampleRate (44100.0);
    host.resume();
    host.setParameter (0, mode);
    return host.getChunk();
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <source folder>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    sourceFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    const auto bypass = 0.0f, gentle = 1.0f / 9.0f, powerful = 3.0f / 9.0f;

    const auto vst3Gentle = vst3State (gentle, false);
    write ("tests/state/saved/vst3-bypass.bin", vst3State (bypass, false));
    write ("tests/state/saved/vst3-gentle.bin", vst3Gentle);
    write ("tests/state/saved/vst3-powerful-bypassed.bin", vst3State (powerful, true));

    const auto vst2Gentle = vst2Chunk (gentle), vst2Powerful = vst2Chunk (powerful);
    write ("tests/state/saved/vst2-gentle.bin", vst2Gentle);
    write ("tests/state/saved/vst2-powerful.bin", vst2Powerful);

    using namespace murlane::test;
    const auto id = (std::uint32_t) murlane::identity::vst2UniqueId;
    const auto version = (std::uint32_t) murlane::identity::versionNumber;
    write ("fuzz/vst3-corpus/vst2-bank-gentle.fxb", vst2ChunkBank (vst2Gentle, id, version));
    write ("fuzz/vst3-corpus/vst2-vstw-bank-powerful.bin", withVstwHeader (vst2ChunkBank (vst2Powerful, id, version)));

    Vst3Host host (MURLANE_VST3_BUNDLE);
    write ("fuzz/vst3-corpus/vst3-preset-gentle.vstpreset", vst3PresetFile (vst3Gentle, host.getComponentClassIdHex()));
    return 0;
}
