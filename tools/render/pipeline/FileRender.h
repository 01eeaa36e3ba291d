#pragma once

// One file's way through the renderer, pass by pass (see RenderPass.h):
//
//   measureInput()    the input read and measured, nothing rendered: --measure,
//                     and the first pass of a target that levels the input;
//   levelInput()      the input is then multiplied by a gain before the chain
//                     in every pass after (PrelevelGain.h);
//   renderPlain()     the chain's output written and measured, in one pass;
//   measureChain()    with a target, first: the input and the chain's output
//                     measured, nothing written (of the chain's output only
//                     the integrated loudness and a forecast of how limiting
//                     would change it: that output is thrown away);
//   renderWithGain()  then: the chain's output through the delivery stage (a
//                     gain and the true-peak limiter), written to the output's
//                     temporary file and measured, true peak included; again
//                     with another gain when the first missed the target;
//   measureWritten()  a lossy output decoded from the temporary file and
//                     measured, true peak included;
//   commit()          the output appears.
//
// Each pass reads the input anew and runs a fresh processor: the chain is
// deterministic, so each pass sees the same samples. Progress is told to the
// observer over all the passes planned.

#include "DecodedOutput.h"
#include "FileRendering.h"
#include "ProgrammeLoudness.h"
#include "RenderPass.h"
#include "tools/render/input/AudioFileInput.h"
#include "tools/render/loudness/LimitingForecast.h"
#include "tools/render/output/AudioFileWriter.h"
#include "tools/render/output/OutputFormat.h"
#include "tools/render/output/OutputReplacement.h"

#include <memory>

namespace murlane::render
{

class FileRender
{
public:
    /** output is not used without settings.renderOutput. */
    FileRender (const FilePath& input, const FilePath& output, const RenderSettings& settings, RenderObserver* observer);
    ~FileRender();

    /** Opens the input and (when rendering) the output's temporary file. */
    juce::Result open();

    /** programme: the input is added to it too (one levelling for many files). */
    juce::Result measureInput (ProgrammeLoudness* programme = nullptr);
    juce::Result renderPlain();

    /** The gain in dB applied to the input before the chain from now on. */
    void levelInput (double gainDb);

    /** programme: the chain's output is added to it too (one gain for many
        files). The input is measured here unless measureInput() did. */
    juce::Result measureChain (ProgrammeLoudness* programme = nullptr);

    /** The integrated loudness of the chain's output (after measureChain()). */
    double chainLoudness() const noexcept { return chainLufs; }

    /** How limiting would change it at a gain (after measureChain()). */
    double limitingChangeDb (double gainDb) const { return forecast->loudnessChangeDb (gainDb); }

    /** programme: what is written is added to it too. limiterCeilingDbtp:
        the limiter's ceiling, when not the target's. */
    juce::Result renderWithGain (double gainDb, ProgrammeLoudness* programme = nullptr,
                                 std::optional<double> limiterCeilingDbtp = std::nullopt);

    /** Decodes what was written (a lossy output) and measures it into the report's `decoded`. */
    juce::Result measureWritten();

    /** Keeps a copy of what was written, and its figures (an encode that may
        have to stand after a later one missed by more); puts it back. */
    juce::Result keepWritten();
    juce::Result restoreKept();

    const OutputFormat& outputFormat() const noexcept { return format; }

    /** Closes the output's temporary file until the next pass or the commit. */
    void releaseOutput();

    /** Makes the output appear (and completes the report). */
    juce::Result commit();

    /** Completes the report of a file that is not committed (--measure). */
    void finishReport();

    FileRenderReport& report() noexcept { return fileReport; }

private:
    juce::Result openInput (std::unique_ptr<AudioFileInput>& input) const;
    juce::Result takeInput (std::unique_ptr<AudioFileInput>& input);
    juce::Result checkLength (juce::int64 framesThisPass);
    /** Runs one pass of the plan over the input, then keeps its notes and checks its length. */
    juce::Result passOver (AudioFileInput& input, PassPlan& plan);
    juce::Result measurable() const;
    std::unique_ptr<loudness::LoudnessMeter> makeMeter (bool truePeak, bool range = true) const;
    std::function<void (juce::int64)> progress();
    juce::Result startWriting (std::unique_ptr<AudioFileWriter>& writer);
    juce::Result cannotWrite (const juce::String& reason) const;

    const FilePath inputFile, outputFile;
    const RenderSettings settings;
    RenderObserver* observer;

    OutputFormat format;
    MediaTags tags;                              // what the output is to carry, before its format's limits
    juce::String tagNote;                        // what the format could not hold of them
    std::unique_ptr<AudioFileInput> openedInput; // for the first pass
    std::unique_ptr<OutputReplacement> replacement;
    FileRenderReport fileReport;
    juce::StringArray inputNotes;
    std::optional<juce::int64> claimedFrames, expectedFrames;

    double chainLufs = loudness::minusInfinity;
    double inputGainDb = 0.0;
    std::unique_ptr<loudness::LimitingForecast> forecast;
    KeptEncode keptEncode; // an earlier encode (see keepWritten)
    int passesDone = 0;
    int passesPlanned = 1;
    bool reporting = false; // the observer was told of the start and not yet of the end
    const double started;
};

} // namespace murlane::render
