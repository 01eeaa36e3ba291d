// murlane-loudness-picture: draws the short-term loudness (EBU R128, 3 s
// window, measured with the renderer's meter) of audio files over time, as a
// PNG: one panel per --panel, a curve per file, the common delivery targets
// marked. scripts/loudness-picture.sh makes docs/loudness-demo.png with it.
//
//   murlane-loudness-picture OUT.png --panel TITLE LABEL=FILE... [--panel TITLE LABEL=FILE...]...

#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/AudioFileInput.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/loudness/NumberText.h"
#include "tools/render/output/OutputReplacement.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{

constexpr const char* programName = "murlane-loudness-picture";

// The plot inside each panel is 920 − 56 − 140 = 724 px wide and 225 − 50 − 30 = 145 px tall; the
// wide right margin holds the target names and the top margin holds the title and key.
constexpr int width = 920;
constexpr int panelHeight = 225;
constexpr int marginLeft = 56, marginRight = 140, marginTop = 50, marginBottom = 30;
constexpr float keyWidth = 196.0f;
// The vertical scale of every panel; drawPanel clamps readings outside it to the top or bottom
// edge.
constexpr double lowestLufs = -60.0, highestLufs = 0.0;

struct Target
{
    double lufs;
    const char* label;
};

// Listed from loudest to quietest, so each label falls lower on the picture than the one before,
// which is what the label spacing in drawPanel relies on.
constexpr Target targets[] = { { -16.0, "-16 podcast" }, { -19.0, "-19 podcast, mono" }, { -23.0, "-23 broadcast" } };

// Picked by a curve's index within its panel, wrapping after six; the first curve (grey) is also
// drawn thicker than the rest.
const juce::Colour curveColours[] = { juce::Colour (0xff9a9a9a), juce::Colour (0xff2e9d4f), juce::Colour (0xff2464c8),
                                      juce::Colour (0xffd2452f), juce::Colour (0xff8e44ad), juce::Colour (0xffe39b1b) };

struct Curve
{
    juce::String label;
    std::vector<std::pair<double, double>> points; // (seconds, short-term LUFS)
    // Both are filled from the meter's figures once the whole file has been read, and are shown
    // only in the key.
    double integratedLufs = 0.0;
    double rangeLu = 0.0;
};

struct Panel
{
    juce::String title;
    std::vector<Curve> curves;
};

// Prints the message to standard error and gives 1, which main returns as the exit status.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "%s: %s\n", programName, message.toRawUTF8());
    return 1;
}

/** The file's short-term loudness every 100 ms from 3 s in, plotted at the
    middle of its window, and its integrated loudness and loudness range. The
    file is read as the renderer reads its inputs (WAV, FLAC, MP3, Ogg and
    the rest, see AudioFileInput.h). */
bool measureFile (const std::string& name, Curve& curve, juce::String& error)
{
    using murlane::render::FilePath;
    std::unique_ptr<murlane::render::AudioFileInput> input;

    if (const auto opened = murlane::render::openAudioFileInput (FilePath (name), input); opened.failed())
    {
        error = opened.getErrorMessage();
        return false;
    }

    const auto rate = input->getSampleRate();
    const int channels = input->getNumChannels();
    // One block of about 100 ms: 4800 frames at 48 kHz, 4410 at 44.1 kHz. The block buffer is
    // sized to match.
    const int step = (int) std::lround (rate / 10.0);
    murlane::loudness::LoudnessMeter meter (channels, rate, false);
    juce::AudioBuffer<float> block (channels, step);
    juce::int64 done = 0;

    // Reads block by block until a read gives no frames; a failed read ends the measurement with
    // the error.
    for (;;)
    {
        int frames = 0;

        if (const auto read = input->read (block.getArrayOfWritePointers(), step, frames); read.failed())
        {
            error = murlane::render::cannotReadInput (FilePath (name).shown(), read.getErrorMessage()).getErrorMessage();
            return false;
        }

        if (frames == 0)
            break;

        meter.addPlanar (block.getArrayOfReadPointers(), frames);
        done += frames;
        // Seconds of audio fed so far. Points start at 3 s, once the 3 s window is full, and sit
        // at the window's middle: after 144000 frames at 48 kHz, end is 3.0 and the point goes at
        // 1.5 s. Non-finite readings are left out.
        const double end = (double) done / rate;

        if (end >= 3.0 && std::isfinite (meter.shortTermLufs()))
            curve.points.emplace_back (end - 1.5, meter.shortTermLufs());
    }

    // The input's notes are only reported; they do not stop the drawing.
    for (const auto& note : input->getNotes())
        std::fprintf (stderr, "%s: %s: %s\n", programName, FilePath (name).shown().toRawUTF8(), note.toRawUTF8());

    const auto figures = meter.figures();
    curve.integratedLufs = figures.integratedLufs;
    curve.rangeLu = figures.loudnessRangeLu;
    return true;
}

