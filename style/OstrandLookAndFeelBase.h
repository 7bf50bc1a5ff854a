#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The widget kit's base look-and-feel: kit palette and fonts, toggles in four styles chosen by
    the int component property `otToggleStyle`, a bare chevron for combo boxes and the kit knob.
*/
class OstrandLookAndFeelBase : public juce::LookAndFeel_V4
{
public:
    /** Toggle style key; values 1 segment, 2 pill, 3 indicator, anything else a checkbox. */
    inline static const juce::Identifier propToggleStyle { "otToggleStyle" };

    enum ToggleStyle
    {
        checkboxStyle = 0,
        segmentStyle = 1,
        pillStyle = 2,
        indicatorStyle = 3
    };

    OstrandLookAndFeelBase();
    ~OstrandLookAndFeelBase() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The kit's medium face at 24 with extra kerning 0.08, for brand titles. */
    static juce::Font getBrandTitleFont();

private:
    JUCE_DECLARE_NON_COPYABLE (OstrandLookAndFeelBase)
};
