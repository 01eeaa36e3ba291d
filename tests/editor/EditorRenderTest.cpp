// The window as the user sees it: rendered off screen and checked pixel by pixel.
// The snapshots are written to <build>/editor-snapshots/window-<mode>.png.
#include "EditorTestSupport.h"

#include <cmath>

using editortest::OpenEditor;

namespace
{

constexpr juce::uint32 windowColour = 0xFF303030;

struct Ink
{
    juce::Rectangle<int> bounds;
    int pixels = 0;
};

/** The pixels of an area that differ from a background colour by more than a tolerance. */
Ink inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    Ink ink;
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int d = std::max ({ std::abs (c.getRed() - background.getRed()),
                                      std::abs (c.getGreen() - background.getGreen()),
                                      std::abs (c.getBlue() - background.getBlue()) });
            if (d > tolerance)
            {
                ++ink.pixels;
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x + 1);
                bottom = std::max (bottom, y + 1);
            }
        }
    }

    if (ink.pixels > 0)
        ink.bounds = { left, top, right - left, bottom - top };

    return ink;
}

int lowestChannel (juce::Colour c) { return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }); }
int highestChannel (juce::Colour c) { return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }); }

float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}

juce::File snapshotFolder()
{
    return juce::File (MURLANE_BINARY_DIR).getChildFile ("editor-snapshots");
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** A point at a distance from the knob's centre, in the direction of a rotary angle
    (clockwise from twelve o'clock), as the pixel that covers it. */
juce::Point<int> pixelAt (const murlane::KnobGeometry& k, float angle, double distance)
{
    return { static_cast<int> (std::floor (k.centreX + distance * std::sin (angle))),
             static_cast<int> (std::floor (k.centreY - distance * std::cos (angle))) };
}

TEST_F (OpenEditor, RendersEachModeWithItsPointerAndName)
{
    const char* names[] = { "bypass", "Gentle", "Medium", "Powerful" };
    const auto rotary = slider.getRotaryParameters();

    // The knob's area is the slider above its 20-pixel value box: 230 by 95.
    const auto knob = murlane::KnobGeometry::forArea (slider.getX(), slider.getY(), 230, 95);
    ASSERT_DOUBLE_EQ (knob.radius, 38.0);

    const auto angleOf = [&] (int mode) {
        return (rotary.endAngleRadians - rotary.startAngleRadians) * (float) (mode / 3.0) + rotary.startAngleRadians;
    };

    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE (names[mode]);
        hostSets (position (mode));

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), 250);
        ASSERT_EQ (image.getHeight(), 250);
        savePng (image, "window-" + juce::String (names[mode]).toLowerCase() + ".png");

        // Window colour beside and below the controls; black title band at its corners.
        for (auto p : { juce::Point<int> (2, 40), juce::Point<int> (3, 120), juce::Point<int> (245, 190),
                        juce::Point<int> (3, 240) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), windowColour) << p.toString();

        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (249, 0), juce::Point<int> (0, 34),
                        juce::Point<int> (249, 34), juce::Point<int> (3, 17) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xFF000000) << p.toString();

        // The light pointer lies along this mode's angle and along no other,
        // between the ends the knob's geometry gives it (clear of its shadow).
        const double margin = 0.08 * knob.radius;

        for (int other = 0; other < 4; ++other)
        {
            for (double d = knob.pointerInner() + margin; d <= knob.pointerOuter() - margin; d += 0.06 * knob.radius)
            {
                const auto p = pixelAt (knob, angleOf (other), d);
                const auto c = image.getPixelAt (p.x, p.y);

                if (other == mode)
                    EXPECT_GE (lowestChannel (c), 0xD0) << "pointer at " << p.toString();
                else
                    EXPECT_LE (highestChannel (c), 0xB0) << "face at " << p.toString() << " for mode " << other;
            }
        }

        // The mode's name in the value box below the knob, centred.
        const juce::Rectangle<int> valueBox (slider.getX() + 65, slider.getY() + 95, 100, 20);
        const auto name = inkIn (image, valueBox, juce::Colour (windowColour), 0x20);
        EXPECT_GT (name.pixels, 20);
        EXPECT_NEAR (name.bounds.getCentreX(), valueBox.getCentreX(), 3);
        EXPECT_GT (name.bounds.getX(), valueBox.getX());
        EXPECT_LT (name.bounds.getRight(), valueBox.getRight());
    }
}

