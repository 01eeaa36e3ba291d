/*
 * Checks that JUCE's LV2 client still matches what the front assumes. writeJuceTurtle reaches the
 * client through its descriptors and a private Turtle extension and has it write its description.
 * checkJuceContract parses that Turtle with serd into a map from subject to predicates and
 * objects, compares the port entries and the writable mode property with the front's port table,
 * and gathers every difference into one failure message. checkJuceState starts the plug-in through
 * the front's own descriptor, saves its state with a local URID map, and checks that exactly one
 * base64 string property comes back.
 */
#include "plugin/lv2/Lv2JuceContract.h"

#include "plugin/Base64Block.h"
#include "plugin/lv2/Lv2PluginFront.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <serd/serd.h>

#include <algorithm>
#include <map>
#include <string>

namespace murlane::lv2
{
namespace
{
    constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    constexpr const char* layoutFile = "plugin/lv2/Lv2PortLayout.h";

    /** The statements of a Turtle text by subject: predicate -> objects, all
        as text (URIs expanded, blank nodes as "_:<id>", literals as they are). */
    class Statements
    {
    public:
        using Properties = std::multimap<std::string, std::string>;

        static Statements read (const juce::String& text)
        {
            // The environment exists only while the text is read: the callbacks fill it with base
            // URI and prefixes, and textOf uses it to expand CURIEs as statements arrive.
            Statements statements;
            statements.env = serd_env_new (nullptr);

            auto* reader = serd_reader_new (SERD_TURTLE, &statements, nullptr, &Statements::onBase, &Statements::onPrefix, &Statements::onStatement, nullptr);
            // A parse error leaves readFine false, but the statements read before the error stay
            // in the result.
            statements.readFine = serd_reader_read_string (reader, reinterpret_cast<const std::uint8_t*> (text.toRawUTF8())) == SERD_SUCCESS;
            serd_reader_free (reader);
            // After this, textOf can no longer expand, which is why the statements are stored as
            // finished text during the read.
            serd_env_free (statements.env);
            statements.env = nullptr;
            return statements;
        }

        bool wasReadFine() const noexcept { return readFine; }

        const Properties& of (const std::string& subject) const
        {
            // An unknown subject gives a shared empty set, so callers can chain lookups without
            // checking: values() then yields nothing and value() yields "".
            static const Properties none;
            const auto found = subjects.find (subject);
            return found != subjects.end() ? found->second : none;
        }

        // All objects of one predicate, in multimap order; a port listing several rdf:type objects
        // yields each of them.
        static std::vector<std::string> values (const Properties& properties, const std::string& predicate)
        {
            std::vector<std::string> result;
            const auto [begin, end] = properties.equal_range (predicate);

            for (auto i = begin; i != end; ++i)
                result.push_back (i->second);

            return result;
        }

        // Only the first object is taken when a predicate repeats; a missing one gives an empty
        // string, which callers compare against like any other value.
        static std::string value (const Properties& properties, const std::string& predicate)
        {
            const auto found = properties.find (predicate);
            return found != properties.end() ? found->second : std::string();
        }

    private:
        std::string textOf (const SerdNode& node) const
        {
            const std::string raw (reinterpret_cast<const char*> (node.buf), node.n_bytes);

            // Blank nodes get the "_:" prefix so that a port written as an object of lv2:port
            // matches the same node as a subject later, e.g. "_:b0" in both places.
            if (node.type == SERD_BLANK)
                return "_:" + raw;

            // Literals keep only their lexical text: datatype and language are dropped, so "8192"
            // typed as integer and as plain string compare the same.
            if (node.type != SERD_URI && node.type != SERD_CURIE)
                return raw;

            auto expanded = serd_env_expand_node (env, &node);
            // When expansion fails (an unknown prefix), the unexpanded text is kept instead.
            const std::string uri = expanded.buf != nullptr ? std::string (reinterpret_cast<const char*> (expanded.buf), expanded.n_bytes) : raw;
            serd_node_free (&expanded);
            return uri;
        }

        static SerdStatus onBase (void* handle, const SerdNode* uri)
        {
            return serd_env_set_base_uri (static_cast<Statements*> (handle)->env, uri);
        }

        static SerdStatus onPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
        {
            return serd_env_set_prefix (static_cast<Statements*> (handle)->env, name, uri);
        }

