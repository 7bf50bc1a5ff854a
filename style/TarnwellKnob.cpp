#include "style/TarnwellLookAndFeel.h"
#include "style/TarnwellPalette.h"

#include <cmath>

namespace
{
juce::Colour withAlpha (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) alpha);
}

/** Ranges of one to five steps are drawn stepped; anything finer (or continuous) is not. */
int stepCountOf (const juce::Slider& slider)
{
    const auto& range = slider.getNormalisableRange();

    if (! (range.interval > 0.0))
        return 0;

    const auto steps = (range.end - range.start) / range.interval;

    // Halves round away from zero (std::lround), which juce::roundToInt does not promise.
    if (! std::isfinite (steps) || std::abs (steps) > 1.0e6)
        return 0;

    return (int) std::lround (steps);
}
} // namespace

void TarnwellLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    using namespace TarnwellPalette;

    const juce::Rectangle<float> area ((float) x + 6.0f, (float) y + 6.0f,
                                       (float) juce::jmax (0, width - 12), (float) juce::jmax (0, height - 12));
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto radius = size / 2.0f;
    const auto knob = area.withSizeKeepingCentre (size, size);
    const auto sx = knob.getX(), sy = knob.getY();
    const auto cx = sx + radius, cy = sy + radius;
    const juce::Point<float> centre { cx, cy };

    const auto range = rotaryEndAngle - rotaryStartAngle;
    const auto theta = rotaryStartAngle + sliderPos * range;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // Angle 0 points right and angles grow clockwise on screen.
    const auto at = [cx, cy] (float r, float a) { return juce::Point<float> (cx + r * std::cos (a), cy + r * std::sin (a)); };

    const auto steps = stepCountOf (slider);
    const bool stepped = steps >= 1 && steps <= 5;
    const int numSegments = stepped ? steps : 11;
    const int lit = stepped ? (int) std::lround ((float) steps * sliderPos) : -1;

    // 1. Tick ring.
    const auto tickOuter = radius + (stepped ? 8.5f : 6.0f);

    for (int i = 0; i <= numSegments; ++i)
    {
        const auto a = rotaryStartAngle + ((float) i / (float) numSegments) * range;
        const bool isLit = i == lit;

        g.setColour (isLit ? withAlpha (fill, 0xf2) : withAlpha (textMuted, stepped ? 0xb2 : 0x8c));
        g.drawLine ({ at (radius + 2.5f, a), at (tickOuter, a) }, stepped ? (isLit ? 2.2f : 1.6f) : 1.0f);
    }

    // 2, 3. Track arc, and the value arc over it when continuous.
    const juce::PathStrokeType arcStroke (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const auto arcTo = [&] (float endAngle)
    {
        const auto r = radius + 1.3f;
        juce::Path p;
        p.startNewSubPath (at (r, rotaryStartAngle));

        for (int j = 1; j <= 40; ++j)
            p.lineTo (at (r, rotaryStartAngle + ((float) j / 40.0f) * (endAngle - rotaryStartAngle)));

        return p;
    };

    g.setColour (withAlpha (borderIdle, 0x80));
    g.strokePath (arcTo (rotaryEndAngle), arcStroke);

    if (! stepped)
    {
        g.setColour (withAlpha (knobColour, 0xd9));
        g.strokePath (arcTo (theta), arcStroke);
    }

    // Below this, shapes whose size comes out as zero or negative on a tiny knob are left out:
    // a gradient over no distance or an arc of negative radius has nothing to show.
    if (radius > 0.0f)
    {
        // 4. Drop shadow.
        const auto spread = 0.085f * radius;
        const auto shadowRadius = radius + spread;
        const auto shadowCentre = centre.translated (0.055f * radius, 0.085f * radius);
        juce::ColourGradient shadow (withAlpha (juce::Colours::black, 0x66), shadowCentre,
                                     juce::Colours::transparentBlack, shadowCentre.translated (0.0f, shadowRadius), true);
        shadow.addColour (0.74, withAlpha (juce::Colours::black, 0x33));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (2.0f * shadowRadius, 2.0f * shadowRadius).withCentre (shadowCentre));

        // 5. Body.
        juce::ColourGradient body (juce::Colour (0xff2e3035), cx, sy, juce::Colour (0xff0d0e10), cx, sy + size, false);
        body.addColour (0.52, juce::Colour (0xff1d1e22));
        g.setGradientFill (body);
        g.fillEllipse (knob);
    }

    // 6. Rim light, lower left (addCentredArc measures from straight up, clockwise).
    if (radius - 0.3f > 0.0f)
    {
        juce::Path rim;
        rim.addCentredArc (cx, cy, radius - 0.3f, radius - 0.3f, 0.0f,
                           1.19f * juce::MathConstants<float>::pi, 1.51f * juce::MathConstants<float>::pi, true);
        g.setColour (withAlpha (juce::Colours::white, 0x30));
        g.strokePath (rim, { 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
    }

    // 7. Recessed cap, lit from the upper left.
    const auto margin = juce::jmax (0.075f * radius, 2.0f);
    const auto capSize = juce::jmax (0.0f, size - 2.0f * margin);
    const auto capRadius = capSize / 2.0f;

    if (capSize > 0.0f)
    {
        const juce::Rectangle<float> cap { sx + margin, sy + margin, capSize, capSize };
        juce::ColourGradient capFill (juce::Colour (0xff3a3c42), cx - 0.28f * capRadius, cy - 0.36f * capRadius,
                                      juce::Colour (0xff050607), cx + 0.5f * capRadius, cy + 0.6f * capRadius, true);
        capFill.addColour (0.45, juce::Colour (0xff131418));
        g.setGradientFill (capFill);
        g.fillEllipse (cap);

        if (capSize - 1.0f > 0.0f)
        {
            g.setColour (withAlpha (juce::Colours::black, 0x73));
            g.drawEllipse (cap.reduced (0.5f), 1.0f);
        }
    }

    // 8. Cap sheen, about one to four o'clock.
    if (capRadius - 1.6f > 0.0f)
    {
        juce::Path sheen;
        sheen.addCentredArc (cx, cy, capRadius - 1.6f, capRadius - 1.6f, 0.0f,
                             0.15f * juce::MathConstants<float>::pi, 0.62f * juce::MathConstants<float>::pi, true);
        g.setColour (withAlpha (juce::Colours::white, 0x0d));
        g.strokePath (sheen, { 1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
    }

    // 9. Pointer; on a knob too small to hold it, it would point backwards through the hub.
    const auto pointerInner = stepped ? 4.8f : 0.18f * radius;
    const auto pointerOuter = radius - 4.5f;

    if (pointerOuter > pointerInner)
    {
        g.setColour (stepped ? juce::Colours::white : withAlpha (juce::Colours::white, 0xf2));
        g.drawLine ({ at (pointerInner, theta), at (pointerOuter, theta) }, stepped ? 2.8f : 2.4f);
    }

    // 10. Hub, tinted with the fill colour.
    const auto disc = [&] (float r, juce::Colour c)
    {
        g.setColour (c);
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
    };
    disc (4.8f, knobHub);
    disc (5.208f, withAlpha (fill, 0x29));
    disc (2.976f, withAlpha (fill, 0xeb));
}
