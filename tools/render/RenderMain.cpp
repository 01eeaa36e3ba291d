// murlane-render: runs audio files through MurlaneAudioProcessor, the class
// both plug-ins wrap, and writes the results: one file (in.wav out.wav), or
// many into a folder (--out-dir), several at once.
//
// The processor is driven the way a host drives the plug-in (see
// FileRendering.h), so a host rendering the plug-in with the same block size
// produces the same samples, bit for bit. An output appears only when its
// whole input was rendered (see OutputReplacement.h).

#include "tools/render/output/SndfileWriter.h"
#include "tools/render/cli/BatchRendering.h"
#include "tools/render/pipeline/FileRendering.h"
#include "tools/render/cli/RenderArguments.h"
#include "tools/render/cli/RenderProgress.h"
#include "tools/render/common/RenderMessages.h"
#include "plugin/MurlaneAudioProcessor.h"

namespace
{

using namespace murlane::render;

int renderOneFile (const Arguments& args, const RenderSettings& settings)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (args.files[0]);
    const auto output = cwd.getChildFile (args.files[1]);

    OutputFormat format;

    if (const auto chosen = chooseOutputFormat (output, format); chosen.failed())
    {
        printError (chosen.getErrorMessage());
        return exitUsage;
    }

    FileRenderReport report;
    Progress progress;
    const auto rendered = renderFile (input, output, settings, report, &progress);

    if (rendered.failed())
    {
        printError (rendered.getErrorMessage());
        return exitFailure;
    }

    for (const auto& note : report.notes)
        printError ("input " + quoted (input.getFullPathName()) + ": " + note);

    return exitOk;
}

int run (int argc, char** argv)
{
    Arguments args;

    if (const auto parsed = parseArguments (argc, argv, args); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        return exitUsage;
    }

    if (args.showHelp)
    {
        printUsage (stdout);
        return exitOk;
    }

    RenderSettings settings;
    settings.blockSize = args.blockSize;

    {
        const MurlaneAudioProcessor processor;
        const auto& parameter = processor.getModeParameter();
        settings.modeValue = parameter.getDefaultNormalisedValue();

        if (const auto mode = resolveMode (args.modeText, parameter, settings.modeValue); mode.failed())
        {
            printError (mode.getErrorMessage());
            return exitUsage;
        }
    }

    if (! args.isBatch())
        return renderOneFile (args, settings);

    BatchSettings batch;
    batch.render = settings;
    batch.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args.outputFolder);
    batch.jobs = args.jobs > 0 ? args.jobs : countAvailableCores();
    return renderBatch (args.files, batch);
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
