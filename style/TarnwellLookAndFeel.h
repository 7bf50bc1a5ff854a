#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: product palette and fonts, the product's button, toggle, menu,
    slider text box and tooltip drawing.

    Toggle styles are chosen per component by bool properties (see the keys below), not by
    subclassing; the Bypass style wins over the indicator, and anything else is a checkbox.
*/
class TarnwellLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Component property keys (bool, default false). */
    static constexpr const char* bypassStyleProperty = "ostrandBypassStyle";
    static constexpr const char* indicatorToggleProperty = "ostrandIndicatorToggle";
    static constexpr const char* wordValueProperty = "ostrandWordValue";

    TarnwellLookAndFeel();
    ~TarnwellLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label&) override;
    /** The product knob: tick ring, track and value arcs, shaded body and cap, pointer and hub.
        Ranges of one to five steps draw one tick per step and light the current one instead of a
        value arc.
    */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> mousePos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The tip centred, in the medium face, balanced over lines of at most 400 wide. */
    juce::TextLayout layoutTooltipText (const juce::String& text) const;

    /** The knob's value arc colour. */
    juce::Colour knobColour;

private:
    /** This look-and-feel's own setting, black when it has none (never a component's colour). */
    juce::Colour ownColour (int colourId) const;

    void drawBypassPill (juce::Graphics&, juce::ToggleButton&, bool highlighted);
    void drawIndicator (juce::Graphics&, juce::ToggleButton&, bool highlighted);
    void drawCheckbox (juce::Graphics&, juce::ToggleButton&, bool highlighted);

    JUCE_DECLARE_NON_COPYABLE (TarnwellLookAndFeel)
};