TEST_F (OpenEditor, TextIsVisibleAndFitsItsBoxes)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // Whatever typeface stands in for the requested one, the texts fit at their heights.
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (scratch);
    auto titleFont = g.getCurrentFont();
    titleFont.setHeight (20.0f);
    auto versionFont = g.getCurrentFont();
    versionFont.setHeight (12.5f);

    EXPECT_LE (textWidth (titleFont, "Tavrik's Murlane"), 250.0f);
    EXPECT_LE (textWidth (versionFont, "version 242"), 245.0f);

    auto& lookAndFeel = editor.getLookAndFeel();
    auto& caption = editor.getAmountLabel();
    const auto captionArea = lookAndFeel.getLabelBorderSize (caption).subtractedFrom (caption.getLocalBounds());
    const auto captionFont = lookAndFeel.getLabelFont (caption);
    EXPECT_FLOAT_EQ (captionFont.getHeight(), 14.4f);
    EXPECT_LE (captionFont.getHeight(), (float) captionArea.getHeight());
    EXPECT_LE (textWidth (captionFont, "Amount"), (float) captionArea.getWidth());

    for (auto* child : slider.getChildren())
    {
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            const auto boxArea = lookAndFeel.getLabelBorderSize (*box).subtractedFrom (box->getLocalBounds());
            const auto boxFont = lookAndFeel.getLabelFont (*box);
            EXPECT_LE (boxFont.getHeight(), (float) boxArea.getHeight());

            for (auto* text : { "bypass", "Gentle", "Medium", "Powerful" })
                EXPECT_LE (textWidth (boxFont, text), (float) boxArea.getWidth()) << text;
        }
    }

    // Title: centred in the black band.
    const auto title = inkIn (image, { 0, 0, 250, 35 }, juce::Colours::black, 0x40);
    EXPECT_GT (title.pixels, 50);
    EXPECT_GE (title.bounds.getY(), 1);
    EXPECT_LE (title.bounds.getBottom(), 34);
    EXPECT_GT (title.bounds.getX(), 0);
    EXPECT_LT (title.bounds.getRight(), 250);
    EXPECT_NEAR (title.bounds.getCentreX(), 125, 3);

    // Version line: bottom 20 pixels, right-aligned 5 pixels from the edge.
    const auto version = inkIn (image, { 0, 230, 250, 20 }, juce::Colour (windowColour), 0x10);
    EXPECT_GT (version.pixels, 20);
    EXPECT_LE (version.bounds.getRight(), 245);
    EXPECT_GE (version.bounds.getRight(), 240);
    EXPECT_GT (version.bounds.getX(), 125);

    // Caption: centred over the knob.
    const auto amount = inkIn (image, { 10, 50, 230, 17 }, juce::Colour (windowColour), 0x20);
    EXPECT_GT (amount.pixels, 20);
    EXPECT_NEAR (amount.bounds.getCentreX(), 125, 3);
    EXPECT_GT (amount.bounds.getY(), 50);
    EXPECT_LE (amount.bounds.getBottom(), 67);
}

TEST (TavrikLookAndFeelDrawing, OneTickPerStepOfTheControl)
{
    // A large knob, so that each tick covers several pixels.
    constexpr int size = 500;
    const auto knob = murlane::KnobGeometry::forArea (0, 0, size, size);
    const auto w = 0.707f * knob.unit;
    const float start = juce::MathConstants<float>::pi * 1.2f;
    const float end = juce::MathConstants<float>::pi * 2.8f;

    struct Case
    {
        double maximum, interval;
        std::vector<float> ticks, gaps;
    };

    const Case cases[] = {
        { 1.0 / 3.0, 1.0 / 9.0, { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f }, { 0.1f, 0.5f, 0.9f } },
        { 1.0, 0.0, { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f }, { 0.05f, 0.45f, 0.95f } },
        { 1.0, 0.25, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, { 0.1f, 0.4f, 0.9f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "interval " << c.interval << " over 0.." << c.maximum);

        TavrikLookAndFeel lookAndFeel;
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.0, c.maximum, c.interval);

        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (windowColour));
            lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.0f, start, end, slider);
        }

        // Sample the middle of where a tick would be: half its width left of its axis.
        const auto tickPixel = [&] (float k) {
            const float a = start + k * (end - start);
            const double along = knob.radius - knob.unit - 0.5 * knob.tickLength;
            return juce::Point<int> (
                static_cast<int> (std::floor (knob.centreX - 0.5 * w * std::cos (a) + along * std::sin (a))),
                static_cast<int> (std::floor (knob.centreY - 0.5 * w * std::sin (a) - along * std::cos (a))));
        };

        for (float k : c.ticks)
        {
            const auto p = tickPixel (k);
            EXPECT_LE (highestChannel (image.getPixelAt (p.x, p.y)), 0x10) << "tick at " << k;
        }

        for (float k : c.gaps)
        {
            const auto p = tickPixel (k);
            EXPECT_GE (lowestChannel (image.getPixelAt (p.x, p.y)), 0x18) << "no tick at " << k;
        }
    }
}

TEST (TavrikLookAndFeelDrawing, TinyAndEmptyKnobsDrawWithoutFault)
{
    TavrikLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);

    // Radius 0 and radii whose shadow offsets round to 0: the shadows keep a radius of 1.
    for (int size : { 0, 1, 3, 16 })
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.5f, 3.7699113f, 8.7964592f, slider);
}

} // namespace
