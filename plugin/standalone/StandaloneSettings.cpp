#include "plugin/standalone/StandaloneSettings.h"

#include "plugin/Base64Block.h"

#include <cstdio>
#include <cstdlib>

namespace murlane::standalone
{
namespace
{
    const juce::String fileName = juce::String (JucePlugin_Name) + ".settings";

    /** Symbolic links followed before giving up (as the kernel's limit). */
    constexpr int maxLinkHops = 40;

    /** The key under which JUCE's standalone window keeps the settings document. */
    constexpr const char* settingsDocumentKey = "filterState";

    juce::File homeConfigFolder()
    {
        return juce::File ("~/.config");
    }

    /** The file a path names once symbolic links are followed (it need not exist). */
    juce::File followLinks (juce::File file)
    {
        for (int hop = 0; hop < maxLinkHops && file.isSymbolicLink(); ++hop)
            file = file.getLinkedTarget();

        return file;
    }

    void say (const juce::String& line)
    {
        std::fprintf (stderr, "murlane: %s\n", line.toRawUTF8());
    }

    /** Moves the old settings file to the new place, once: only when there is
        nothing at the new place yet. A link is made again as a link to what
        it points at, so that a relative link keeps its target. */
    void moveOldFile (const juce::File& oldFile, const juce::File& newFile)
    {
        const bool oldExists = oldFile.isSymbolicLink() || oldFile.existsAsFile();

        if (oldFile == newFile || ! oldExists || newFile.isSymbolicLink() || newFile.exists())
            return;

        if (! newFile.getParentDirectory().createDirectory())
            return say ("cannot create " + newFile.getParentDirectory().getFullPathName() + "; the settings stay in " + oldFile.getFullPathName());

        bool moved;

        if (oldFile.isSymbolicLink())
            moved = oldFile.getLinkedTarget().createSymbolicLink (newFile, false) && oldFile.deleteFile();
        else
            moved = oldFile.moveFileTo (newFile);

        if (moved)
            say ("moved the settings from " + oldFile.getFullPathName() + " to " + newFile.getFullPathName());
        else
            say ("cannot move the settings from " + oldFile.getFullPathName() + " to " + newFile.getFullPathName());
    }
}

juce::File StandaloneSettings::location()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    const auto* xdgConfigHome = std::getenv ("XDG_CONFIG_HOME");
    const juce::String configHome = xdgConfigHome != nullptr ? juce::String::fromUTF8 (xdgConfigHome) : juce::String();
    const auto folder = juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : homeConfigFolder();
    return folder.getChildFile (fileName);
}

std::unique_ptr<juce::PropertiesFile> StandaloneSettings::open()
{
    const auto file = location();
    moveOldFile (homeConfigFolder().getChildFile (fileName), file);

    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    auto settings = std::make_unique<juce::PropertiesFile> (followLinks (file), options);

    // JUCE's standalone window trusts the size at the start of this text
    // (plugin/Base64Block.h): a damaged one would end the program at every start.
    const auto document = settings->getValue (settingsDocumentKey);

    if (document.isNotEmpty() && ! base64block::isIntact (document.toStdString()))
    {
        settings->removeValue (settingsDocumentKey);
        say ("the saved mode in " + file.getFullPathName() + " is damaged and is left out; starting in the default mode");
    }

    return settings;
}
}
