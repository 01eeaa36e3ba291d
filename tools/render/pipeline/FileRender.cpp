/*
 * Drives one file through its passes. open() picks the output format, opens the input (mixed to
 * mono when asked), reads the tags, checks that a target can be measured, begins the output's
 * replacement and tells the observer of the start. Each pass takes an input through takeInput():
 * the first pass gets the one open() left, and later passes open the file again. passOver() then
 * runs runPass() and checks that the frame count matches the earlier passes. Passes that write
 * restart the replacement's temporary file and create a writer on it, and the report is completed
 * by commit() or by finishReport() alone.
 */
#include "FileRender.h"
#include "ChainOutputs.h"
#include "DecodedOutput.h"
#include "RenderPass.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/InputTags.h"
#include "tools/render/input/MonoMixdown.h"
#include "tools/render/output/LossyCodecs.h"
#include "tools/render/output/OutputWriting.h"
#include "tools/render/output/TagCapacity.h"

#include <chrono>
#include <stdexcept>

namespace murlane::render
{

namespace
{

    // A steady clock, so the report's seconds do not jump when the wall clock is set; only the
    // difference from `started` is used.
    double secondsNow()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Empty when the header claimed nothing or the claim matches, and finishReport() adds it only
    // when it is not empty. For example, a claim of 1000 frames with 900 found gives "its header
    // claims 1000 frames, but it holds 900: the 900 frames there are rendered".
    juce::String describeLength (const std::optional<juce::int64>& claimed, juce::int64 found)
    {
        if (! claimed.has_value() || *claimed == found)
            return {};

        return "its header claims " + juce::String (*claimed) + " frames, but it holds " + juce::String (found)
            + (found < *claimed ? ": the " + juce::String (found) + " frames there are rendered"
                                : ": all " + juce::String (found) + " are rendered");
    }

} // namespace

// `started` is taken here, so the report's seconds cover opening and every pass.
FileRender::FileRender (const FilePath& input, const FilePath& output, const RenderSettings& settingsToUse, RenderObserver* observerToUse)
    : inputFile (input), outputFile (output), settings (settingsToUse), observer (observerToUse), started (secondsNow())
{
}

// `reporting` is set from the end of open() until finishReport(), so a render dropped in between
// (after a failed pass, say) still tells the observer finished(false).
FileRender::~FileRender()
{
    if (reporting && observer != nullptr)
        observer->finished (false);
}

juce::Result FileRender::cannotWrite (const juce::String& reason) const
{
    return cannotWriteOutput (outputFile.shown(), reason);
}

// With --mono the opened input is wrapped; open() tests the result with dynamic_cast to tell
// whether a mixdown actually took place.
juce::Result FileRender::openInput (std::unique_ptr<AudioFileInput>& input) const
{
    if (const auto opened = openAudioFileInput (inputFile, input); opened.failed())
        return opened;

    if (settings.output.mono)
        input = MonoMixdown::wrap (std::move (input));

    return juce::Result::ok();
}

// The output format is chosen before the input is opened, and the output's replacement is begun
// only after every check on the input has passed.
juce::Result FileRender::open()
{
    if (settings.renderOutput)
        if (const auto chosen = chooseOutputFormat (outputFile, settings.output, format); chosen.failed())
            return chosen;

    if (const auto opened = openInput (openedInput); opened.failed())
        return opened;

    fileReport.numChannels = openedInput->getNumChannels();
    fileReport.sampleRate = openedInput->getSampleRate();
    fileReport.source = openedInput->getSource();
    // True only when --mono was asked and the wrap really produced a MonoMixdown.
    fileReport.mixedToMono = settings.output.mono && dynamic_cast<MonoMixdown*> (openedInput.get()) != nullptr;
    // May be empty when the length is unknown; checkLength() replaces it with the counted frames,
    // so later passes' progress and the writer get the real length.
    expectedFrames = openedInput->getExpectedFrames();

    if (settings.renderOutput)
        tags = settings.tags.applyTo (settings.tags.replacesEverything() ? MediaTags() : readInputTags (inputFile, fileReport.outputNotes));

    if (format.isLossy())
        describeEncoding (format, fileReport.numChannels, fileReport.sampleRate, fileReport.encoding, fileReport.encodedRate);

    if (settings.delivery.has_value())
        if (const auto canMeasure = measurable(); canMeasure.failed())
            return juce::Result::fail ("cannot bring input " + quoted (inputFile.shown()) + " to a loudness target: "
                                       + canMeasure.getErrorMessage());

    // Only a render records the strength; passOver() hands it to chain passes alone, so
    // measure-only passes never denoise.
    if (settings.renderOutput)
        fileReport.denoise = settings.denoise;

    if (settings.renderOutput)
        if (const auto begun = OutputReplacement::begin (outputFile, replacement); begun.failed())
            return begun;

    // 1 without a target; with one, measureInput, measureChain and a render make 3, or 2 without
    // the prelevel. Extra renders from the gain search go past this count.
    passesPlanned = ! settings.delivery.has_value() ? 1 : settings.delivery->prelevel ? 3
                                                                                      : 2;

    if (observer != nullptr)
        observer->started (expectedFrames, fileReport.sampleRate);

    reporting = true;
    return juce::Result::ok();
}

// Builds a meter only to learn whether its constructor throws invalid_argument for this channel
// count and rate. The same message serves as open()'s refusal and as the report's notMeasured
// reason.
juce::Result FileRender::measurable() const
{
    try
    {
        loudness::LoudnessMeter probe (fileReport.numChannels, fileReport.sampleRate, false);
        return juce::Result::ok();
    }
    catch (const std::invalid_argument&)
    {
        return juce::Result::fail ("the loudness meter needs " + juce::String (loudness::LoudnessMeter::lowestSampleRate, 0)
                                   + " Hz or more, not " + juce::String (fileReport.sampleRate, 0) + " Hz");
    }
}

// Returns nullptr rather than throwing, so a pass at a rate the meter refuses carries on without
// figures.
std::unique_ptr<loudness::LoudnessMeter> FileRender::makeMeter (bool truePeak, bool range) const
{
    try
    {
        return std::make_unique<loudness::LoudnessMeter> (fileReport.numChannels, fileReport.sampleRate, truePeak, range);
    }
    catch (const std::invalid_argument&)
    {
        return nullptr; // the report says why (see measurable())
    }
}

// Captures the pass count when the pass starts, since checkLength() increments it afterwards.
std::function<void (juce::int64)> FileRender::progress()
{
    if (observer == nullptr)
        return {};

    const auto total = expectedFrames.value_or (0);
    const auto before = passesDone;
    const auto planned = passesPlanned;

    // Over all passes planned, each taken as the expected length; a pass
    // beyond them stays at the end (the display holds 99% until the finish).
    return [this, total, before, planned] (juce::int64 done) {
        // For example, with 900 expected frames, 3 planned passes, 1 done and 450 frames into this
        // pass, (1*900+450)/3 = 450 is reported. With an unknown length the frames of this pass
        // are passed through as they are.
        observer->advanced (total > 0 ? (juce::jmin (before, planned) * total + done) / planned : done);
    };
}

// The first pass uses the input open() left, and later ones reopen the file. A reopened file whose
// channel count or rate differs from the first is refused, because the report and the meters were
// sized by it.
juce::Result FileRender::takeInput (std::unique_ptr<AudioFileInput>& input)
{
    if (openedInput != nullptr)
    {
        input = std::move (openedInput);
    }
    else
    {
        if (const auto opened = openInput (input); opened.failed())
            return opened;

        if (input->getNumChannels() != fileReport.numChannels || input->getSampleRate() != fileReport.sampleRate)
            return juce::Result::fail ("input " + quoted (inputFile.shown()) + " changed while it was rendered");
    }

    return juce::Result::ok();
}

// The first pass sets the length, and every later pass must read exactly as many frames.
juce::Result FileRender::checkLength (juce::int64 framesThisPass)
{
    if (passesDone > 0 && framesThisPass != fileReport.frames)
        return juce::Result::fail ("input " + quoted (inputFile.shown()) + " changed while it was rendered ("
                                   + juce::String (fileReport.frames) + " frames, then " + juce::String (framesThisPass) + ")");

    fileReport.frames = framesThisPass;
    expectedFrames = framesThisPass;
    ++passesDone;
    return juce::Result::ok();
}

// progress() must be built before runPass() and before checkLength() advances passesDone.
juce::Result FileRender::passOver (AudioFileInput& input, PassPlan& plan)
{
    plan.advanced = progress();

    // The gain applies only to passes that run the chain, and only when one was set, so measure
    // passes read the file as it is.
    if (plan.runChain && inputGainDb != 0.0)
        plan.inputGain = (float) loudness::decibelsToAmplitude (inputGainDb);

    juce::int64 frames = 0;

    if (plan.runChain)
        plan.denoise = fileReport.denoise;

    if (const auto passed = runPass (inputFile, input, settings, plan, frames); passed.failed())
        return passed;

    // Every pass reads the same file: the last one's notes and length stand.
    inputNotes = input.getNotes();
    claimedFrames = input.getClaimedFrames();
    return checkLength (frames);
}

// Every writing pass restarts the temporary file before a writer is created on its descriptor, so
// a repeated render writes afresh.
juce::Result FileRender::startWriting (std::unique_ptr<AudioFileWriter>& writer)
{
    if (const auto restarted = replacement->restart(); restarted.failed())
        return restarted;

    // What the format holds of the tags; chapters after the end (when the
    // length is known) are left out.
    std::optional<std::int64_t> totalMilliseconds;

    // For example, 441000 frames at 44100 Hz gives 10000 ms; chapters starting after that are
    // dropped.
    if (expectedFrames.has_value())
        totalMilliseconds = (std::int64_t) ((double) *expectedFrames * 1000.0 / fileReport.sampleRate);

    juce::String note;
    const auto held = tagsHeldBy (format, tags, totalMilliseconds, note);
    tagNote = note;

    // An empty software tag falls back to programText(), which names the denoise option when it
    // ran.
    const auto tag = settings.softwareTag.empty() ? programText (fileReport.denoise).toStdString() : settings.softwareTag;

    if (const auto created = createAudioFileWriter (replacement->getFileDescriptor(), format, fileReport.sampleRate,
                                                    fileReport.numChannels, expectedFrames, held, writer, tag);
        created.failed())
        return cannotWrite (created.getErrorMessage());

    return juce::Result::ok();
}

juce::Result FileRender::measureInput (ProgrammeLoudness* programme)
{
    std::unique_ptr<AudioFileInput> input;

    if (const auto taken = takeInput (input); taken.failed())
        return taken;

    // The meter measures true peak only when asked, with the loudness range on by default.
    const auto meter = makeMeter (settings.measureTruePeak);
    PassPlan plan;
    plan.inputMeter = meter.get();
    plan.runChain = false;

    if (const auto passed = passOver (*input, plan); passed.failed())
        return passed;

    if (meter != nullptr)
        fileReport.input = meter->figures();
    else
        fileReport.notMeasured = measurable().getErrorMessage();

    // The programme gets this file only when it was measured.
    if (programme != nullptr && meter != nullptr)
        programme->add (*meter, *fileReport.input);

    return juce::Result::ok();
}

void FileRender::levelInput (double gainDb)
{
    inputGainDb = gainDb;
}

juce::Result FileRender::renderPlain()
{
    std::unique_ptr<AudioFileInput> input;
    std::unique_ptr<AudioFileWriter> writer;

    if (const auto taken = takeInput (input); taken.failed())
        return taken;

    if (const auto writing = startWriting (writer); writing.failed())
        return writing;

    // Both meters are made from the same arguments, so they are both null or both present.
    const auto inputMeter = settings.measureLoudness ? makeMeter (settings.measureTruePeak) : nullptr;
    const auto outputMeter = settings.measureLoudness ? makeMeter (settings.measureTruePeak) : nullptr;
    // The output meter sits inside MeasuredOutput together with the writer, so what is measured is
    // what is written.
    MeasuredOutput output (outputMeter.get(), writer.get(), [this] (const juce::String& reason) { return cannotWrite (reason); });

    PassPlan plan;
    plan.inputMeter = inputMeter.get();
    plan.output = &output;

    if (const auto passed = passOver (*input, plan); passed.failed())
        return passed;

    if (inputMeter != nullptr && outputMeter != nullptr)
    {
        fileReport.input = inputMeter->figures();
        fileReport.output = outputMeter->figures();
    }
    else if (settings.measureLoudness)
    {
        // Only when a measurement was asked for does the reason it is missing get recorded.
        fileReport.notMeasured = measurable().getErrorMessage();
    }

    return juce::Result::ok();
}

// Needs settings.delivery and relies on open() having refused rates the meter does not take.
juce::Result FileRender::measureChain (ProgrammeLoudness* programme)
{
    std::unique_ptr<AudioFileInput> input;

    if (const auto taken = takeInput (input); taken.failed())
        return taken;

    // open() made sure that the loudness can be measured at this rate.
    const bool inputMeasured = fileReport.input.has_value();
    // When measureInput() has already run (the prelevel), the input is not measured again, so its
    // figures stay those of the input before levelling.
    const auto inputMeter = inputMeasured ? nullptr : makeMeter (settings.measureTruePeak);
    forecast = std::make_unique<loudness::LimitingForecast> (fileReport.numChannels, fileReport.sampleRate,
                                                             settings.delivery->ceilingDbtp);
    // There is neither a meter nor a writer: the chain's output reaches only the forecast and is
    // then discarded.
    MeasuredOutput output (nullptr, nullptr, {}, forecast.get());

    PassPlan plan;
    plan.inputMeter = inputMeter.get();
    plan.output = &output;

    if (const auto passed = passOver (*input, plan); passed.failed())
        return passed;

    if (! inputMeasured)
        fileReport.input = inputMeter->figures();

    // The forecast measures the chain's loudness as it goes (K-weighting and
    // gating as the meter's, without the library's loudness range).
    chainLufs = forecast->integratedLufs();

    if (programme != nullptr)
        programme->add (*forecast);

    return juce::Result::ok();
}

juce::Result FileRender::renderWithGain (double gainDb, ProgrammeLoudness* programme, std::optional<double> limiterCeilingDbtp)
{
    std::unique_ptr<AudioFileInput> input;
    std::unique_ptr<AudioFileWriter> writer;

    if (const auto taken = takeInput (input); taken.failed())
        return taken;

    if (const auto writing = startWriting (writer); writing.failed())
        return writing;

    // What is written is measured with its true peak (the limiter's, on its
    // own output): this pass may be the one that is kept, and its true peak
    // is what the ceiling is about.
    const auto meter = makeMeter (false);
    // The search may give a ceiling for this step; otherwise the target's ceiling is used.
    DeliveryStage stage (fileReport.numChannels, fileReport.sampleRate, gainDb,
                         limiterCeilingDbtp.value_or (settings.delivery->ceilingDbtp), *meter, *writer,
                         [this] (const juce::String& reason) { return cannotWrite (reason); });

    PassPlan plan;
    plan.output = &stage;

    if (const auto passed = passOver (*input, plan); passed.failed())
        return passed;

    fileReport.output = meter->figures();
    // The meter's figures are kept, but the true peak is replaced by the stage's own measurement
    // of the limiter's output.
    fileReport.output->truePeakDbtp = stage.truePeakDbtp();

    if (programme != nullptr)
        programme->add (*meter, *fileReport.output);

    return juce::Result::ok();
}

juce::Result FileRender::measureWritten()
{
    loudness::LoudnessFigures decoded;

    // A decoding failure is reported as a failure to write the output, naming the output file.
    if (const auto measured = measureDecoded (replacement->getFileDescriptor(), format.container, decoded); measured.failed())
        return cannotWrite ("cannot decode what was written to check it: " + measured.getErrorMessage());

    fileReport.decoded = decoded;
    return juce::Result::ok();
}

juce::Result FileRender::keepWritten()
{
    // Output-side failures are reworded through cannotWrite() so the message names the output
    // file.
    const auto kept = keptEncode.keep (replacement->getFileDescriptor(), fileReport);
    return kept.failed() ? cannotWrite (kept.getErrorMessage()) : kept;
}

juce::Result FileRender::restoreKept()
{
    const auto restored = keptEncode.restore (replacement->getFileDescriptor(), fileReport);
    return restored.failed() ? cannotWrite (restored.getErrorMessage()) : restored;
}

void FileRender::releaseOutput()
{
    // Null when nothing is rendered, since open() begins the replacement only with renderOutput.
    if (replacement != nullptr)
        replacement->release();
}

juce::Result FileRender::commit()
{
    // The report is completed only after a successful commit. On failure `reporting` stays set,
    // and the destructor reports finished(false).
    if (const auto committed = replacement->commit(); committed.failed())
        return committed;

    finishReport();
    return juce::Result::ok();
}

void FileRender::finishReport()
{
    // The notes come from the last pass, which passOver() stored.
    fileReport.notes = inputNotes;

    if (tagNote.isNotEmpty())
        fileReport.outputNotes.add (tagNote);

    if (const auto length = describeLength (claimedFrames, fileReport.frames); length.isNotEmpty())
        fileReport.notes.add (length);

    fileReport.seconds = secondsNow() - started;

    if (reporting && observer != nullptr)
        observer->finished (true);

    // Cleared so that the destructor stays silent after finished(true).
    reporting = false;
}

} // namespace murlane::render
