/*
 * Keeps a render's output in a hidden temporary file beside the target until commit() renames it
 * over the target, and the destructor deletes it otherwise. On non-Windows builds the constructor
 * also arms a signal handler that removes the temporary before the signal's default action runs,
 * and disarm() stops that once the file is renamed or gone.
 */
#include "OutputReplacement.h"
#include "RenderMessages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

namespace murlane::render
{

namespace
{

#if ! JUCE_WINDOWS
    // There is one buffer for the whole process, so a signal removes the path of the most recently
    // constructed TemporaryOutput.
    char pathToRemoveOnSignal[4096] = {};
    std::atomic<bool> signalPathArmed { false };

    // Unlinks the armed path, then restores the default action and raises the signal again, so the
    // process still ends the way that signal ends it.
    extern "C" void removeTemporaryAndExit (int signalNumber)
    {
        if (signalPathArmed.load())
            ::unlink (pathToRemoveOnSignal);

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
#endif

} // namespace

TemporaryOutput::TemporaryOutput (const juce::File& targetToUse)
    : target (targetToUse),
      file (target.getParentDirectory()
                .getNonexistentChildFile ("." + target.getFileName() + ".partial-"
                                              + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)),
                                          ".tmp", false))
{
#if ! JUCE_WINDOWS
    const auto path = file.getFullPathName().toStdString();

    // The copy includes the terminating null, so only a path strictly shorter than the buffer is
    // armed.
    if (path.size() < sizeof (pathToRemoveOnSignal))
    {
        std::memcpy (pathToRemoveOnSignal, path.c_str(), path.size() + 1);
        signalPathArmed = true;

        for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            std::signal (signalNumber, removeTemporaryAndExit);
    }
#endif
}

TemporaryOutput::~TemporaryOutput()
{
    disarm();

    if (! committed)
        file.deleteFile();
}

juce::Result TemporaryOutput::commit()
{
#if JUCE_WINDOWS
    const bool moved = file.moveFileTo (target);
    const juce::String reason = "cannot replace the file";
#else
    // errno is read only after rename has failed, so it gives that failure's reason.
    const bool moved = std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    const juce::String reason = std::strerror (errno);
#endif

    if (! moved)
        return juce::Result::fail ("cannot write output " + quoted (target.getFullPathName()) + ": " + reason);

    // Set before disarming, so the destructor leaves the renamed file alone.
    committed = true;
    disarm();
    return juce::Result::ok();
}

void TemporaryOutput::disarm()
{
#if ! JUCE_WINDOWS
    signalPathArmed = false;
#endif
}

} // namespace murlane::render
