/*
 * Supplies the kit's base look-and-feel: palette defaults for common framework widgets, toggle
 * buttons in one of four styles, a combo box drawn as a chevron only, and a layered rotary knob.
 * drawToggleButton reads the style from a component property, hands the work to one of the
 * file-local painters, and then draws the shared focus ring when the button's KeyboardFocusRing
 * state calls for it. Each of the three draw methods saves and restores the graphics state, so
 * colours and fonts set here don't reach the caller. All text uses the widget kit's typography
 * singleton.
 */
#include "style/OstrandLookAndFeelBase.h"

#include "style/OstrandGUIPalette.h"
#include "style/OstrandKitButtons.h"
#include "style/OstrandTypography.h"

#include <cmath>

namespace
{
using namespace OstrandGUIPalette;

juce::Colour withAlpha (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) alpha);
}

// Examples: (0.5, 0.6, 1.0) gives 0.6, (1.3, 0.6, 1.0) gives 1.0, and (0.72, 0.6, 1.0) gives 0.72.
float clampStroke (float v, float lo, float hi)
{
    return v < lo ? lo : juce::jmin (v, hi);
}

int toggleStyleOf (const juce::Component& c)
{
    // A missing property reads as 0, and any value outside 1 to 3 also becomes 0, which
    // drawToggleButton's default case draws as a checkbox.
    const auto* value = c.getProperties().getVarPointer (OstrandLookAndFeelBase::propToggleStyle);
    const auto style = value != nullptr ? (int) *value : 0;
    return style >= 1 && style <= 3 ? style : 0;
}

// A round lamp at the left with an upper-cased, letter-spaced label after it; on lights the lamp
// pink with a halo, off draws only its outline.
void drawIndicator (juce::Graphics& g, juce::ToggleButton& b, bool highlighted)
{
    const auto w = (float) b.getWidth();
    const auto h = (float) b.getHeight();
    const bool on = b.getToggleState();
    const auto cy = h / 2.0f;
    // The lamp is a 7.2 square 2 in from the left and centred vertically; the label starts at
    // 17.2.
    const juce::Rectangle<float> light { 2.0f, cy - 3.6f, 7.2f, 7.2f };

    if (on)
    {
        g.setColour (withAlpha (brandPink, 0x2e));
        // The halo is the lamp grown 2.1 times about its centre, to 15.12 across, and is filled
        // first so the solid lamp sits on top of it.
        g.fillEllipse (light.withSizeKeepingCentre (7.2f * 2.1f, 7.2f * 2.1f));
        g.setColour (brandPink);
        g.fillEllipse (light);
    }
    else
    {
        g.setColour (border.brighter (highlighted ? 0.55f : 0.15f));
        g.drawEllipse (light, 1.2f);
    }

    const auto text = b.findColour (juce::ToggleButton::textColourId);
    // Disabled wins, then on, then hover; only an enabled, off, unhovered button shows its own
    // text colour unchanged.
    g.setColour (! b.isEnabled() ? textMuted : on ? textPrimary : highlighted ? text.brighter (0.25f) : text);
    g.setFont (OstrandTypography::Fonts::get().medium (9.5f).withExtraKerningFactor (0.16f));
    g.drawText (b.getButtonText().toUpperCase(), juce::Rectangle<float> (17.2f, 0.0f, juce::jmax (0.0f, w - 17.2f), h),
                juce::Justification::centredLeft, true);
}

// A square box at the left with an optional label; on fills it in the tick colour, while off shows
// only an outline, with a faint fill on hover.
void drawCheckbox (juce::Graphics& g, juce::ToggleButton& b, bool highlighted)
{
    const auto w = (float) b.getWidth();
    const auto h = (float) b.getHeight();
    const bool on = b.getToggleState();
    const auto tick = b.findColour (juce::ToggleButton::tickColourId);

    // The box is the height capped at 16 and centred vertically: a 24-tall button gets a 16 box at
    // y 4, and its label starts at x 22.
    const auto s = juce::jmin (h, 16.0f);
    const juce::Rectangle<float> box { 0.0f, (h - s) / 2.0f, s, s };

    if (on)
    {
        g.setColour (tick);
        g.fillRoundedRectangle (box.reduced (3.0f), 2.0f);
        // In the on state the outline uses the tick colour too, 1.5 thick against 1.0 when off.
        g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.5f);
    }
    else
    {
        if (highlighted)
        {
            g.setColour (border.brighter (0.3f));
            g.fillRoundedRectangle (box.reduced (3.0f), 2.0f);
        }

        g.setColour (border);
        g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    }

    if (b.getButtonText().isNotEmpty())
    {
        g.setColour (on ? textPrimary : textMuted);
        g.setFont (OstrandTypography::Fonts::get().regular (10.0f));
        // This integer overload rounds x and width; the label gets whatever lies right of the box
        // plus a 6 gap.
        g.drawText (b.getButtonText(), juce::roundToInt (s + 6.0f), 0, juce::roundToInt (juce::jmax (0.0f, w - s - 6.0f)), (int) h,
                    juce::Justification::centredLeft, true);
    }
}