void drawPanel (juce::Graphics& g, const Panel& panel, juce::Rectangle<int> area, double seconds)
{
    const auto plot = area.withTrimmedLeft (marginLeft).withTrimmedRight (marginRight).withTrimmedTop (marginTop).withTrimmedBottom (marginBottom).toFloat();
    // Maps 0 to seconds onto the plot's left and right edges.
    const auto x = [&] (double t) { return plot.getX() + (float) (t / seconds) * plot.getWidth(); };
    // Maps LUFS onto plot height, bottom at −60: −23 LUFS lands 37/60 of the height, about 89 px,
    // above the bottom.
    const auto y = [&] (double lufs) {
        const auto clamped = juce::jlimit (lowestLufs, highestLufs, lufs);
        return plot.getBottom() - (float) ((clamped - lowestLufs) / (highestLufs - lowestLufs)) * plot.getHeight();
    };

    g.setColour (juce::Colours::black);
    g.setFont (15.0f);
    g.drawText (panel.title, area.withTrimmedLeft (marginLeft).withTrimmedTop (4).withHeight (18), juce::Justification::centredLeft);

    // Grid: every 10 LU and every 5 s, with their figures.
    g.setFont (11.0f);

    // Seven lines, −60 to 0 LUFS, each with its figure to the left of the plot.
    for (double lufs = lowestLufs; lufs <= highestLufs; lufs += 10.0)
    {
        g.setColour (juce::Colour (0xffe6e6e6));
        g.drawHorizontalLine ((int) std::lround (y (lufs)), plot.getX(), plot.getRight());
        g.setColour (juce::Colour (0xff606060));
        g.drawText (juce::String ((int) lufs), juce::Rectangle<float> (plot.getX() - 40.0f, y (lufs) - 7.0f, 34.0f, 14.0f), juce::Justification::centredRight);
    }

    // main rounds seconds up to a multiple of 5, so the last of these lines is the plot's right
    // edge.
    for (double t = 0.0; t <= seconds; t += 5.0)
    {
        g.setColour (juce::Colour (0xffe6e6e6));
        g.drawVerticalLine ((int) std::lround (x (t)), plot.getY(), plot.getBottom());
        g.setColour (juce::Colour (0xff606060));
        g.drawText (juce::String ((int) t) + " s", juce::Rectangle<float> (x (t) - 20.0f, plot.getBottom() + 3.0f, 40.0f, 14.0f), juce::Justification::centred);
    }

    g.setColour (juce::Colour (0xff606060));
    g.drawText ("LUFS", juce::Rectangle<float> (plot.getX() - 40.0f, plot.getY() - 22.0f, 34.0f, 16.0f), juce::Justification::centredRight);
    g.drawRect (plot, 1.0f);

    // The delivery targets, dashed, named on the right (the names pushed
    // apart where the lines are closer than a line of text).
    float lastLabel = -1.0e6f;

    // −16 and −19 are 3 LU apart, about 7 px on a 145 px plot; that is under the 12 px text step,
    // so the −19 name is moved 12 px below the −16 name while its line stays in place.
    for (const auto& target : targets)
    {
        const float dashes[] = { 6.0f, 4.0f };
        const float labelY = std::max (y (target.lufs), lastLabel + 12.0f);
        lastLabel = labelY;
        g.setColour (juce::Colour (0xff303030));
        g.drawDashedLine (juce::Line<float> (plot.getX(), y (target.lufs), plot.getRight(), y (target.lufs)), dashes, 2, 1.0f);
        g.drawText (target.label, juce::Rectangle<float> (plot.getRight() + 6.0f, labelY - 7.0f, (float) marginRight - 8.0f, 14.0f),
                    juce::Justification::centredLeft);
    }

    // Curves stay inside the plot rectangle. Restoring the state afterwards lets the key be drawn
    // above the plot.
    g.saveState();
    g.reduceClipRegion (plot.toNearestInt());

    for (size_t c = 0; c < panel.curves.size(); ++c)
    {
        juce::Path path;

        for (size_t i = 0; i < panel.curves[c].points.size(); ++i)
        {
            const auto [t, lufs] = panel.curves[c].points[i];
            // The first point of each curve starts the path and every later point joins the one
            // before, so a skipped reading is bridged by a straight line.
            i == 0 ? path.startNewSubPath (x (t), y (lufs)) : path.lineTo (x (t), y (lufs));
        }

        g.setColour (curveColours[c % std::size (curveColours)]);
        g.strokePath (path, juce::PathStrokeType (c == 0 ? 2.5f : 1.8f, juce::PathStrokeType::curved));
    }

    g.restoreState();

    // The key, in a row above the plot: each file's integrated loudness and loudness range.
    g.setFont (11.5f);
    // One 196 px slot per file, left to right from the plot's left edge, in the row above the
    // plot.
    auto key = juce::Rectangle<float> (plot.getX(), plot.getY() - 22.0f, keyWidth, 16.0f);

    for (size_t c = 0; c < panel.curves.size(); ++c)
    {
        const auto& curve = panel.curves[c];
        g.setColour (curveColours[c % std::size (curveColours)]);
        // A swatch 14 px wide and 4 px tall (16 px less 6 at top and bottom) in the curve's
        // colour.
        g.fillRect (key.withWidth (14.0f).reduced (0.0f, 6.0f));
        g.setColour (juce::Colours::black);
        g.drawText (curve.label + ": " + murlane::loudness::fixedText (curve.integratedLufs, 1) + " LUFS, LRA "
                        + murlane::loudness::fixedText (curve.rangeLu, 1) + " LU",
                    key.withTrimmedLeft (19.0f), juce::Justification::centredLeft);
        key.translate (keyWidth, 0.0f);
    }
}

} // namespace

