/*
 * Draws the product's widgets from its palette and the product's font singleton: button faces,
 * three toggle styles chosen by component flags, popup-menu headers, slider text boxes, alert
 * fonts and tooltips. The constructor fills this look-and-feel's colour table, which ownColour
 * later reads. Toggle drawing picks one style per button, pill flag first, then indicator, else a
 * checkbox, and draws a focus ring over it. Tooltip sizing and drawing share one layout routine,
 * so the box measured by getTooltipBounds fits the text drawTooltip lays out.
 */
#include "style/TarnwellLookAndFeel.h"

#include "style/Fonts.h"
#include "style/OstrandKitButtons.h"
#include "style/TarnwellPalette.h"

namespace
{
// A missing key reads as false; any stored value is converted to bool.
bool hasFlag (const juce::Component& c, const char* key)
{
    return (bool) c.getProperties().getWithDefault (key, false);
}
} // namespace

TarnwellLookAndFeel::TarnwellLookAndFeel()
{
    using namespace TarnwellPalette;
    // Used for the slider text box fill and outline, so the box draws neither.
    const auto clear = juce::Colours::transparentBlack;

    setColour (juce::ResizableWindow::backgroundColourId, backgroundOuter);
    setColour (juce::Slider::textBoxTextColourId, textPrimary);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Label::textColourId, textPrimary);
    setColour (juce::ToggleButton::textColourId, textPrimary);
    setColour (juce::TextButton::textColourOffId, textPrimary);
    setColour (juce::TextButton::textColourOnId, backgroundOuter);
    setColour (juce::TextButton::buttonColourId, backgroundPanel);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::ComboBox::backgroundColourId, backgroundPanel);
    setColour (juce::ComboBox::outlineColourId, borderIdle);
    setColour (juce::ComboBox::textColourId, textPrimary);
    setColour (juce::PopupMenu::backgroundColourId, backgroundPanel);
    setColour (juce::PopupMenu::textColourId, textPrimary);
    setColour (juce::PopupMenu::headerTextColourId, faceplateLabel);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, borderIdle);
    setColour (juce::PopupMenu::highlightedTextColourId, textPrimary);
    setColour (juce::AlertWindow::backgroundColourId, backgroundOuter);
    setColour (juce::AlertWindow::outlineColourId, borderIdle);
    setColour (juce::AlertWindow::textColourId, textPrimary);
    setColour (juce::TextEditor::backgroundColourId, backgroundPanel);
    setColour (juce::TextEditor::textColourId, textPrimary);
    setColour (juce::TextEditor::outlineColourId, borderIdle);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::Slider::rotarySliderFillColourId, knobNeutral);

    // The knob's value arc is drawn in knobColour, which is kept separate from the fill colour id.
    knobColour = knobNeutral;
}

TarnwellLookAndFeel::~TarnwellLookAndFeel() = default;

juce::Colour TarnwellLookAndFeel::ownColour (int colourId) const
{
    // Looks only at this look-and-feel's own table; an id with no entry gives black.
    return isColourSpecified (colourId) ? findColour (colourId) : juce::Colours::black;
}

//==============================================================================
void TarnwellLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace TarnwellPalette;

    // The colour argument is ignored on purpose: every button face comes from the palette.
    const auto face = button.getToggleState() ? accent
                    : (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? borderIdle.brighter (0.2f)
                                                                                : backgroundPanel;

    // Inset by half a pixel so the 1 px outline falls inside the button's bounds.
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (face);
    g.fillRoundedRectangle (r, 4.02f);
    g.setColour (borderIdle);
    g.drawRoundedRectangle (r, 4.02f, 1.0f);
}

juce::Font TarnwellLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 60% of the button height, capped at 14: a 20 px button gives 12, a 30 px one 14.
    return Fonts::get().medium (juce::jmin (0.6f * (float) buttonHeight, 14.0f));
}