// A segment: a dark rounded plate with a face inset by 2, which on fills with a glow in the tick
// colour and off fills flat; the label is centred over the whole button.
void drawSegment (juce::Graphics& g, juce::ToggleButton& b, bool highlighted)
{
    const auto bounds = b.getLocalBounds().toFloat();
    const bool on = b.getToggleState();
    const auto tick = b.findColour (juce::ToggleButton::tickColourId);

    g.setColour (juce::Colour (0xff121316));
    g.fillRoundedRectangle (bounds, 5.52f);

    const auto inner = bounds.reduced (2.0f);
    int edgeAlpha = 0x0f;

    if (on)
    {
        // A radial gradient from the face's centre out to its bottom-right corner, with an extra
        // stop at 0.6; the on state also raises the edge line's alpha from 0x0f to 0x2e.
        juce::ColourGradient glow (withAlpha (tick, 0xbf), inner.getCentre(), withAlpha (tick, 0x4c), inner.getBottomRight(), true);
        glow.addColour (0.6, withAlpha (tick, 0x80));
        g.setGradientFill (glow);
        edgeAlpha = 0x2e;
    }
    else
    {
        g.setColour (highlighted ? raisedSurface.brighter (0.06f) : raisedSurface);
    }

    // The face fill uses whichever fill the branch above set, the gradient or the flat colour.
    g.fillRoundedRectangle (inner, 4.02f);
    g.setColour (withAlpha (juce::Colours::white, edgeAlpha));
    g.drawRoundedRectangle (inner.reduced (0.5f), 4.02f, 1.0f);

    if (b.getButtonText().isNotEmpty())
    {
        g.setColour (on ? textPrimary : textMuted);
        g.setFont (OstrandTypography::Fonts::get().regular (10.0f));
        g.drawText (b.getButtonText(), bounds, juce::Justification::centred, true);
    }
}

// A pill: a panel-coloured rounded body whose border and label take the tick colour when on.
void drawPill (juce::Graphics& g, juce::ToggleButton& b, bool highlighted)
{
    const auto bounds = b.getLocalBounds().toFloat();
    const bool on = b.getToggleState();
    const auto tick = b.findColour (juce::ToggleButton::tickColourId);

    g.setColour (panel);
    g.fillRoundedRectangle (bounds, 6.0f);
    // Border precedence is on, then hover, then rest; the on border is also drawn thicker.
    g.setColour (on ? tick : highlighted ? border.brighter (0.35f) : border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, on ? 1.5f : 1.0f);

    if (b.getButtonText().isNotEmpty())
    {
        g.setColour (on ? tick : textMuted);
        g.setFont (OstrandTypography::Fonts::get().medium (9.0f).withExtraKerningFactor (0.1f));
        g.drawText (b.getButtonText(), bounds, juce::Justification::centred, true);
    }
}
} // namespace

OstrandLookAndFeelBase::OstrandLookAndFeelBase()
{
    // Defaults for this look-and-feel only; a colour set later on it, or on a component itself,
    // takes precedence.
    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::Label::textColourId, textPrimary);
    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::ToggleButton::tickColourId, accent);
    setColour (juce::ComboBox::backgroundColourId, raisedSurface);
    setColour (juce::ComboBox::outlineColourId, border);
    setColour (juce::ComboBox::textColourId, textPrimary);
    setColour (juce::ComboBox::arrowColourId, textMuted);
    setColour (juce::PopupMenu::backgroundColourId, raisedSurface);
    setColour (juce::PopupMenu::textColourId, textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, withAlpha (accent, 0x2e));
    setColour (juce::PopupMenu::highlightedTextColourId, textPrimary);
    setColour (juce::TooltipWindow::backgroundColourId, raisedSurface);
    setColour (juce::TooltipWindow::textColourId, textPrimary);
    setColour (juce::TooltipWindow::outlineColourId, border);
    setColour (juce::Slider::textBoxTextColourId, textPrimary);
    setColour (juce::Slider::textBoxBackgroundColourId, raisedSurface);
    setColour (juce::Slider::textBoxOutlineColourId, border);
    setColour (juce::TextEditor::backgroundColourId, raisedSurface);
    setColour (juce::TextEditor::textColourId, textPrimary);
    setColour (juce::TextEditor::outlineColourId, accent);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::highlightColourId, withAlpha (accent, 0x59));
}