int main (int argc, char** argv)
{
    // Without arguments the usage is printed and the exit status is 2; an explicit --help or -h
    // gives 0.
    if (argc < 2 || juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h")
    {
        std::printf ("Usage: %s OUT.png --panel TITLE LABEL=FILE... [--panel TITLE LABEL=FILE...]...\n"
                     "Draws the short-term loudness (EBU R128, 3 s) of each file over time, a\n"
                     "panel for each --panel, with the delivery targets -16, -19 and -23 LUFS.\n",
                     programName);
        return argc < 2 ? 2 : 0;
    }

    // Keeps JUCE's GUI support set up for the image, font and PNG work for the whole of main.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<Panel> panels;
    double seconds = 0.0;

    // argv[1] is the output. Each --panel starts a new panel, and each LABEL=FILE adds a curve to
    // the latest one. A LABEL=FILE before any --panel fails, and so does a trailing --panel with
    // no title.
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        if (arg == "--panel" && i + 1 < argc)
        {
            panels.push_back ({ juce::String (juce::CharPointer_UTF8 (argv[++i])), {} });
            continue;
        }

        if (panels.empty() || ! arg.containsChar ('='))
            return fail ("expected --panel TITLE and LABEL=FILE arguments, not '" + arg + "'");

        Curve curve;
        // Split at the first '=': "a=b=c.wav" gives the label "a" and the file "b=c.wav".
        curve.label = arg.upToFirstOccurrenceOf ("=", false, false);
        juce::String error;

        const std::string argument (argv[i]);

        if (! measureFile (argument.substr (argument.find ('=') + 1), curve, error))
            return fail (error);

        // The last point plus half the window is the end of the audio measured, so seconds becomes
        // the longest file's end across all panels.
        if (! curve.points.empty())
            seconds = std::max (seconds, curve.points.back().first + 1.5);

        panels.back().curves.push_back (std::move (curve));
    }

    if (panels.empty())
        return fail ("nothing to draw (see --help)");

    // Rounded up to the next 5 s so that the time grid ends on the plot's edge: 47.3 s becomes 50
    // s.
    seconds = std::ceil (seconds / 5.0) * 5.0;
    // One 225 px panel per --panel, stacked top to bottom on a white ground.
    juce::Image image (juce::Image::RGB, width, panelHeight * (int) panels.size(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    for (size_t p = 0; p < panels.size(); ++p)
        drawPanel (g, panels[p], { 0, panelHeight * (int) p, width, panelHeight }, seconds);

    // Drawn over an older picture only once it is whole (see OutputReplacement.h).
    juce::MemoryOutputStream png;
    std::unique_ptr<murlane::render::OutputReplacement> replacement;
    const murlane::render::FilePath outputPath (argv[1]);

    // The PNG is made whole in memory before the output is opened, so a failed encoding touches no
    // file.
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return fail ("cannot make the picture");

    if (const auto begun = murlane::render::OutputReplacement::begin (outputPath, replacement, "the picture"); begun.failed())
        return fail (begun.getErrorMessage());

    // Loops until every byte is out: a short write continues from where it stopped, and a write
    // interrupted by a signal (EINTR) adds nothing and is tried again.
    for (size_t written = 0; written < png.getDataSize();)
    {
        const auto count = ::write (replacement->getFileDescriptor(), static_cast<const char*> (png.getData()) + written, png.getDataSize() - written);

        if (count < 0 && errno != EINTR)
            return fail ("cannot write the picture " + outputPath.shown() + ": " + juce::String (std::strerror (errno)));

        written += (size_t) std::max<ssize_t> (0, count);
    }

    // Commits only after all the bytes have been written.
    if (const auto committed = replacement->commit(); committed.failed())
        return fail (committed.getErrorMessage());

    return 0;
}
