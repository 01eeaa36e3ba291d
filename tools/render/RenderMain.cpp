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
#include "tools/render/cli/BatchRendering.h"
#include "tools/render/cli/RenderArguments.h"
#include "tools/render/cli/RenderHelp.h"
#include "tools/render/cli/RenderProgress.h"
#include "tools/render/cli/RunReporting.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/output/SndfileWriter.h"
#include "tools/render/pipeline/FileRendering.h"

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

    if (const auto rendered = renderFile (input, output, settings, report, &progress); rendered.failed())
    {
        printError (rendered.getErrorMessage());
        return exitFailure;
    }

    FileNames names;
    names.input = args.files[0];
    names.output = args.files[1];
    names.line = shownText (args.files[0]);
    names.inputPrefix = "input " + quoted (input.shown()) + ": ";
    names.outputPrefix = "output " + quoted (output.shown()) + ": ";
    reporting.finished (names, report);

    if (reporting.reportFailed())
        return exitFailure;

    return report.missedTarget() ? exitTargetMissed : exitOk;
}

/** A report that would overwrite an input or an output (or, in a batch, the
    output folder) is refused: by name (also when the file is yet to be
    written) and by the file it names. */
juce::Result checkReportFile (const Arguments& args, const FilePath& report)
{
    std::vector<std::string> files = args.files;

    if (args.isBatch())
    {
        const FilePath folder (args.outputFolder);

        for (const auto& input : args.files)
            files.push_back (folder.child (outputNameFor (FilePath (input))).bytes());

        files.push_back (args.outputFolder);
    }

    for (const auto& name : files)
    {
        const FilePath file (name);

        if (file.shown() == report.shown() || isSameFile (report, file))
            return juce::Result::fail ("the report " + quoted (report.shown()) + " would replace " + quoted (shownText (name))
                                       + "; choose another report name");
    }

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

    const FilePath reportFile (args.reportFile);
    std::unique_ptr<murlane::loudness::ReportFile> report;

    if (! args.reportFile.empty())
    {
        if (const auto checked = checkReportFile (args, reportFile); checked.failed())
        {
            printError (checked.getErrorMessage());
            return exitUsage;
        }

        std::string error;
        report = murlane::loudness::ReportFile::create (args.reportFile, error);

        if (report == nullptr)
        {
            printError ("cannot write the report " + quoted (reportFile.shown()) + ": " + juce::String (error));
            return exitFailure;
        }
    }

    RunReporting reporting (settings, mode, args.quiet, report.get());
    int status = exitOk;

    if (args.isBatch() || args.measure)
    {
        BatchSettings batch;
        batch.render = settings;
        batch.outputFolder = FilePath (args.outputFolder);
        batch.jobs = args.jobs > 0 ? args.jobs : countAvailableCores();
        batch.overwrite = args.overwrite;
        batch.album = args.album;
        status = renderBatch (args.files, batch, reporting);
    }
    else
    {
        status = renderOneFile (args, settings, reporting);
    }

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
