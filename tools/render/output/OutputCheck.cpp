/*
 * Checks a run's inputs, outputs and report before anything is written, and refuses clashes and
 * unrequested replacements with a sentence naming the files. checkRunFiles resolves every name
 * once, then runs checkOutputs, checkReport and, without --overwrite, checkForeignFiles in that
 * order, returning the first failure. Places indexes resolved paths by device and inode or by
 * canonical name, so each output is looked up against all inputs and the outputs before it. Only
 * when every check passes are the existing inputs' device and inode pairs handed to
 * keepFromRemoval.
 */
#include "OutputCheck.h"
#include "OwnOutputs.h"
#include "TemporaryFolder.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/ResolvedPath.h"
#include "tools/render/loudness/LoudnessReport.h"

#include <map>
#include <utility>

namespace murlane::render
{

namespace
{

    /** Where a name leads, or nothing when the system cannot say (the
        render's own opening then fails with the reason). */
    std::optional<ResolvedPath> resolved (const FilePath& file)
    {
        ResolvedPath path;
        // A name that cannot be resolved becomes nullopt, which matches nothing in the checks
        // below.
        return resolvePath (file.bytes(), path).wasOk() ? std::optional<ResolvedPath> (path) : std::nullopt;
    }

    bool samePlace (const std::optional<ResolvedPath>& a, const std::optional<ResolvedPath>& b)
    {
        // Two paths are the same place only when both resolved; two unresolved paths never are.
        return a.has_value() && b.has_value() && a->isSamePlace (*b);
    }

    bool existingRegularFile (const std::optional<ResolvedPath>& path)
    {
        // A missing file, or an existing folder or device, does not count as an existing file
        // here.
        return path.has_value() && path->exists && S_ISREG (path->status.st_mode);
    }

    /** Where to find the places of many files at once: by device and inode
        for those that exist, by canonical name for every one (see
        ResolvedPath::isSamePlace), each with the first file there. */
    class Places
    {
    public:
        // emplace keeps the first index for a key, so a later file at the same place never
        // replaces an earlier one.
        void add (const std::optional<ResolvedPath>& path, size_t index)
        {
            if (! path.has_value())
                return;

            // Only existing files are indexed by inode; every resolved path, existing or not, is
            // also indexed by canonical name.
            if (path->exists)
                byInode.emplace (std::make_pair (path->status.st_dev, path->status.st_ino), index);
            else
                missingByName.emplace (path->canonical, index);

            byName.emplace (path->canonical, index);
        }

        /** The first file added at the same place as the path, if any. */
        std::optional<size_t> find (const std::optional<ResolvedPath>& path) const
        {
            if (! path.has_value())
                return std::nullopt;

            // An existing path matches by inode, or by a not-yet-existing entry under the same
            // canonical name; a missing path matches any entry by name. Of the hits, the lowest
            // index wins.
            std::optional<size_t> first;
            const auto take = [&first] (const auto& map, const auto& key) {
                // Keeps the smallest index found across the lookups.
                if (const auto found = map.find (key); found != map.end() && (! first.has_value() || found->second < *first))
                    first = found->second;
            };

            if (path->exists)
            {
                take (byInode, std::make_pair (path->status.st_dev, path->status.st_ino));
                take (missingByName, path->canonical);
            }
            else
            {
                take (byName, path->canonical);
            }

            return first;
        }

    private:
        std::map<std::pair<dev_t, ino_t>, size_t> byInode;
        std::map<std::string, size_t> missingByName, byName;
    };

    juce::Result checkOutputs (const RunFiles& files, const std::vector<std::optional<ResolvedPath>>& inputs,
                               const std::vector<std::optional<ResolvedPath>>& outputs)
    {
        const bool batch = files.outputFolder.has_value();
        // Outputs follow the inputs' order, so an output's index also names its input.
        const auto inputName = [&files] (size_t i) { return quoted (shownText (files.inputs[i].bytes())); };
        const auto choose = batch ? juce::String ("; choose another --out-dir") : juce::String ("; choose another output name");
        Places inputPlaces, outputPlaces;

        // All inputs are indexed first, so an output clashes with any input, including those after
        // it.
        for (size_t j = 0; j < inputs.size(); ++j)
            inputPlaces.add (inputs[j], j);

        for (size_t i = 0; i < outputs.size(); ++i)
        {
            if (const auto j = inputPlaces.find (outputs[i]); j.has_value())
            {
                // The same index means the output would overwrite the very input it comes from,
                // such as rendering x.wav to x.wav.
                if (i == *j)
                    return juce::Result::fail ((batch ? "the output of " + inputName (i) : "the output " + quoted (files.outputs[i].shown()))
                                               + " would replace the input itself" + choose);

                return juce::Result::fail ("the output of " + inputName (i) + ", " + quoted (files.outputs[i].shown())
                                           + ", would replace the input " + inputName (*j) + choose);
            }

            // outputPlaces holds only the outputs before i, so each clashing pair is reported
            // once, with the earlier input first. Example: if outputs 1 and 3 are one file, the
            // message names inputs 1 and 3.
            if (const auto k = outputPlaces.find (outputs[i]); k.has_value())
                return juce::Result::fail ("inputs " + inputName (*k) + " and " + inputName (i) + " would both be written to "
                                           + quoted (files.outputs[i].shown()));

            // Added after the lookup, so an output never finds itself.
            outputPlaces.add (outputs[i], i);
        }

        return juce::Result::ok();
    }

    juce::Result checkReport (const RunFiles& files, const std::optional<ResolvedPath>& report,
                              const std::vector<std::optional<ResolvedPath>>& inputs, const std::vector<std::optional<ResolvedPath>>& outputs)
    {
        // files.report is present here, because checkRunFiles calls checkReport only when a report
        // was given.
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

        // The output folder is resolved here, and only when a batch has one.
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

        // Every existing regular output that isOutputOfOurs rejects is collected, so one message
        // can count them all.
        for (size_t i = 0; i < outputs.size(); ++i)
            if (existingRegularFile (outputs[i]) && ! isOutputOfOurs (FilePath (outputs[i]->target)))
                foreign.add (files.outputs[i].shown());

        // A single file is named; several are counted, with the first given as an example.
        if (foreign.size() == 1)
            return giveOverwrite ("an output", foreign[0]);

        if (foreign.size() > 1)
            return juce::Result::fail (juce::String (foreign.size()) + " files, e.g. " + quoted (foreign[0]) + ", are not outputs of "
                                       + programName + "; give --overwrite to replace them");

        // The report is checked only after no output was found foreign, and loudness::isReportFile
        // decides whether it is a report.
        if (existingRegularFile (report) && ! loudness::isReportFile (report->target))
            return giveOverwrite ("a report", files.report->shown());

        return juce::Result::ok();
    }

} // namespace

juce::Result checkRunFiles (const RunFiles& files)
{
    // Every name is resolved once here, and the results are shared by all three checks.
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

    // --overwrite skips only this check; clashes between inputs, outputs and the report are
    // refused either way.
    if (! files.overwrite)
        if (const auto checked = checkForeignFiles (files, report, outputs); checked.failed())
            return checked;

    // Reached only when every check passed, so a refused run keeps no inputs.
    keepFromRemoval (std::move (inputFiles));
    return juce::Result::ok();
}

} // namespace murlane::render
