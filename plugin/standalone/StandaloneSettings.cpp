#include "plugin/standalone/StandaloneSettings.h"

#include "plugin/SettingsText.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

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

    enum class Damage
    {
        none,
        file, // not a settings file at all: no setting of it is used
        mode  // the settings document (the mode) in an intact file
    };

    /** What is damaged in the settings read from this file. An empty file
        holds nothing to lose, and an empty settings document is none; both
        read as no settings. */
    Damage damageIn (const juce::PropertiesFile& settings, const juce::File& file)
    {
        if (! settings.isValidFile())
            return file.existsAsFile() && file.getSize() > 0 ? Damage::file : Damage::none;

        const auto document = settings.getValue (settingsDocumentKey);

        // JUCE's window drops a text that is no saved state without a word,
        // and the program would start in the default mode.
        if (document.isNotEmpty() && ! settingsDocumentOfText (document.toStdString()).has_value())
            return Damage::mode;

        return Damage::none;
    }

    /** Where a damaged settings file is kept: beside it, ".bad" added to its name. */
    juce::File copyFileOf (const juce::File& file)
    {
        return juce::File (file.getFullPathName() + ".bad");
    }

    /** Writes the file's bytes to the copy, with the file's permissions (a
        private file stays private), replacing an earlier copy (not what a
        link there points at). False when the file cannot be read or the
        copy not written. */
    bool keepCopy (const juce::File& file, const juce::File& copy)
    {
        juce::MemoryBlock bytes;
        struct stat status = {};

        if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! file.loadFileAsData (bytes))
            return false;

        juce::TemporaryFile temporary (copy, juce::TemporaryFile::useHiddenFile);
        const auto& written = temporary.getFile();

        return written.replaceWithData (bytes.getData(), bytes.getSize())
            && ::chmod (written.getFullPathName().toRawUTF8(), status.st_mode & 07777) == 0
            && temporary.overwriteTargetFileWithTemporary();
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
    const auto target = followLinks (file);

    // The file is named above; of the options only the format counts.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    auto settings = std::make_unique<juce::PropertiesFile> (target, options);
    const auto damage = damageIn (*settings, target);

    if (damage == Damage::none)
        return settings;

    const auto what = damage == Damage::file ? file.getFullPathName() + " is damaged"
                                             : "the saved mode in " + file.getFullPathName() + " is damaged";
    const juce::String start = damage == Damage::file ? "starting with the default settings" : "starting in the default mode";
    const auto copy = copyFileOf (target);

    if (keepCopy (target, copy))
    {
        say (what + " and is left out (the file as it was is kept as " + copy.getFullPathName() + "); " + start);
    }
    else
    {
        // Saving would replace the only copy of the damaged file.
        options.doNotSave = true;
        settings = std::make_unique<juce::PropertiesFile> (target, options);
        say (what + ", and no copy of it can be written to " + copy.getFullPathName() + "; " + start
             + " and saving nothing, so that the file stays as it is");
    }

    // JUCE's standalone window trusts the size at the start of the text
    // (plugin/Base64Block.h): a damaged one would end the program at every start.
    settings->removeValue (settingsDocumentKey);
    return settings;
}
}