//==============================================================================
void TarnwellLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool)
{
    // A pressed toggle looks like a hovered one: the down flag plays no part.
    const bool pill = hasFlag (button, bypassStyleProperty);

    // A button carrying both flags is drawn as the pill.
    if (pill)
        drawBypassPill (g, button, shouldDrawButtonAsHighlighted);
    else if (hasFlag (button, indicatorToggleProperty))
        drawIndicator (g, button, shouldDrawButtonAsHighlighted);
    else
        drawCheckbox (g, button, shouldDrawButtonAsHighlighted);

    // Only for keyboard focus; inside the pill's own outline, which it would otherwise cover.
    if (OstrandGUI::isFocusRingShown (button))
        OstrandGUI::drawFocusRing (g, button.getLocalBounds().toFloat().reduced (pill ? 2.0f : 0.0f), TarnwellPalette::faceplateLabel);
}

void TarnwellLookAndFeel::drawBypassPill (juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    using namespace TarnwellPalette;
    const auto b = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    g.setColour (backgroundPanel);
    g.fillRoundedRectangle (b, 6.0f);

    // On gives an accent outline 1.5 px wide; hovering only brightens the idle border.
    g.setColour (on ? accent : highlighted ? borderIdle.brighter (0.35f) : borderIdle);
    g.drawRoundedRectangle (b.reduced (0.5f), 6.0f, on ? 1.5f : 1.0f);

    // The pill always reads BYPASS, whatever text the button carries.
    g.setColour (on ? accent : textMuted);
    g.setFont (Fonts::get().medium (9.0f).withExtraKerningFactor (0.1f));
    g.drawText ("BYPASS", b, juce::Justification::centred, true);
}

void TarnwellLookAndFeel::drawIndicator (juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    using namespace TarnwellPalette;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const bool on = button.getToggleState();

    const auto cy = h / 2.0f;
    // A 7.2 px light 2 px from the left edge, centred vertically: with a height of 20 its top is
    // at 6.4.
    const juce::Rectangle<float> light { 2.0f, cy - 3.6f, 7.2f, 7.2f };

    if (on)
    {
        g.setColour (activeStatePink.withAlpha ((juce::uint8) 0x2e));
        // A faint halo 2.1 times the light's diameter, about 15.1 px, on the same centre.
        g.fillEllipse (light.withSizeKeepingCentre (7.2f * 2.1f, 7.2f * 2.1f));
        g.setColour (activeStatePink);
        g.fillEllipse (light);
    }
    else
    {
        g.setColour (borderIdle.brighter (highlighted ? 0.55f : 0.15f));
        g.drawEllipse (light, 1.2f);
    }

    // Disabled is tested first, so a disabled button reads muted even while on.
    const auto label = ! button.isEnabled() ? textMuted
                     : on                   ? textPrimary
                     : highlighted          ? faceplateLabel.brighter (0.25f)
                                            : faceplateLabel;
    g.setColour (label);
    g.setFont (Fonts::get().medium (9.5f).withExtraKerningFactor (0.16f));
    // The label starts 17.2 px in, past the light and its halo; the width is clamped at zero on
    // narrow buttons.
    g.drawText (button.getButtonText().toUpperCase(),
                juce::Rectangle<float> (17.2f, 0.0f, juce::jmax (0.0f, w - 17.2f), h),
                juce::Justification::centredLeft, true);
}

