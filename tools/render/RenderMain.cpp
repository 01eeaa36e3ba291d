// murlane-render: runs audio files through MurlaneAudioProcessor, the class
// both plug-ins wrap, and writes the results: one file (in.wav out.wav), or
// many into a folder (--out-dir), several at once.
//
// The processor is driven the way a host drives the plug-in (see
// pipeline/FileRendering.h), so a host rendering the plug-in with the same
// block size produces the same samples, bit for bit. An output appears only
// when its whole input was rendered (see output/OutputReplacement.h).

#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/cli/BatchRendering.h"
#include "tools/render/cli/RenderArguments.h"
#include "tools/render/cli/RenderProgress.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/output/SndfileWriter.h"
#include "tools/render/pipeline/FileRendering.h"

namespace
{

using namespace murlane::render;

int renderOneFile (const Arguments& args, const RenderSettings& settings)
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

    for (const auto& note : report.notes)
        printError ("input " + quoted (input.shown()) + ": " + note);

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

    if (args.showHelp || args.showVersion)
    {
        args.showHelp ? printUsage (stdout) : printVersion (stdout);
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
    batch.outputFolder = FilePath (args.outputFolder);
    batch.jobs = args.jobs > 0 ? args.jobs : countAvailableCores();
    batch.overwrite = args.overwrite;
    return renderBatch (args.files, batch);
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