        static SerdStatus onStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                       const SerdNode* predicate, const SerdNode* object, const SerdNode*, const SerdNode*)
        {
            auto& self = *static_cast<Statements*> (handle);
            // Duplicate statements are all kept, because Properties is a multimap.
            self.subjects[self.textOf (*subject)].emplace (self.textOf (*predicate), self.textOf (*object));
            return SERD_SUCCESS;
        }

        SerdEnv* env = nullptr;
        std::map<std::string, Properties> subjects;
        bool readFine = false;
    };

    // Any type other than audio or event, control included, falls through to the control port
    // class.
    const char* typeClass (PortDescription::Type type)
    {
        switch (type)
        {
            case PortDescription::Type::audio:
                return LV2_CORE__AudioPort;
            case PortDescription::Type::event:
                return LV2_ATOM__AtomPort;
            case PortDescription::Type::control:
                break;
        }

        return LV2_CORE__ControlPort;
    }

    // Example: symbol "in" with types ending "#InputPort" and "#AudioPort" gives "\"in\"
    // (InputPort, AudioPort)".
    juce::String describe (const std::string& symbol, const std::vector<std::string>& types)
    {
        juce::StringArray names;

        for (const auto& type : types)
            names.add (juce::String (type).fromLastOccurrenceOf ("#", false, false));

        return "\"" + juce::String (symbol) + "\" (" + names.joinIntoString (", ") + ")";
    }

    bool contains (const std::vector<std::string>& items, const std::string& item)
    {
        return std::find (items.begin(), items.end(), item) != items.end();
    }
}

