// murlane-render: runs audio files through MurlaneAudioProcessor, the class
// both plug-ins wrap, and writes the results: one file (in.wav out.wav), or
// many into a folder (--out-dir), several at once, also an archive's share of
// a list (--files-from, --shard, --skip-done: see docs/archive.md). Every
// file's loudness is measured; on request the outputs are brought to a
// loudness target (--target), or the inputs only measured (--measure).
// --merge-reports makes the reports of many runs one table.
//
// The processor is driven the way a host drives the plug-in (see
// pipeline/FileRendering.h), so a host rendering the plug-in with the same
// block size produces the same samples, bit for bit. An output appears only
// when its whole input was rendered (see output/OutputReplacement.h).

#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/cli/AvailableCores.h"
#include "tools/render/cli/BatchRendering.h"
#include "tools/render/cli/DoneRecord.h"
#include "tools/render/cli/RenderArguments.h"
#include "tools/render/cli/RenderHelp.h"
#include "tools/render/cli/RenderProgress.h"
#include "tools/render/cli/ReportMerging.h"
#include "tools/render/cli/ReportRows.h"
#include "tools/render/cli/RunReporting.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/StandardInput.h"
#include "tools/render/output/OutputCheck.h"
#include "tools/render/output/OutputFormat.h"
#include "tools/render/output/OutputReplacement.h"
#include "tools/render/pipeline/FileRendering.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace murlane::render;

int renderOneFile (const Arguments& args, const RenderSettings& settings, RunReporting& reporting)
{
    const FilePath input (args.files[0]), output (args.files[1]);
    FileRenderReport report;
    Progress progress;
    FileNames names;
    names.input = args.files[0];
    names.line = shownText (args.files[0]);
    names.inputPrefix = "input " + quoted (input.shown()) + ": ";
    names.outputPrefix = "output " + quoted (output.shown()) + ": ";

    if (const auto rendered = renderFile (input, output, settings, report, &progress); rendered.failed())
    {
        reporting.failed (names, rendered.getErrorMessage());
        return exitFailure;
    }

    names.output = args.files[1];
    reporting.finished (names, report);

    if (reporting.reportFailed())
        return exitFailure;

    return report.missedTarget() ? exitTargetMissed : exitOk;
}

/** Every file the run reads and writes, for the check before anything is written. */
RunFiles runFilesOf (const Arguments& args, const std::vector<BatchInput>& inputs, const BatchSettings& batch)
{
    RunFiles files;
    files.overwrite = args.overwrite;

    if (args.isBatch() || args.measure)
    {
        for (const auto& input : inputs)
        {
            files.inputs.emplace_back (input.path);

            if (args.isBatch())
                files.outputs.push_back (outputPathFor (input, batch));
        }

        if (args.isBatch())
            files.outputFolder = batch.outputFolder;
    }
    else
    {
        files.inputs.emplace_back (args.files[0]);
        files.outputs.emplace_back (args.files[1]);
    }

    // Standard input ("-") is no file of the run's.
    files.inputs.erase (std::remove_if (files.inputs.begin(), files.inputs.end(), isStandardInput), files.inputs.end());

    if (! args.reportFile.empty())
        files.report = FilePath (args.reportFile);

    return files;
}

/** The report goes to a temporary file that replaces the report's name when
    the run has rows for it (a run that renders nothing leaves it as it was).
    With --skip-done the report is the ledger of every run of the batch
    instead: its rows are kept, and each new row is added to the file itself
    as its file finishes, so that a run ended at any moment leaves the rows
    of what it finished (see BatchSettings::reportedInputs). */
class RunReport
{
public:
    juce::Result begin (const FilePath& name)
    {
        shownName = name.shown();

        if (const auto begun = OutputReplacement::begin (name, replacement, "the report"); begun.failed())
            return begun;

        std::string error;
        file = murlane::loudness::ReportFile::adopt (::dup (replacement->getFileDescriptor()), error);
        replacement->release();
        return file != nullptr ? juce::Result::ok() : cannotWrite (juce::String (error));
    }

    /** The ledger (--skip-done): the inputs whose last row went well, then
        the file opened to add rows (an earlier report is kept; a file that
        is none, which only --overwrite lets through, is emptied). */
    juce::Result beginLedger (const FilePath& name, std::unordered_set<std::string>& wentWell)
    {
        shownName = name.shown();
        const bool exists = ::access (name.c_str(), F_OK) == 0;
        const bool report = exists && murlane::loudness::isReportFile (name.bytes());

        if (report)
        {
            ReadReport ledger;

            if (const auto read = readReport (name.bytes(), ledger); read.failed())
                return juce::Result::fail ("cannot read the report " + quoted (shownName) + ": " + read.getErrorMessage());

            wentWell = inputsThatWentWell (ledger);
        }

        std::string error;
        file = report || ! exists ? murlane::loudness::ReportFile::append (name.bytes(), error)
                                  : murlane::loudness::ReportFile::create (name.bytes(), error);
        return file != nullptr ? juce::Result::ok() : cannotWrite (juce::String (error));
    }

    murlane::loudness::ReportFile* get() const noexcept { return file.get(); }

