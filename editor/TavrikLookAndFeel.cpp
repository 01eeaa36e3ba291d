#include "editor/TavrikLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace murlane
{

KnobGeometry KnobGeometry::forArea (int x, int y, int width, int height) noexcept
{
    KnobGeometry k;
    k.radius = std::min (0.4 * width, 0.4 * height);
    k.centreX = x + 0.5 * width;
    k.centreY = y + 0.5 * height + 6.0;
    k.unit = 0.04 * k.radius;
    k.tickLength = static_cast<double> (static_cast<float> (0.1 * k.radius));
    return k;
}

float tickStepFor (double interval, double minimum, double maximum) noexcept
{
    // An empty range divides by zero here: infinity or NaN, both replaced below.
    const float step = static_cast<float> (interval / (maximum - minimum));

    if (std::isnan (step) || step < 0.019 || step > 0.79)
        return 0.1f;

    return step;
}

} // namespace murlane

namespace
{
int atLeastOne (double v) noexcept { return std::max (1, static_cast<int> (v)); }

#if (JUCE_LINUX || JUCE_BSD) && JUCE_MAJOR_VERSION < 8
/*  JUCE 7's FreeType fonts draw nothing for a typeface name that the system
    lacks: glyphs missing from a typeface come from the fallback typeface, and
    the fallback is by default the default sans-serif typeface, which is that
    same missing name. Unless someone chose a fallback already, make it the
    platform's own sans-serif typeface, so that text stays visible. */
void keepTextVisibleWithout (const juce::String& missingName)
{
    if (juce::Font::getFallbackFontName().isNotEmpty()
        || juce::Font::findAllTypefaceNames().contains (missingName))
        return;

    if (auto platformSans = juce::Font::getDefaultTypefaceForFont (juce::Font()))
        if (platformSans->getName().isNotEmpty())
            juce::Font::setFallbackFontName (platformSans->getName());
}
#endif

#if JUCE_MAJOR_VERSION >= 8
/*  JUCE 8 finds the default sans-serif font's typeface by that name alone.
    Where the system lacks it, the font has no typeface at all, and the search
    for a substitute starts from the default sans-serif font again: no text is
    drawn. Unless the name resolves, give the default look and feel the
    typeface that JUCE itself uses when no name is set (the platform's
    sans-serif face). The name stays as set; a later window finds the font
    resolved and changes nothing. */
void keepTextVisibleWithout (juce::LookAndFeel& defaultLookAndFeel)
{
    const juce::Font defaultSans { juce::FontOptions {} };

    if (defaultLookAndFeel.getTypefaceForFont (defaultSans) != nullptr)
        return;

    if (auto platformSans = juce::Font::getDefaultTypefaceForFont (defaultSans))
        defaultLookAndFeel.setDefaultSansSerifTypeface (platformSans);
}
#endif

juce::Path ellipsePath (double x, double y, double w, double h)
{
    juce::Path p;
    p.addEllipse (static_cast<float> (x), static_cast<float> (y), static_cast<float> (w), static_cast<float> (h));
    return p;
}
}

TavrikLookAndFeel::TavrikLookAndFeel()
{
    fontHeight = 18.0f;
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFA0A0A0));

    // Does nothing when the name is already set, so a second window does not
    // clear the typeface cache again.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (defaultSansSerifName);

#if JUCE_MAJOR_VERSION >= 8
    keepTextVisibleWithout (juce::LookAndFeel::getDefaultLookAndFeel());
#elif JUCE_LINUX || JUCE_BSD
    keepTextVisibleWithout (defaultSansSerifName);
#endif
}

TavrikLookAndFeel::~TavrikLookAndFeel() = default;

juce::Font TavrikLookAndFeel::getLabelFont (juce::Label& label)
{
    juce::Font font (label.getFont());
    font.setHeight (fontHeight * 0.8f);
    return font;
}

void TavrikLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    using juce::Colour;

    const auto k = murlane::KnobGeometry::forArea (x, y, width, height);
    const double r = k.radius, cx = k.centreX, cy = k.centreY, u = k.unit, t = k.tickLength;
    const float angle = (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional + rotaryStartAngle;

    drawRotaryTicks (g, slider, rotaryStartAngle, rotaryEndAngle, r, u, cx, cy, t, true);
    drawRotaryTicks (g, slider, rotaryStartAngle, rotaryEndAngle, r, u, cx, cy, t, false);

    // Outer ring, with a faint shadow cast upwards.
    const double ring = k.ringRadius();
    const auto ringPath = ellipsePath (cx - ring, cy - ring, 2.0 * ring, 2.0 * ring);
    g.setColour (Colour (0xFF000000));
    g.strokePath (ringPath, juce::PathStrokeType (static_cast<float> (0.02 * r), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    juce::DropShadow (Colour (0x50000000), atLeastOne (0.02 * r), { 0, -static_cast<int> (0.04 * r) })
        .drawForPath (g, ringPath);

    // The knob's shadow below it.
    const double face = k.faceRadius();
    const auto facePath = ellipsePath (cx - face, cy - face, 2.0 * face, 2.0 * face);
    juce::DropShadow (Colour (0xFF000000), atLeastOne (0.04 * r), { 0, static_cast<int> (0.04 * r) })
        .drawForPath (g, facePath);

    // Light rim above, dark rim below; the face covers all but a crescent of each.
    g.setColour (Colour (0xFFFFFFFF));
    g.fillEllipse (static_cast<float> (cx - face), static_cast<float> (cy - face - 1.0),
                   static_cast<float> (2.0 * face), static_cast<float> (2.0 * face));
    g.setColour (Colour (0xFF000000));
    g.fillEllipse (static_cast<float> (cx - face), static_cast<float> (cy - face + 1.0),
                   static_cast<float> (2.0 * face), static_cast<float> (2.0 * face));

    g.setGradientFill (juce::ColourGradient (Colour (0xFFA0A0A0),
                                             static_cast<float> (cx), static_cast<float> (cy - 0.6 * r),
                                             Colour (0xFF707070),
                                             static_cast<float> (cx), static_cast<float> (cy + r + 0.1),
                                             true));
    g.fillEllipse (static_cast<float> (cx - face), static_cast<float> (cy - face),
                   static_cast<float> (2.0 * face), static_cast<float> (2.0 * face));

    // Pointer: a bar from pointerInner to pointerOuter above the centre, turned to the angle.
    juce::Path pointer;
    pointer.addRectangle (static_cast<float> (-0.5 * k.pointerWidth()), static_cast<float> (-k.pointerOuter()),
                          static_cast<float> (k.pointerWidth()), static_cast<float> (k.pointerLength()));
    pointer.applyTransform (juce::AffineTransform::rotation (angle)
                                .translated (static_cast<float> (cx), static_cast<float> (cy)));
    juce::DropShadow (Colour (0xFF000000), atLeastOne (0.02 * r), { 0, static_cast<int> (0.04 * r) })
        .drawForPath (g, pointer);
    g.setColour (Colour (0xFFF0F0F0));
    g.fillPath (pointer);
}

void TavrikLookAndFeel::drawRotaryTicks (juce::Graphics& g, juce::Slider& slider, float startAngle, float endAngle,
                                         double r, double u, double cx, double cy, double t, bool shadowed)
{
    const float step = murlane::tickStepFor (slider.getInterval(), slider.getMinimum(), slider.getMaximum());
    const double w = shadowed ? 0.707f * u : 0.4f * u;

    murlane::forEachTick (step, [&] (float k) {
        juce::Path tick;
        tick.addRectangle (static_cast<float> (-w), static_cast<float> (-(r - u)),
                           static_cast<float> (w), static_cast<float> (t));
        tick.applyTransform (juce::AffineTransform::rotation (startAngle + k * (endAngle - startAngle))
                                 .translated (static_cast<float> (cx), static_cast<float> (cy)));

        if (shadowed)
        {
            juce::DropShadow (juce::Colour (0x40FFFFFF), atLeastOne (0.1f * u), { 0, static_cast<int> (0.25 * u) })
                .drawForPath (g, tick);
            g.setColour (juce::Colour (0xFF000000));
        }
        else
        {
            g.setColour (juce::Colour (0x50000000));
        }

        g.fillPath (tick);
    });
}