juce::Result writeJuceTurtle (const juce::File& library)
{
    const auto* plugin = murlane_juce_lv2_descriptor (0);
    const auto* window = murlane_juce_lv2ui_descriptor (0);

    // The UI's expected URI is the plugin URI with ":UI" appended by literal concatenation; both
    // descriptors are asked at index 0 only.
    if (plugin == nullptr || window == nullptr || juce::String (plugin->URI) != JucePlugin_LV2URI
        || juce::String (window->URI) != JucePlugin_LV2URI ":UI")
        return juce::Result::fail ("JUCE's LV2 entry points no longer answer under the names the front calls them by "
                                   "(murlane_juce_lv2_descriptor, murlane_juce_lv2ui_descriptor; see "
                                   + juce::String (layoutFile) + ")");

    const auto* recall = static_cast<const TurtleRecall*> (plugin->extension_data (turtleRecallUri));

    if (recall == nullptr || recall->doRecall == nullptr)
        return juce::Result::fail ("JUCE's LV2 client no longer offers its Turtle extension " + juce::String (turtleRecallUri)
                                   + " (see " + layoutFile + ")");

    // A non-zero answer from doRecall counts as failure, matching writeTurtle in the entry file,
    // which answers 1 when an exception was caught.
    if (recall->doRecall (library.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("JUCE's LV2 client could not write its Turtle files beside " + library.getFullPathName());

    return juce::Result::ok();
}

juce::Result checkJuceContract (const juce::File& juceDsp, const std::vector<PortDescription>& ports)
{
    const auto statements = Statements::read (juceDsp.loadFileAsString());

    if (! statements.wasReadFine())
        return juce::Result::fail ("cannot read JUCE's description of its LV2 client in " + juceDsp.getFullPathName());

    const auto& plugin = statements.of (JucePlugin_LV2URI);
    juce::StringArray changes;

    // 1 and 3: JUCE's ports by index, with their buffer sizes.
    std::map<std::uint32_t, const Statements::Properties*> juces;

    // Each lv2:port object names the node whose own statements describe that port.
    for (const auto& node : Statements::values (plugin, LV2_CORE__port))
    {
        const auto& port = statements.of (node);
        // A missing or non-numeric index reads as 0, and two ports with the same index leave only
        // the later one, so juces counts distinct indices.
        juces[(std::uint32_t) juce::String (Statements::value (port, LV2_CORE__index)).getLargeIntValue()] = &port;
    }

    std::size_t expected = 0;

    for (const auto& port : ports)
    {
        // Ports the front keeps for itself are not compared; only those forwarded to JUCE's client
        // are.
        if (! port.isJuces)
            continue;

        ++expected;
        // The first element is the direction class and the second the port class; the check below
        // relies on this order.
        const auto expectedTypes = std::vector<std::string> { port.isInput ? LV2_CORE__InputPort : LV2_CORE__OutputPort, typeClass (port.type) };
        const auto found = juces.find (port.index);

        if (found == juces.end())
        {
            changes.add ("port " + juce::String (port.index) + ": JUCE has none, the front expects " + describe (port.symbol, expectedTypes));
            continue;
        }

        const auto& theirs = *found->second;
        const auto symbol = Statements::value (theirs, LV2_CORE__symbol);
        const auto types = Statements::values (theirs, rdfType);

        // The types are checked for presence, not equality, so JUCE may add further classes to a
        // port without a difference being reported.
        if (symbol != port.symbol || ! contains (types, expectedTypes[0]) || ! contains (types, expectedTypes[1]))
            changes.add ("port " + juce::String (port.index) + ": JUCE's is " + describe (symbol, types) + ", the front expects " + describe (port.symbol, expectedTypes));

        if (port.type == PortDescription::Type::event)
        {
            const auto size = Statements::value (theirs, LV2_RESIZE_PORT__minimumSize);

            // The comparison is on text: a minimumSize of 8192 matches only the literal "8192".
            if (size != std::to_string (port.minimumSize))
                changes.add ("port " + juce::String (port.index) + ": JUCE asks for event buffers of " + juce::String (size) + " bytes, the front gives "
                             + juce::String (port.minimumSize) + " (eventBufferMinimumBytes)");
        }
    }

    // Catches ports JUCE has beyond those the front expects, which the loop above cannot see
    // because it walks the front's table.
    if (juces.size() != expected)
        changes.add ("JUCE's client has " + juce::String ((int) juces.size()) + " ports, the front expects " + juce::String ((int) expected) + " (numJucePorts)");

    // 2: the mode's property name.
    if (! contains (Statements::values (plugin, LV2_PATCH__writable), modePropertyUri))
        changes.add ("JUCE's client no longer takes the mode as the property <" + juce::String (modePropertyUri) + "> (modePropertyUri)");

    if (changes.isEmpty())
        return juce::Result::ok();

    return juce::Result::fail ("JUCE's LV2 client has changed what the front relies on (" + juce::String (layoutFile) + "):\n  "
                               + changes.joinIntoString ("\n  "));
}

juce::Result checkJuceState()
{
    struct Saved
    {
        std::vector<std::string> uris;
        std::vector<std::pair<LV2_URID, LV2_URID>> keysAndTypes;
        std::string text;

        LV2_URID map (const char* uri)
        {
            const auto found = std::find (uris.begin(), uris.end(), uri);

            if (found != uris.end())
                return (LV2_URID) (found - uris.begin()) + 1;

            uris.emplace_back (uri);
            return (LV2_URID) uris.size();
        }
    } saved;

    // The lambda has no captures, so it converts to the plain function pointer LV2_URID_Map
    // expects; `saved` must outlive every call, which holds because it is local to this function.
    LV2_URID_Map map { &saved, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<Saved*> (handle)->map (uri); } };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[] { &mapFeature, nullptr };

    const auto* descriptor = pluginDescriptor();
    // The instance is created through the front's descriptor, so the state checked is what a host
    // would receive through the front.
    auto* instance = descriptor->instantiate (descriptor, 48000.0, "", features);
    const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

    if (instance == nullptr || state == nullptr)
    {
        if (instance != nullptr)
            descriptor->cleanup (instance);

        return juce::Result::fail ("cannot start the LV2 plug-in to save its state");
    }

    state->save (
        instance,
        [] (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t) {
            // Every stored key is recorded, but only the last value's text is kept; the size check
            // below makes that the only one.
            auto& s = *static_cast<Saved*> (handle);
            s.keysAndTypes.emplace_back (key, type);
            s.text.assign (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        },
        &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    descriptor->cleanup (instance);

    // The same map answers here, so these URIDs equal the instance's if it mapped these URIs, and
    // a URI it never mapped gets a new id that cannot match.
    const auto expected = std::pair { saved.map (stateStringUri), saved.map (LV2_ATOM__String) };

    // Exactly one property with the expected key and type, whose text base64block::isIntact
    // accepts.
    if (saved.keysAndTypes.size() != 1 || saved.keysAndTypes.front() != expected || ! base64block::isIntact (saved.text))
        return juce::Result::fail ("JUCE's LV2 client no longer saves the state as one atom:String <" + juce::String (stateStringUri)
                                   + "> in JUCE's base64 form (stateStringUri in " + layoutFile + ")");

    return juce::Result::ok();
}
}
