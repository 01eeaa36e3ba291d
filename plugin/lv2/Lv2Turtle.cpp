#include "plugin/lv2/Lv2Turtle.h"

#include "plugin/lv2/Lv2PluginFront.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "MurlaneIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <iostream>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace murlane::lv2
{
namespace
{
    /** A float as Turtle text that reads back as the same float. */
    juce::String exactDecimal (float value)
    {
        char text[32];
        std::snprintf (text, sizeof text, "%.9g", static_cast<double> (value));
        juce::String result (text);
        return result.containsAnyOf (".e") ? result : result + ".0";
    }

    juce::String quotedText (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String audioPort (std::uint32_t index, bool isInput, int channel)
    {
        const juce::String symbol = juce::String (isInput ? "audio_in_" : "audio_out_") + juce::String (channel + 1);
        const juce::String name = juce::String (isInput ? "Audio In " : "Audio Out ") + juce::String (channel + 1);

        return juce::String ("\t\ta lv2:") + (isInput ? "InputPort" : "OutputPort") + " , lv2:AudioPort ;\n"
            + "\t\tlv2:index " + juce::String (index) + " ;\n"
            + "\t\tlv2:symbol \"" + symbol + "\" ;\n"
            + "\t\tlv2:name \"" + name + "\" ;\n"
            + "\t\tpg:group plug:" + (isInput ? "input_group_1" : "output_group_1") + " ;\n"
            + "\t\tlv2:designation pg:" + (channel == 0 ? "left" : "right") + " ;\n";
    }

    juce::String eventPort (bool isInput)
    {
        return juce::String ("\t\ta lv2:") + (isInput ? "InputPort" : "OutputPort") + " , atom:AtomPort ;\n"
            + "\t\tatom:bufferType atom:Sequence ;\n"
            + "\t\tatom:supports patch:Message" + (isInput ? " , time:Position" : "") + " ;\n"
            + "\t\trsz:minimumSize " + juce::String (eventBufferMinimumBytes) + " ;\n"
            + "\t\tlv2:designation lv2:control ;\n"
            + "\t\tlv2:portProperty lv2:connectionOptional ;\n"
            + "\t\tlv2:index " + juce::String (isInput ? eventInputPort : eventOutputPort) + " ;\n"
            + "\t\tlv2:symbol \"" + (isInput ? "in" : "out") + "\" ;\n"
            + "\t\tlv2:name \"" + (isInput ? "In" : "Out") + "\" ;\n";
    }

    juce::String modePortText (const juce::AudioParameterFloatTavrik& mode)
    {
        juce::String text;
        text << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << juce::String (modePort) << " ;\n"
             << "\t\tlv2:symbol \"" << mode.paramID << "\" ;\n"
             << "\t\tlv2:name " << quotedText (mode.getName (1024)) << " ;\n"
             << "\t\tlv2:default " << exactDecimal (mode.getDefaultNormalisedValue()) << " ;\n"
             << "\t\tlv2:minimum 0.0 ;\n"
             << "\t\tlv2:maximum 1.0 ;\n"
             << "\t\tlv2:portProperty lv2:enumeration ;\n"
             << "\t\tlv2:scalePoint ";

        // The named modes at their positions k / (count - 1), in single precision.
        const auto names = mode.getModeNames();
        const auto lastPosition = static_cast<float> (mode.getCount() - 1);

        for (size_t k = 0; k < names.size(); ++k)
            text << (k == 0 ? "" : " , ") << "[ rdfs:label " << quotedText (juce::String (names[k]))
                 << " ; rdf:value " << exactDecimal (static_cast<float> (k) / lastPosition) << " ]";

        return text + " ;\n";
    }

    juce::String manifestText (const juce::String& binary)
    {
        juce::String text;
        text << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
             << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
             << "\n"
             << "<" << identity::lv2Uri << ">\n"
             << "\ta lv2:Plugin ;\n"
             << "\tlv2:binary <" << binary << "> ;\n"
             << "\trdfs:seeAlso <dsp.ttl> .\n"
             << "\n"
             << "<" << identity::lv2Uri << ":UI>\n"
             << "\ta ui:X11UI ;\n"
             << "\tlv2:binary <" << binary << "> ;\n"
             << "\trdfs:seeAlso <ui.ttl> .\n";
        return text;
    }

    juce::String dspText (juce::AudioProcessor& processor, const juce::AudioParameterFloatTavrik& mode)
    {
        juce::String text;
        text << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
             << "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
             << "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
             << "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
             << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
             << "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
             << "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
             << "@prefix plug:  <" << identity::lv2Uri << ":> .\n"
             << "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
             << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
             << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
             << "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
             << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
             << "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
             << "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
             << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
             << "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
             << "\n"
             << "plug:input_group_1\n"
             << "\ta pg:InputGroup , pg:StereoGroup ;\n"
             << "\tlv2:name " << quotedText (processor.getBus (true, 0)->getName()) << " ;\n"
             << "\tlv2:symbol \"input_group_1\" .\n"
             << "\n"
             << "plug:output_group_1\n"
             << "\ta pg:OutputGroup , pg:StereoGroup ;\n"
             << "\tlv2:name " << quotedText (processor.getBus (false, 0)->getName()) << " ;\n"
             << "\tlv2:symbol \"output_group_1\" .\n"
             << "\n"
             << "<" << identity::lv2Uri << ">\n"
             << "\ta lv2:Plugin ;\n"
             << "\tui:ui <" << identity::lv2Uri << ":UI> ;\n"
             << "\tdoap:name " << quotedText (identity::pluginName) << " ;\n"
             << "\tdoap:description " << quotedText (identity::pluginName) << " ;\n"
             << "\tlv2:minorVersion " << identity::lv2MinorVersion << " ;\n"
             << "\tlv2:microVersion " << identity::lv2MicroVersion << " ;\n"
             << "\tdoap:maintainer [\n"
             << "\t\ta foaf:Organization ;\n"
             << "\t\tfoaf:name " << quotedText (identity::companyName) << " ;\n"
             << "\t\tfoaf:homepage <" << identity::companyWebsite << "> ;\n"
             << "\t] ;\n"
             << "\tdoap:release [\n"
             << "\t\ta doap:Version ;\n"
             << "\t\tdoap:revision " << quotedText (identity::versionString) << " ;\n"
             << "\t] ;\n"
             << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
             << "\topts:supportedOption bufs:maxBlockLength ;\n"
             << "\tlv2:extensionData state:interface ;\n"
             << "\tpg:mainInput plug:input_group_1 ;\n"
             << "\tpg:mainOutput plug:output_group_1 ;\n"
             << "\tlv2:port [\n";

        for (std::uint32_t channel = 0; channel < numAudioInputs; ++channel)
            text << audioPort (channel, true, (int) channel) << "\t] , [\n";

        for (std::uint32_t channel = 0; channel < numAudioOutputs; ++channel)
            text << audioPort (numAudioInputs + channel, false, (int) channel) << "\t] , [\n";

        text << eventPort (true) << "\t] , [\n"
             << eventPort (false) << "\t] , [\n"
             << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << juce::String (latencyPort) << " ;\n"
             << "\t\tlv2:symbol \"latency\" ;\n"
             << "\t\tlv2:name \"Latency\" ;\n"
             << "\t\tlv2:designation lv2:latency ;\n"
             << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
             << "\t\tunits:unit units:frame ;\n"
             << "\t] , [\n"
             << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << juce::String (freeWheelingPort) << " ;\n"
             << "\t\tlv2:symbol \"freeWheeling\" ;\n"
             << "\t\tlv2:name \"Free Wheeling\" ;\n"
             << "\t\tlv2:designation lv2:freeWheeling ;\n"
             << "\t\tlv2:default 0.0 ;\n"
             << "\t\tlv2:minimum 0.0 ;\n"
             << "\t\tlv2:maximum 1.0 ;\n"
             << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
             << "\t] , [\n"
             << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << juce::String (enabledPort) << " ;\n"
             << "\t\tlv2:symbol \"enabled\" ;\n"
             << "\t\tlv2:name \"Enabled\" ;\n"
             << "\t\tlv2:designation lv2:enabled ;\n"
             << "\t\tlv2:default 1.0 ;\n"
             << "\t\tlv2:minimum 0.0 ;\n"
             << "\t\tlv2:maximum 1.0 ;\n"
             << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
             << "\t] , [\n"
             << modePortText (mode)
             << "\t] .\n";
        return text;
    }

    juce::Result writeFile (const juce::File& file, const juce::String& text)
    {
        if (! file.replaceWithText (text, false, false, "\n"))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result writeOurTurtle (const juce::File& library)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        auto* murlane = dynamic_cast<MurlaneAudioProcessor*> (processor.get());

        // The port layout above is fixed; it must be the processor's.
        if (murlane == nullptr || processor->getBusCount (true) != 1 || processor->getBusCount (false) != 1
            || processor->getTotalNumInputChannels() != (int) numAudioInputs
            || processor->getTotalNumOutputChannels() != (int) numAudioOutputs
            || processor->getParameters().size() != 1)
            return juce::Result::fail ("the processor no longer matches the LV2 port layout");

        const auto binary = juce::URL::addEscapeChars (library.getFileName(), false);
        const auto manifest = writeFile (library.getSiblingFile ("manifest.ttl"), manifestText (binary));

        if (manifest.failed())
            return manifest;

        return writeFile (library.getSiblingFile ("dsp.ttl"), dspText (*processor, murlane->getModeParameter()));
    }
}

int writeBundleTurtle (const char* libraryPath)
{
    const auto* juce = murlane_juce_lv2_descriptor (0);
    const auto* juceTurtle = juce != nullptr ? static_cast<const TurtleRecall*> (juce->extension_data (turtleRecallUri)) : nullptr;

    // JUCE's files first: its ui.ttl describes its window as it is.
    if (juceTurtle == nullptr || juceTurtle->doRecall (libraryPath) != 0)
        return 1;

    const auto path = juce::String::fromUTF8 (libraryPath);
    const auto library = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                           : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto result = writeOurTurtle (library);

    if (result.failed())
    {
        std::cerr << result.getErrorMessage() << '\n';
        return 1;
    }

    return 0;
}
}
