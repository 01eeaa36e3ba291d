#pragma once

// The standalone program's settings file: JUCE's property file with the audio
// device set-up, the window position, the plug-in's settings document
// ("filterState", JUCE's base64 text of the settings block) and the switch of
// the noise reduction ("reduceRoomNoise", 1 or 0; off when missing).
//
// It lives in $XDG_CONFIG_HOME (when set to an absolute path, as the XDG base
// directory rules ask), otherwise in ~/.config, as "Tavrik Murlane.settings".
// A file left in ~/.config by a version that knew only that folder is moved
// once to the new place, so that nobody loses their set-up. A settings file
// that is a symbolic link stays one: the file it points at is written.
//
// A damaged file (not a property file, or one whose settings document is no
// saved state) is copied as it is to "<its name>.bad" beside it (beside the
// file a link points at), one copy that a later damaged file replaces,
// before the program's first save overwrites it; one line on stderr says so.
// When no copy can be written, the program saves nothing, so the damaged
// file stays as it is.

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace murlane::standalone
{
class StandaloneSettings
{
public:
    /** The key of the "Reduce room noise" switch. */
    static constexpr const char* roomNoiseKey = "reduceRoomNoise";

    /** The settings file's place for this environment (not following links). */
    static juce::File location();

    /** Opens the settings, moving an old file to location() first when
        there is one to move. A damaged settings document is dropped from
        them (the program then starts in the default mode), a damaged file
        as a whole (the default settings), each kept in its ".bad" copy.
        Says on stderr in one line what it moved or dropped. */
    static std::unique_ptr<juce::PropertiesFile> open();
};
}
