/*
 * Turns each file's result into output. rowFor builds a report row from a FileRenderReport and the
 * settings. finished prints notes, a missed-target warning and the summary line, then writes the
 * row; failed prints the error and writes an error row. Rows are built before the mutex is taken,
 * while printing and writing happen under it, so lines from parallel jobs do not interleave. After
 * the first failed write no more rows are written, and reportFailed lets the caller detect this.
 */
#include "RunReporting.h"
#include "RenderSummary.h"
#include "tools/render/common/RenderMessages.h"

#include <cstdio>

namespace murlane::render
{

namespace
{

    /** Figures that were not measured: null in the report. */
    loudness::LoudnessFigures notMeasured()
    {
        loudness::LoudnessFigures figures;
        // Every figure is set to notMeasured, so a side without figures appears as nulls in the
        // report rather than as zeros.
        figures.integratedLufs = figures.loudnessRangeLu = figures.truePeakDbtp = loudness::notMeasured;
        figures.samplePeakDbfs = figures.rmsDbfs = loudness::notMeasured;
        return figures;
    }

} // namespace

RunReporting::RunReporting (const RenderSettings& settingsToUse, const juce::String& mode, bool quietToUse, loudness::ReportFile* reportToUse)
    : settings (settingsToUse), modeName (mode.toStdString()), quiet (quietToUse), report (reportToUse)
{
}

loudness::ReportRow RunReporting::rowFor (const FileNames& names, const FileRenderReport& rendered) const
{
    loudness::ReportRow row;
    row.input = names.input;
    row.in = rendered.input.value_or (notMeasured());

    // Output fields are filled only when an output is rendered; a measure-only row keeps just the
    // input figures.
    if (settings.renderOutput)
    {
        row.output = names.output;
        row.mode = modeName;
        row.denoise = rendered.denoise.has_value();

        if (rendered.denoise.has_value())
            row.denoiseStrength = rendered.denoise == denoise::Strength::strong ? "strong" : "normal";
        row.out = rendered.output.value_or (notMeasured());
        row.decoded = rendered.decoded;

        if (rendered.encodes > 0)
            row.encodes = rendered.encodes;
    }

    if (const auto& delivery = rendered.delivery; delivery.has_value())
    {
        row.targetLufs = delivery->targetLufs;
        // settings.delivery is dereferenced whenever the file has a delivery outcome.
        row.truePeakCeiling = settings.delivery->ceilingDbtp;
        row.gainDb = delivery->gainDb;
        row.prelevelDb = delivery->prelevelDb;
        row.reached = delivery->reached;
        row.note = delivery->note;

        if (! settings.delivery->target.name.empty())
            row.targetName = settings.delivery->target.name;
    }

    if (rendered.notMeasured.isNotEmpty())
        row.note = "loudness not measured: " + rendered.notMeasured.toStdString();

    return row;
}

void RunReporting::failed (const FileNames& names, const juce::String& message)
{
    std::optional<loudness::ReportRow> row;

    // A row is built only when a report file is open, and writeRow skips an empty optional.
    if (report != nullptr)
    {
        row = loudness::ReportRow {};
        row->input = names.input;
        row->in = notMeasured();
        row->error = message.toStdString();
    }

    const std::lock_guard<std::mutex> guard (lock);
    printError (message);
    writeRow (row);
}

void RunReporting::writeRow (const std::optional<loudness::ReportRow>& row)
{
    // report is dereferenced only when a row exists, which requires a non-null report. After the
    // first failure reportError stops further writes and repeated messages.
    if (std::string error; row.has_value() && ! reportError && ! report->write (*row, error))
    {
        reportError = true;
        printError ("cannot write the report: " + juce::String (error));
    }
}

void RunReporting::finished (const FileNames& names, const FileRenderReport& rendered)
{
    // Built before the lock is taken, keeping the locked section to printing and writing.
    const auto row = report != nullptr ? std::optional<loudness::ReportRow> (rowFor (names, rendered)) : std::nullopt;
    const auto line = fileSummary (names.line, rendered);
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& note : rendered.notes)
        printError (names.inputPrefix + note);

    for (const auto& note : rendered.outputNotes)
        printError (names.outputPrefix + note);

    if (rendered.missedTarget())
        printError (names.outputPrefix + "the target of " + formatDecibels (rendered.delivery->targetLufs, "LUFS")
                    + " was not reached: " + juce::String (rendered.delivery->note));

    if (! quiet)
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }

    writeRow (row);
}

void RunReporting::print (const juce::String& line)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! quiet)
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }
}

bool RunReporting::reportFailed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return reportError;
}

} // namespace murlane::render
