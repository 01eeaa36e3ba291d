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
        it points at, so that a relative link keeps its target. Gives the
        settings file to use: the old one where it could not be moved. */
    juce::File moveOldFile (const juce::File& oldFile, const juce::File& newFile)
    {
        const bool oldExists = oldFile.isSymbolicLink() || oldFile.existsAsFile();

        if (oldFile == newFile || ! oldExists || newFile.isSymbolicLink() || newFile.exists())
            return newFile;

        const bool moved = newFile.getParentDirectory().createDirectory()
            && (oldFile.isSymbolicLink() ? oldFile.getLinkedTarget().createSymbolicLink (newFile, false) && oldFile.deleteFile()
                                         : oldFile.moveFileTo (newFile));

        if (! moved)
        {
            say ("cannot move the settings from " + oldFile.getFullPathName() + " to " + newFile.getFullPathName() + "; they stay where they are");
            return oldFile;
        }

        say ("moved the settings from " + oldFile.getFullPathName() + " to " + newFile.getFullPathName());
        return newFile;
    }
}

juce::File StandaloneSettings::location()
{
    // A value that is not an absolute path is to be ignored (no "~" either).
    const auto* xdgConfigHome = std::getenv ("XDG_CONFIG_HOME");
    const juce::String configHome = xdgConfigHome != nullptr ? juce::String::fromUTF8 (xdgConfigHome) : juce::String();
    const auto folder = configHome.startsWithChar ('/') ? juce::File (configHome) : homeConfigFolder();
    return folder.getChildFile (fileName);
}

std::unique_ptr<juce::PropertiesFile> StandaloneSettings::open()
{
    const auto file = moveOldFile (homeConfigFolder().getChildFile (fileName), location());

    // The file is named above; of the options only the format counts.
    juce::PropertiesFile::Options options;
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
