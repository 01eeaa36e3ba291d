#include "OutputCheck.h"
#include "SndfileWriter.h"
#include "TemporaryFolder.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/ResolvedPath.h"
#include "tools/render/loudness/LoudnessReport.h"

namespace murlane::render
{

namespace
{

    /** Where a name leads, or nothing when the system cannot say (the
        render's own opening then fails with the reason). */
    std::optional<ResolvedPath> resolved (const FilePath& file)
    {
        ResolvedPath path;
        return resolvePath (file.bytes(), path).wasOk() ? std::optional<ResolvedPath> (path) : std::nullopt;
    }

    bool samePlace (const std::optional<ResolvedPath>& a, const std::optional<ResolvedPath>& b)
    {
        return a.has_value() && b.has_value() && a->isSamePlace (*b);
    }

    bool existingRegularFile (const std::optional<ResolvedPath>& path)
    {
        return path.has_value() && path->exists && S_ISREG (path->status.st_mode);
    }

    juce::Result checkOutputs (const RunFiles& files, const std::vector<std::optional<ResolvedPath>>& inputs,
                               const std::vector<std::optional<ResolvedPath>>& outputs)
    {
        const bool batch = files.outputFolder.has_value();
        const auto inputName = [&files] (size_t i) { return quoted (shownText (files.inputs[i].bytes())); };
        const auto choose = batch ? juce::String ("; choose another --out-dir") : juce::String ("; choose another output name");

        for (size_t i = 0; i < outputs.size(); ++i)
        {
            for (size_t j = 0; j < inputs.size(); ++j)
            {
                if (! samePlace (outputs[i], inputs[j]))
                    continue;

                if (i == j)
                    return juce::Result::fail ((batch ? "the output of " + inputName (i) : "the output " + quoted (files.outputs[i].shown()))
                                               + " would replace the input itself" + choose);

                return juce::Result::fail ("the output of " + inputName (i) + ", " + quoted (files.outputs[i].shown())
                                           + ", would replace the input " + inputName (j) + choose);
            }

            for (size_t k = 0; k < i; ++k)
                if (samePlace (outputs[i], outputs[k]))
                    return juce::Result::fail ("inputs " + inputName (k) + " and " + inputName (i) + " would both be written to "
                                               + quoted (files.outputs[i].shown()));
        }

        return juce::Result::ok();
    }

    juce::Result checkReport (const RunFiles& files, const std::optional<ResolvedPath>& report,
                              const std::vector<std::optional<ResolvedPath>>& inputs, const std::vector<std::optional<ResolvedPath>>& outputs)
    {
        const auto refuse = [&files] (const juce::String& name) {
            return juce::Result::fail ("the report " + quoted (files.report->shown()) + " would replace " + quoted (name)
                                       + "; choose another report name");
        };

        for (size_t i = 0; i < inputs.size(); ++i)
            if (samePlace (report, inputs[i]))
                return refuse (shownText (files.inputs[i].bytes()));

        for (size_t i = 0; i < outputs.size(); ++i)
            if (samePlace (report, outputs[i]))
                return refuse (files.outputs[i].shown());

        if (files.outputFolder.has_value() && samePlace (report, resolved (*files.outputFolder)))
            return refuse (files.outputFolder->shown());

        return juce::Result::ok();
    }

    /** Existing files that --overwrite would be needed for. */
    juce::Result checkForeignFiles (const RunFiles& files, const std::optional<ResolvedPath>& report,
                                    const std::vector<std::optional<ResolvedPath>>& outputs)
    {
        const auto giveOverwrite = [] (const juce::String& what, const juce::String& name) {
            return juce::Result::fail (quoted (name) + " exists and is not " + what + " of " + programName
                                       + "; give --overwrite to replace it");
        };

        juce::StringArray foreign;

        for (size_t i = 0; i < outputs.size(); ++i)
            if (existingRegularFile (outputs[i]) && ! SndfileWriter::wroteFile (FilePath (outputs[i]->target)))
                foreign.add (files.outputs[i].shown());

        if (foreign.size() == 1)
            return giveOverwrite ("an output", foreign[0]);

        if (foreign.size() > 1)
            return juce::Result::fail (juce::String (foreign.size()) + " files, e.g. " + quoted (foreign[0]) + ", are not outputs of "
                                       + programName + "; give --overwrite to replace them");

        if (existingRegularFile (report) && ! loudness::isReportFile (report->target))
            return giveOverwrite ("a report", files.report->shown());

        return juce::Result::ok();
    }

} // namespace

juce::Result checkRunFiles (const RunFiles& files)
{
    std::vector<std::optional<ResolvedPath>> inputs, outputs;
    std::vector<std::pair<dev_t, ino_t>> inputFiles;

    for (const auto& input : files.inputs)
    {
        inputs.push_back (resolved (input));

        if (inputs.back().has_value() && inputs.back()->exists)
            inputFiles.emplace_back (inputs.back()->status.st_dev, inputs.back()->status.st_ino);
    }

    for (const auto& output : files.outputs)
        outputs.push_back (resolved (output));

    const auto report = files.report.has_value() ? resolved (*files.report) : std::nullopt;

    if (const auto checked = checkOutputs (files, inputs, outputs); checked.failed())
        return checked;

    if (files.report.has_value())
        if (const auto checked = checkReport (files, report, inputs, outputs); checked.failed())
            return checked;

    if (! files.overwrite)
        if (const auto checked = checkForeignFiles (files, report, outputs); checked.failed())
            return checked;

    keepFromRemoval (std::move (inputFiles));
    return juce::Result::ok();
}

} // namespace murlane::render