void TarnwellLookAndFeel::drawCheckbox (juce::Graphics& g, juce::ToggleButton& button, bool highlighted)
{
    using namespace TarnwellPalette;
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // The box side is the height capped at 16; on a narrower button sw is the width and the box's
    // x goes negative to centre it, e.g. height 20 and width 10 give a 16 px box from -3 to 13.
    const auto s = juce::jmin (h, 16.0f);
    const auto sw = juce::jmin (s, w);
    const juce::Rectangle<float> box { 0.5f * (sw - s), 0.5f * (h - s), s, s };

    g.setColour (borderIdle);
    g.drawRoundedRectangle (box, 3.0f, 1.2f);

    // The inner square, inset 3 px, is filled accent when on and a lighter border tint while
    // hovered.
    if (button.getToggleState() || highlighted)
    {
        g.setColour (button.getToggleState() ? accent : borderIdle.brighter (0.3f));
        g.fillRoundedRectangle (box.reduced (3.0f), 2.0f);
    }

    // The label gets the width left beside the box, with a gap of up to 6 px that shrinks to fit;
    // no room left gives an empty label area.
    const auto rem = w - sw;
    const auto gap = juce::jmin (6.0f, rem);
    g.setColour (button.isEnabled() ? textPrimary : textMuted);
    g.setFont (Fonts::get().regular (13.0f));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (sw + gap, 0.0f, rem - gap, h),
                juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Font TarnwellLookAndFeel::getAlertWindowTitleFont()
{
    // Alert titles use 17 px medium, messages 14 px regular and other alert text 13 px regular.
    return Fonts::get().medium (17.0f);
}

juce::Font TarnwellLookAndFeel::getAlertWindowMessageFont()
{
    return Fonts::get().regular (14.0f);
}

juce::Font TarnwellLookAndFeel::getAlertWindowFont()
{
    return Fonts::get().regular (13.0f);
}

void TarnwellLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      const juce::String& sectionName)
{
    g.setFont (Fonts::get().medium (13.0f).withExtraKerningFactor (0.08f));
    // The header colour is faceplateLabel as set in the constructor.
    g.setColour (ownColour (juce::PopupMenu::headerTextColourId));
    // Inset 12 px from the left and 4 from the right, bottom-aligned in the upper 80% of the row,
    // on one line shrunk to fit.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) (area.getHeight() * 0.8), juce::Justification::bottomLeft, 1);
}

juce::Font TarnwellLookAndFeel::getPopupMenuFont()
{
    return Fonts::get().regular (14.0f);
}

juce::Font TarnwellLookAndFeel::getLabelFont (juce::Label&)
{
    return Fonts::get().regular (13.0f);
}

juce::Label* TarnwellLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    using namespace TarnwellPalette;
    // The framework builds the label; only its font, justification and colours change here.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    // Sliders flagged as showing words get the medium face, all others a monospace one.
    label->setFont (hasFlag (slider, wordValueProperty) ? Fonts::get().medium (13.0f) : Fonts::monospace (13.0f));
    label->setJustificationType (juce::Justification::centred);
    // The label itself draws no fill or outline; the editor colours below apply while the value is
    // being typed.
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::backgroundColourId, backgroundPanel);
    label->setColour (juce::TextEditor::outlineColourId, borderIdle);
    label->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    return label;
}

//==============================================================================
juce::TextLayout TarnwellLookAndFeel::layoutTooltipText (const juce::String& text) const
{
    // Shared by getTooltipBounds and drawTooltip, so the measured box and the drawn text always
    // agree.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, Fonts::get().medium (13.0f), ownColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines wrap at 400 px and are balanced in length rather than filled greedily.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> TarnwellLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> mousePos,
                                                            juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    // Pads the text by 7 px left and right and 3 px top and bottom; the cast truncates.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // Right of and below the pointer in the area's left and upper half; flipped past the centre.
    const auto x = mousePos.x > parentArea.getCentreX() ? mousePos.x - w - 12 : mousePos.x + 24;
    const auto y = mousePos.y > parentArea.getCentreY() ? mousePos.y - h - 6 : mousePos.y + 6;

    // Pulls the box back inside the parent area when the chosen side would push it out.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void TarnwellLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The box in the tooltip's own coordinates, the size getTooltipBounds measured.
    const juce::Rectangle<float> b { 0.0f, 0.0f, (float) width, (float) height };

    g.setColour (ownColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (ownColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (b.reduced (0.5f), 5.0f, 1.0f);

    // Laid out again from the text exactly as in getTooltipBounds, so it fits the box.
    layoutTooltipText (text).draw (g, b);
}
