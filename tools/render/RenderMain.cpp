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
#include "tools/render/output/OutputCheck.h"
#include "tools/render/output/OutputReplacement.h"
#include "tools/render/output/SndfileWriter.h"
#include "tools/render/pipeline/FileRendering.h"

#include <unistd.h>

namespace
{

using namespace murlane::render;

int renderOneFile (const Arguments& args, const RenderSettings& settings, RunReporting& reporting)
{
    const FilePath input (args.files[0]), output (args.files[1]);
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

/** Every file the run reads and writes, for the check before anything is written. */
RunFiles runFilesOf (const Arguments& args)
{
    RunFiles files;
    files.overwrite = args.overwrite;

    for (const auto& name : args.files)
        files.inputs.emplace_back (name);

    if (args.isBatch())
    {
        files.outputFolder = FilePath (args.outputFolder);

        for (const auto& input : files.inputs)
            files.outputs.push_back (files.outputFolder->child (outputNameFor (input)));
    }
    else if (! args.measure)
    {
        files.outputs.push_back (files.inputs.back());
        files.inputs.pop_back();
    }

    if (! args.reportFile.empty())
        files.report = FilePath (args.reportFile);

    return files;
}

/** The report goes to a temporary file that replaces the report's name when
    the run has rows for it (a run that renders nothing leaves it as it was). */
class RunReport
{
public:
    juce::Result begin (const FilePath& name)
    {
        if (const auto begun = OutputReplacement::begin (name, replacement, "the report"); begun.failed())
            return begun;

        std::string error;
        file = murlane::loudness::ReportFile::adopt (::dup (replacement->getFileDescriptor()), error);
        replacement->release();
        shownName = name.shown();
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

        return hasRows ? replacement->commit() : juce::Result::ok();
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

    if (OutputFormat format; ! args.isBatch() && ! args.measure)
    {
        if (const auto chosen = chooseOutputFormat (FilePath (args.files[1]), format); chosen.failed())
        {
            printError (chosen.getErrorMessage());
            return exitUsage;
        }
    }

    if (const auto checked = checkRunFiles (runFilesOf (args)); checked.failed())
    {
        printError (checked.getErrorMessage());
        return exitUsage;
    }

    RunReport report;

    if (! args.reportFile.empty())
    {
        if (const auto begun = report.begin (FilePath (args.reportFile)); begun.failed())
        {
            printError (begun.getErrorMessage());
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
        batch.album = args.album;
        status = renderBatch (args.files, batch, reporting);
    }
    else
    {
        status = renderOneFile (args, settings, reporting);
    }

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
