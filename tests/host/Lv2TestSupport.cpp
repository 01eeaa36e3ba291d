/*
 * Supports the LV2 tests: it finds the built bundle, runs a child program to its end, opens the
 * plug-in in the lilv test host, moves between the host's state map and the plug-in's settings
 * document, and renders a reference through a processor linked into the test. The state helpers
 * read and write one atom String under stateStringKey, whose text is base64 of the processor's
 * binary XML. renderDirectInParts cuts the input at each ProcessorChange's frame and applies the
 * changes in list order, so the result can be compared bit for bit with a hosted run that got the
 * same changes at the same frames.
 */
#include "host/Lv2TestSupport.h"

#include "support/SettingsDocuments.h"

namespace lv2test
{
const juce::File& bundle()
{
    // A function-local static: the File is built once from the compile-time path, so the returned
    // reference stays valid for the whole run.
    static const juce::File built { MURLANE_LV2_BUNDLE };
    return built;
}

RunResult runToEnd (const juce::StringArray& command)
{
    juce::ChildProcess process;
    RunResult result;

    // A program that does not start leaves exitCode at -1 and the output empty.
    if (! process.start (command))
        return result;

    result.output = process.readAllProcessOutput();

    // When the program is still running after 120000 ms, exitCode stays -1.
    if (process.waitForProcessToFinish (120000))
        result.exitCode = (int) process.getExitCode();

    return result;
}

std::unique_ptr<Lv2Host> openPlugin (Lv2Host::Features features, std::uint32_t maxBlockLength)
{
    return std::make_unique<Lv2Host> (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, features, maxBlockLength);
}

juce::String settingsDocumentText (const Lv2Host::State& state)
{
    const auto found = state.find (stateStringKey);

    // A missing key or any type other than an atom String gives empty text, which savedMode in the
    // state tests reports as "(no document)".
    if (found == state.end() || found->second.type != "http://lv2plug.in/ns/ext/atom#String")
        return {};

    juce::MemoryBlock block;
    // The bytes end in a NUL, as stateWithText writes them, so c_str yields just the base64 text.
    block.fromBase64Encoding (juce::String::fromUTF8 (found->second.bytes.c_str()));

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return {};
}

Lv2Host::State stateWithText (const std::string& text)
{
    // The terminating NUL is kept in the bytes, because an atom String's body holds its
    // terminator.
    return { { stateStringKey, { "http://lv2plug.in/ns/ext/atom#String", text + '\0' } } };
}

Lv2Host::State stateWithSettingsDocument (const juce::XmlElement& document)
{
    return stateWithText (murlane::test::settingsTextOf (document));
}

Channels renderDirectInParts (const Channels& input, float modeValueToUse, const std::vector<ProcessorChange>& changes)
{
    // The frame count comes from the first channel; input must be non-empty and every channel the
    // same length.
    const int numFrames = (int) input.front().size();
    MurlaneAudioProcessor processor;
    // The block size is the whole input, so a part of any length fits in one processBlock call.
    processor.setRateAndBufferSizeDetails (hosttest::testSampleRate, numFrames);
    processor.prepareToPlay (hosttest::testSampleRate, numFrames);
    // The mode is set before any change, so a change at frame 0 still overrides it.
    setMode (modeValueToUse) (processor);

    Channels output (input.size());

    // There are changes.size() + 1 parts: changes at 4000 and 12000 over 24000 frames give [0,
    // 4000), [4000, 12000) and [12000, 24000). Frames must ascend.
    for (std::size_t part = 0; part <= changes.size(); ++part)
    {
        const int begin = part == 0 ? 0 : changes[part - 1].frame;
        const int end = part == changes.size() ? numFrames : changes[part].frame;

        // Each change is applied even when its part is empty, so several changes at one frame all
        // take effect, in list order, before any audio at that frame.
        if (part > 0)
            changes[part - 1].apply (processor);

        if (end == begin)
            continue;

        juce::AudioBuffer<float> buffer ((int) input.size(), end - begin);

        for (int c = 0; c < (int) input.size(); ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + begin, end - begin);

        juce::MidiBuffer midi;
        // The same processor runs every part, so its state carries across the cuts as in one
        // continuous render.
        processor.processBlock (buffer, midi);

        for (int c = 0; c < (int) input.size(); ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + (end - begin));
    }

    return output;
}

std::function<void (MurlaneAudioProcessor&)> setMode (float value)
{
    // This goes through the base parameter interface, whose setValue takes the normalised 0..1
    // value.
    return [value] (MurlaneAudioProcessor& p) { static_cast<juce::AudioProcessorParameter&> (p.getModeParameter()).setValue (value); };
}

std::function<void (MurlaneAudioProcessor&)> loadBlock (const juce::MemoryBlock& block)
{
    // The block is captured by value, so the change can be applied after the caller's block is
    // gone.
    return [block] (MurlaneAudioProcessor& p) { p.setStateInformation (block.getData(), (int) block.getSize()); };
}

Channels firstFrames (const Channels& audio, int frames)
{
    Channels part;

    // frames must not exceed the length of any channel.
    for (auto& channel : audio)
        part.emplace_back (channel.begin(), channel.begin() + frames);

    return part;
}

Channels framesFrom (const Channels& audio, int start)
{
    Channels part;

    for (auto& channel : audio)
        part.emplace_back (channel.begin() + start, channel.end());

    return part;
}

Channels joined (Channels a, const Channels& b)
{
    // b needs at least as many channels as a.
    for (std::size_t c = 0; c < a.size(); ++c)
        a[c].insert (a[c].end(), b[c].begin(), b[c].end());

    return a;
}
}
