// murlane-render: runs audio files through MurlaneAudioProcessor, the class
// both plug-ins wrap, and writes the results: one file (in.wav out.wav), or
// many into a folder (--out-dir), several at once. Every file's loudness is
// measured; on request the outputs are brought to a loudness target
// (--target), or the inputs only measured (--measure).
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
#include "tools/render/output/SndfileWriter.h"
#include "tools/render/pipeline/FileRendering.h"

#include <cerrno>

#include <sys/stat.h>

namespace
{

using namespace murlane::render;

int renderOneFile (const Arguments& args, const RenderSettings& settings, RunReporting& reporting)
{
    const FilePath input (args.files[0]), output (args.files[1]);
    OutputFormat format;

    if (const auto chosen = chooseOutputFormat (output, format); chosen.failed())
    {
        printError (chosen.getErrorMessage());
        return exitUsage;
    }

    if (isSameFile (input, output))
    {
        printError ("the output " + quoted (output.shown()) + " would replace the input itself; choose another output name");
        return exitUsage;
    }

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

/** A report that would overwrite an input or an output (or, in a batch, the
    output folder) is refused: by name (also when the file is yet to be
    written) and by the file it names. */
juce::Result checkReportFile (const std::vector<std::string>& files, const FilePath& report)
{
    for (const auto& name : files)
    {
        const FilePath file (name);

        if (file.shown() == report.shown() || isSameFile (report, file))
            return juce::Result::fail ("the report " + quoted (report.shown()) + " would replace " + quoted (shownText (name))
                                       + "; choose another report name");
    }

    return juce::Result::ok();
}

/** The files a report must not replace: every input and output, and the output folder. */
std::vector<std::string> filesOfTheRun (const Arguments& args, const std::vector<BatchInput>& inputs, const BatchSettings& batch)
{
    if (! args.isBatch() && ! args.measure)
        return args.files;

    std::vector<std::string> files;

    for (const auto& input : inputs)
    {
        files.push_back (input.path);

        if (args.isBatch())
            files.push_back (outputPathFor (input, batch).bytes());
    }

    if (args.isBatch())
        files.push_back (args.outputFolder);

    return files;
}

/** With --skip-done the report is the ledger of every run of the batch: its
    rows are kept and the new ones added after them; the inputs whose last
    row went well are those that may be left as they are. */
juce::Result readLedger (const std::string& path, BatchSettings& batch)
{
    ReadReport ledger;

    if (struct stat status {}; ::stat (path.c_str(), &status) != 0 && errno == ENOENT)
    {
        batch.reportedInputs.emplace();
        return juce::Result::ok();
    }

    if (const auto read = readReport (path, ledger); read.failed())
        return read;

    batch.reportedInputs = inputsThatWentWell (ledger);
    return juce::Result::ok();
}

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

    if (args.target.has_value())
        settings.delivery = DeliverySettings { *args.target, args.truePeakCeiling.value_or (murlane::loudness::defaultTruePeakCeiling) };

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
    GatheredInputs gathered;
    BatchSettings batch;

    if (manyFiles)
    {
        int status = exitOk;

        if (const auto gatheredAll = gatherInputs (args, gathered, status); gatheredAll.failed())
        {
            printError (gatheredAll.getErrorMessage());
            return status;
        }
    }

    batch.render = settings;
    batch.outputFolder = FilePath (args.outputFolder);
    batch.jobs = args.jobs > 0 ? args.jobs : countAvailableCores();
    batch.overwrite = args.overwrite;
    batch.album = args.album;
    batch.keepPaths = args.keepsPaths();

    if (args.skipDone)
        batch.skipDoneSettings = settingsDigest (recordedSettings (args, settings.modeValue));

    const FilePath reportFile (args.reportFile);
    std::unique_ptr<murlane::loudness::ReportFile> report;

    if (! args.reportFile.empty())
    {
        if (const auto checked = checkReportFile (filesOfTheRun (args, gathered.inputs, batch), reportFile); checked.failed())
        {
            printError (checked.getErrorMessage());
            return exitUsage;
        }

        if (args.skipDone)
        {
            if (const auto read = readLedger (args.reportFile, batch); read.failed())
            {
                printError ("cannot read the report " + quoted (reportFile.shown()) + ": " + read.getErrorMessage());
                return exitFailure;
            }
        }

        std::string error;
        report = args.skipDone ? murlane::loudness::ReportFile::append (args.reportFile, error)
                               : murlane::loudness::ReportFile::create (args.reportFile, error);

        if (report == nullptr)
        {
            printError ("cannot write the report " + quoted (reportFile.shown()) + ": " + juce::String (error));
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

    if (std::string error; report != nullptr && ! report->close (error))
    {
        printError ("cannot write the report " + quoted (reportFile.shown()) + ": " + juce::String (error));
        return exitFailure;
    }

    return status;
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