OstrandLookAndFeelBase::~OstrandLookAndFeelBase() = default;

void OstrandLookAndFeelBase::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool)
{
    // Needed because every painter leaves its own colour and font set on `g`.
    const juce::Graphics::ScopedSaveState saved (g);

    // A pressed toggle looks like a hovered one: the down flag plays no part.
    switch (toggleStyleOf (button))
    {
        case segmentStyle:   drawSegment (g, button, shouldDrawButtonAsHighlighted); break;
        case pillStyle:      drawPill (g, button, shouldDrawButtonAsHighlighted); break;
        case indicatorStyle: drawIndicator (g, button, shouldDrawButtonAsHighlighted); break;
        default:             drawCheckbox (g, button, shouldDrawButtonAsHighlighted); break;
    }

    // Only for keyboard focus, in the colour the button's label rests in.
    if (OstrandGUI::isFocusRingShown (button))
        OstrandGUI::drawFocusRing (g, button.getLocalBounds().toFloat(), button.findColour (juce::ToggleButton::textColourId));
}

// Paints only the chevron: the box's background and outline are not drawn here, and
// positionComboBoxText places the text label.
void OstrandLookAndFeelBase::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // The chevron is centred 10 in from the right edge, 5 wide and 3.25 tall, and dims to alpha
    // 0x66 when the box is disabled.
    const auto cx = (float) width - 10.0f;
    const auto cy = (float) height / 2.0f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - 2.5f, cy - 1.25f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 2.5f, cy - 1.25f);

    g.setColour (box.isEnabled() ? textMuted : withAlpha (textMuted, 0x66));
    g.strokePath (chevron, { 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

juce::Font OstrandLookAndFeelBase::getComboBoxFont (juce::ComboBox&)
{
    return OstrandTypography::Fonts::get().regular (10.0f);
}

void OstrandLookAndFeelBase::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Keeps 20 clear at the right for the chevron and insets the other edges by 2 and 1; the label
    // colour follows the box's enabled state each time it is positioned.
    label.setBounds (2, 1, box.getWidth() - 20, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, box.isEnabled() ? textPrimary : textMuted);
}

void OstrandLookAndFeelBase::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Graphics::ScopedSaveState saved (g);

    // Proportions are those of a 29-unit design radius; strokes scale with its square root.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto c = bounds.getCentre();
    // radius is half the shorter side, and u maps the 29-unit design onto it: a 58 square gives u
    // 1 and k 1, and a 29 square gives u 0.5 and k about 0.707.
    const auto radius = (float) juce::jmin (width, height) / 2.0f;
    const auto u = radius / 29.0f;
    // jmax keeps sqrt away from the negative values that a negative width or height would give.
    const auto k = std::sqrt (juce::jmax (0.0f, u));
    const bool enabled = slider.isEnabled();
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // The value angle, interpolated linearly: sliderPos 0.5 lands halfway between the start and
    // end angles.
    const auto theta = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Framework convention: angle 0 points up, angles grow clockwise.
    const auto at = [c] (float r, float a) { return juce::Point<float> (c.x + r * std::sin (a), c.y - r * std::cos (a)); };
    const auto arcPath = [&] (float r, float endAngle)
    {
        juce::Path p;
        p.startNewSubPath (at (r, rotaryStartAngle));
        // The arc is built from 48 straight segments between the start angle and endAngle; at
        // sliderPos 0 every point coincides and nothing visible is stroked.
        for (int j = 1; j <= 48; ++j)
            p.lineTo (at (r, rotaryStartAngle + ((float) j / 48.0f) * (endAngle - rotaryStartAngle)));
        return p;
    };
    const auto disc = [&g] (juce::Point<float> centre, float r, juce::Colour colour)
    {
        if (r <= 0.0f)
            return;
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
    };
    const auto arcStroke = [&] (float r, float from, float to, float thickness, juce::Colour colour)
    {
        if (r <= 0.0f)
            return;
        juce::Path p;
        p.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (p, { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
    };
    constexpr auto pi = juce::MathConstants<float>::pi;

    // A knob of no size keeps only its hub, whose size has a floor; everything else scales to nothing.
    if (radius > 0.0f)
    {
        // 1. Ticks.
        g.setColour (withAlpha (textMuted, enabled ? 0x38 : 0x1f));
        // Twelve ticks, i from 0 to 11, spaced evenly from the start to the end angle, each
        // running from 25.5 units out to the full radius.
        for (int i = 0; i <= 11; ++i)
        {
            const auto a = rotaryStartAngle + ((float) i / 11.0f) * (rotaryEndAngle - rotaryStartAngle);
            // Tick width is 0.72k held between 0.6 and 1.0, so it stops growing once k passes
            // about 1.39.
            g.drawLine ({ at (25.5f * u, a), at (radius, a) }, clampStroke (0.72f * k, 0.6f, 1.0f));
        }

        // 2, 3. Track and value arc.
        const juce::PathStrokeType track (clampStroke (0.92f * k, 0.9f, 1.5f), juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        g.setColour (withAlpha (border, 0x59));
        // The full track goes down first and the value arc over it, from the start angle to theta,
        // both at 24.3 units.
        g.strokePath (arcPath (24.3f * u, rotaryEndAngle), track);
        g.setColour (withAlpha (fill, enabled ? 0xd9 : 0x4c));
        g.strokePath (arcPath (24.3f * u, theta), track);

        // 4, 5. Body and rim light.
        const auto bodyR = 23.0f * u;
        disc (c, bodyR, juce::Colour (0xff282a30));
        // The rim light covers 1.12 pi to 1.6 pi, which with 0 pointing up lies on the body's left
        // side.
        arcStroke (22.7f * u, 1.12f * pi, 1.6f * pi, clampStroke (0.92f * k, 0.9f, 1.4f), withAlpha (juce::Colours::white, 0x4c));

        // 6, 7. Cap, lit from the upper left, and its rim.
        juce::ColourGradient cap (juce::Colour (0xff585c6a), c.translated (-0.28f * bodyR, -0.36f * bodyR),
                                  juce::Colour (0xff040506), c.translated (0.5f * bodyR, 0.6f * bodyR), true);
        cap.addColour (0.35, juce::Colour (0xff1a1c22));
        cap.addColour (0.65, juce::Colour (0xff0a0b0d));
        g.setGradientFill (cap);
        // The cap is 21.8 units in radius, inside the 23-unit body, so a thin ring of body shows
        // around it.
        g.fillEllipse (juce::Rectangle<float> (2.0f * 21.8f * u, 2.0f * 21.8f * u).withCentre (c));
        // A second, fainter arc on the upper left at 20.5 units forms the cap's rim highlight.
        arcStroke (20.5f * u, 1.1f * pi, 1.75f * pi, clampStroke (0.9f * k, 0.8f, 1.4f), withAlpha (juce::Colours::white, 0x24));

        // 8. Pointer.
        g.setColour (withAlpha (juce::Colours::white, enabled ? 0xf2 : 0x66));
        // The pointer runs along theta from 5.06 to 17.5 units out, clear of the hub.
        g.drawLine ({ at (5.06f * u, theta), at (17.5f * u, theta) }, clampStroke (1.08f * k, 1.1f, 1.8f));
    }

    // 9. Hub with a small highlight.
    const auto hr = clampStroke (1.5f * k, 1.4f, 2.6f);
    disc (c, 1.5f * hr, juce::Colour (0xff101114));
    disc (c, hr, withAlpha (fill, enabled ? 0xe6 : 0x59));
    // The highlight is offset toward the upper left, matching the cap's lighting.
    disc (c.translated (-0.3f * hr, -0.3f * hr), 0.38f * hr, withAlpha (juce::Colours::white, 0x59));
}

juce::Font OstrandLookAndFeelBase::getBrandTitleFont()
{
    // The font paint uses for the brand header's title.
    return OstrandTypography::Fonts::get().medium (24.0f).withExtraKerningFactor (0.08f);
}
