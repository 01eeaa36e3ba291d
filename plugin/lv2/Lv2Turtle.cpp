/*
 * Writes the LV2 bundle's Turtle files at build time and checks JUCE's client along the way.
 * writeBundleTurtle resolves the library path and runs a chain in which each step runs only if the
 * step before it succeeded: JUCE writes its own files, its state form is checked, and then
 * writeOurTurtle runs. writeOurTurtle builds a processor, confirms it still fits the fixed port
 * layout, and compares JUCE's dsp.ttl with the port table. It then replaces manifest.ttl and
 * dsp.ttl with text generated from that table. The first failure is printed and the library is
 * deleted.
 */
#include "plugin/lv2/Lv2Turtle.h"

#include "plugin/lv2/Lv2JuceContract.h"
#include "plugin/lv2/Lv2Ports.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "MurlaneIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <iostream>
#include <memory>

// The plug-in's processor factory. writeOurTurtle calls it to build the processor whose buses and
// parameter the files describe.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace murlane::lv2
{
namespace
{
    /** A float as Turtle text that reads back as the same float. */
    juce::String exactDecimal (float value)
    {
        // Nine significant digits are enough for any float to read back unchanged. For example,
        // 0.5f prints as "0.5" and 1.0f prints as "1".
        char text[32];
        std::snprintf (text, sizeof text, "%.9g", static_cast<double> (value));
        juce::String result (text);
        // A text with neither a point nor an exponent is an integer in Turtle, so "1" becomes
        // "1.0" and reads as a decimal.
        return result.containsAnyOf (".e") ? result : result + ".0";
    }

    juce::String quotedText (const juce::String& text)
    {
        // Backslashes are doubled before quotes are escaped. In the other order, the backslash
        // added before a quote would be doubled too.
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String listText (const std::vector<std::string>& items)
    {
        juce::StringArray list;

        for (const auto& item : items)
            list.add (item);

        // Turtle's object-list form, as in "lv2:toggled , pprop:notOnGUI".
        return list.joinIntoString (" , ");
    }

    juce::String portText (const PortDescription& port)
    {
        // Indexed by the Type enumerators in their declared order (audio, event, control), so
        // reordering that enum changes the classes written.
        static constexpr const char* typeClasses[] { "lv2:AudioPort", "atom:AtomPort", "lv2:ControlPort" };

        juce::String text;
        // This text is only the body of one port's blank node. dspText adds the brackets around
        // it.
        text << "\t\ta " << (port.isInput ? "lv2:InputPort" : "lv2:OutputPort") << " , " << typeClasses[(int) port.type] << " ;\n";

        if (port.type == PortDescription::Type::event)
            text << "\t\tatom:bufferType atom:Sequence ;\n"
                 << "\t\tatom:supports " << listText (port.supports) << " ;\n"
                 << "\t\trsz:minimumSize " << juce::String (port.minimumSize) << " ;\n";

        text << "\t\tlv2:index " << juce::String (port.index) << " ;\n"
             << "\t\tlv2:symbol " << quotedText (port.symbol) << " ;\n"
             << "\t\tlv2:name " << quotedText (juce::String::fromUTF8 (port.name.c_str())) << " ;\n";

        // plug: expands to the plug-in URI followed by ':', so "input_group_1" names the same node
        // that dspText defines.
        if (! port.group.empty())
            text << "\t\tpg:group plug:" << port.group << " ;\n";

        if (! port.designation.empty())
            text << "\t\tlv2:designation " << port.designation << " ;\n";

        // Default, minimum and maximum are written together or not at all. The latency port has no
        // range.
        if (port.range.has_value())
            text << "\t\tlv2:default " << exactDecimal (port.range->defaultValue) << " ;\n"
                 << "\t\tlv2:minimum " << exactDecimal (port.range->minimum) << " ;\n"
                 << "\t\tlv2:maximum " << exactDecimal (port.range->maximum) << " ;\n";

        if (! port.properties.empty())
            text << "\t\tlv2:portProperty " << listText (port.properties) << " ;\n";

        if (! port.unit.empty())
            text << "\t\tunits:unit " << port.unit << " ;\n";

        if (! port.scalePoints.empty())
        {
            juce::StringArray points;

            for (const auto& point : port.scalePoints)
                points.add ("[ rdfs:label " + quotedText (juce::String::fromUTF8 (point.label.c_str())) + " ; rdf:value " + exactDecimal (point.value) + " ]");

            text << "\t\tlv2:scalePoint " << points.joinIntoString (" , ") << " ;\n";
        }

        return text;
    }

    // The plug-in and its X11 window share one binary. The UI entry points to ui.ttl, which is
    // JUCE's own file and is left as JUCE wrote it.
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

    // getBus(…, 0) can be dereferenced because writeOurTurtle has already required exactly one
    // input bus and one output bus.
    juce::String dspText (juce::AudioProcessor& processor, const std::vector<PortDescription>& ports)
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
             // Hosts list it among the dynamics processors as well.
             << "\ta lv2:Plugin , lv2:CompressorPlugin ;\n"
             << "\tui:ui <" << identity::lv2Uri << ":UI> ;\n"
             << "\tdoap:name " << quotedText (identity::pluginName) << " ;\n"
             << "\tdoap:description " << quotedText (identity::pluginName) << " ;\n"
             // LV2's own version (the URI stands for the major version), and
             // the release as hosts report it.
             << "\tlv2:minorVersion " << identity::lv2MinorVersion << " ;\n"
             << "\tlv2:microVersion " << identity::lv2MicroVersion << " ;\n"
             << "\tdoap:release [\n"
             << "\t\ta doap:Version ;\n"
             << "\t\tdoap:revision " << quotedText (identity::versionString) << " ;\n"
             << "\t] ;\n"
             << "\tdoap:maintainer [\n"
             << "\t\ta foaf:Organization ;\n"
             << "\t\tfoaf:name " << quotedText (identity::companyName) << " ;\n"
             << "\t\tfoaf:homepage <" << identity::companyWebsite << "> ;\n"
             << "\t] ;\n"
             << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
             << "\topts:supportedOption bufs:maxBlockLength ;\n"
             << "\tlv2:extensionData state:interface ;\n"
             << "\tpg:mainInput plug:input_group_1 ;\n"
             << "\tpg:mainOutput plug:output_group_1 ;\n"
             << "\tlv2:port [\n";

        juce::StringArray portTexts;

        for (const auto& port : ports)
            portTexts.add (portText (port));

        // The separator closes one node and opens the next. Two ports come out as "lv2:port [ A ]
        // , [ B ] .", with the opening bracket already written above.
        text << portTexts.joinIntoString ("\t] , [\n") << "\t] .\n";
        return text;
    }

    juce::Result writeFile (const juce::File& file, const juce::String& text)
    {
        // Written as plain 8-bit text with no byte-order header and with "\n" line endings.
        if (! file.replaceWithText (text, false, false, "\n"))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        return juce::Result::ok();
    }

    juce::Result writeOurTurtle (const juce::File& library)
    {
        // Initialises JUCE's GUI side for as long as this function runs. It is declared before the
        // processor, so it is destroyed after it.
        const juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        // The cast gives access to getModeParameter and is null if the factory returns any other
        // processor type. The check below then fails the build.
        auto* murlane = dynamic_cast<MurlaneAudioProcessor*> (processor.get());

        // The port layout is fixed; it must be the processor's.
        if (murlane == nullptr || processor->getBusCount (true) != 1 || processor->getBusCount (false) != 1
            || processor->getTotalNumInputChannels() != (int) numAudioInputs
            || processor->getTotalNumOutputChannels() != (int) numAudioOutputs
            || processor->getParameters().size() != 1)
            return juce::Result::fail ("the processor no longer matches the LV2 port layout");

        // The port table is built from the live parameter, so its name, default and mode names
        // match the processor.
        const auto ports = describePorts (murlane->getModeParameter());

        // Each entry's index must equal its position, so the written file has no gap and no
        // repeated index.
        for (std::uint32_t index = 0; index < ports.size(); ++index)
            if (ports[index].index != index)
                return juce::Result::fail ("the LV2 port table is not in index order at port " + juce::String (index));

        // What JUCE's client wrote of itself must be what the front takes from it.
        const auto contract = checkJuceContract (library.getSiblingFile ("dsp.ttl"), ports);

        // This must run before the write below, because the comparison reads JUCE's dsp.ttl, which
        // that write overwrites.
        if (contract.failed())
            return contract;

        // The binary is named relative to the bundle. Characters not allowed there are escaped so
        // that the reference stays a valid URI.
        const auto binary = juce::URL::addEscapeChars (library.getFileName(), false);
        const auto manifest = writeFile (library.getSiblingFile ("manifest.ttl"), manifestText (binary));

        if (manifest.failed())
            return manifest;

        return writeFile (library.getSiblingFile ("dsp.ttl"), dspText (*processor, ports));
    }
}

int writeBundleTurtle (const char* libraryPath)
{
    // The helper passes the path as UTF-8. A relative path is resolved against the current
    // directory so that the sibling files land next to the library.
    const auto path = juce::String::fromUTF8 (libraryPath);
    const auto library = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                           : juce::File::getCurrentWorkingDirectory().getChildFile (path);

    // JUCE's files first: its ui.ttl describes its window as it is, and its
    // dsp.ttl what the front relies on.
    auto result = writeJuceTurtle (library);

    // Each later step runs only while the result is still ok, so the message reported is that of
    // the first failure.
    if (result.wasOk())
        result = checkJuceState();

    if (result.wasOk())
        result = writeOurTurtle (library);

    if (result.failed())
    {
        std::cerr << "LV2 bundle: " << result.getErrorMessage() << '\n';

        // Linked again by the next build, so that this check runs again.
        library.deleteFile();
        // A non-zero status reports the failure to the helper program that runs this function.
        return 1;
    }

    return 0;
}
}