    juce::Result finish()
    {
        if (file == nullptr)
            return juce::Result::ok();

        const bool hasRows = file->rowsWritten() > 0;

        if (std::string error; ! file->close (error))
            return cannotWrite (juce::String (error));

        return hasRows && replacement != nullptr ? replacement->commit() : juce::Result::ok();
    }

private:
    juce::Result cannotWrite (const juce::String& reason) const
    {
        return juce::Result::fail ("cannot write the report " + quoted (shownName) + ": " + reason);
    }

    std::unique_ptr<OutputReplacement> replacement;
    std::unique_ptr<murlane::loudness::ReportFile> file;
    juce::String shownName;
};

int run (int argc, char** argv)
{
    Arguments args;

    if (const auto parsed = parseArguments (argc, argv, args); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        return exitUsage;
    }

    if (args.showHelp || args.showVersion)
    {
        args.showHelp ? printUsage (stdout) : printVersion (stdout);
        return exitOk;
    }

    if (args.mergeReports)
        return mergeReports (args);

    RenderSettings settings;
    settings.blockSize = args.blockSize;
    settings.renderOutput = ! args.measure;
    settings.measureTruePeak = args.asksForTruePeaks();
    settings.measureLoudness = ! args.quiet || ! args.reportFile.empty() || args.target.has_value();

    if (args.denoise.has_value() && args.measure)
        printError ("option " + denoiseOptionText (*args.denoise) + " does not apply to --measure: the inputs are measured as they are");
    else
        settings.denoise = args.denoise;

    if (args.target.has_value())
        settings.delivery = DeliverySettings { *args.target, args.truePeakCeiling.value_or (murlane::loudness::defaultTruePeakCeiling),
                                               ! args.noPrelevel };

    juce::String mode;

    {
        const MurlaneAudioProcessor processor;
        const auto& parameter = processor.getModeParameter();
        settings.modeValue = parameter.getDefaultNormalisedValue();

        if (const auto resolved = resolveMode (args.modeText, parameter, settings.modeValue, mode); resolved.failed())
        {
            printError (resolved.getErrorMessage());
            return exitUsage;
        }
    }

    const bool manyFiles = args.isBatch() || args.measure;
    settings.output = args.output.format;

    if (const auto loaded = loadTagChanges (args.output, settings.tags); loaded.failed())
    {
        printError (loaded.getErrorMessage());
        return exitUsage;
    }

    GatheredInputs gathered;

    if (manyFiles)
    {
        int status = exitOk;

        if (const auto gatheredAll = gatherInputs (args, gathered, status); gatheredAll.failed())
        {
            printError (gatheredAll.getErrorMessage());
            return status;
        }
    }

    BatchSettings batch;
    batch.render = settings;
    batch.outputFolder = FilePath (args.outputFolder);
    batch.jobs = args.jobs > 0 ? args.jobs : countAvailableCores();
    batch.album = args.album;
    batch.keepPaths = args.keepsPaths();

    if (args.skipDone)
        batch.skipDoneSettings = settingsDigest (recordedSettings (args, settings.modeValue));

    const auto runFiles = runFilesOf (args, gathered.inputs, batch);

    // Every output's format takes the options (a batch of .flac files no --bits 32f).
    for (const auto& output : runFiles.outputs)
    {
        OutputFormat format;

        if (const auto chosen = chooseOutputFormat (output, settings.output, format); chosen.failed())
        {
            printError (chosen.getErrorMessage());
            return exitUsage;
        }
    }

    if (const auto checked = checkRunFiles (runFiles); checked.failed())
    {
        printError (checked.getErrorMessage());
        return exitUsage;
    }

    if (args.isBatch())
    {
        if (const auto checked = checkKeptPaths (gathered.inputs, batch); checked.failed())
        {
            printError (checked.getErrorMessage());
            return exitUsage;
        }
    }

    RunReport report;

    if (! args.reportFile.empty())
    {
        const FilePath reportFile (args.reportFile);
        auto begun = juce::Result::ok();

        if (args.skipDone)
            begun = report.beginLedger (reportFile, batch.reportedInputs.emplace());
        else
            begun = report.begin (reportFile);

        if (begun.failed())
        {
            printError (begun.getErrorMessage());
            return exitFailure;
        }
    }

    // "-": the recording comes through a pipe, kept for the passes that read it.
    const bool readsStandardInput = manyFiles ? std::any_of (gathered.inputs.begin(), gathered.inputs.end(),
                                                             [] (const BatchInput& input) { return input.path == "-"; })
                                              : args.files[0] == "-";

    if (readsStandardInput)
    {
        if (const auto kept = keepStandardInput(); kept.failed())
        {
            printError (kept.getErrorMessage());
            return exitFailure;
        }
    }

    RunReporting reporting (settings, mode, args.quiet, report.get());
    int status = exitOk;

    if (gathered.repeated > 0)
        printError (plural (gathered.repeated, "name") + " given again left out: each input is rendered once");

    if (manyFiles)
        status = renderBatch (gathered.inputs, batch, reporting);
    else
        status = renderOneFile (args, settings, reporting);

    if (const auto finished = report.finish(); finished.failed())
    {
        printError (finished.getErrorMessage());
        return exitFailure;
    }

    return status;
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
