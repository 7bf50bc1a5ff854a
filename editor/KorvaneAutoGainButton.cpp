/*
 * A level-matching toggle whose accessibility title and description are set once in the
 * constructor, while its tooltip is rebuilt on each request from the toggle state and the value
 * provider's current compensation.
 */
#include "editor/KorvaneAutoGainButton.h"

#include <cmath>

namespace KorvaneGUI
{
AutoGainButton::AutoGainButton (const juce::String& buttonText) : OstrandGUI::FocusRingToggleButton (buttonText)
{
    setTitle ("Auto Gain");
    setDescription ("Level matching. Compensates the level change the saturation makes, so settings can be "
                    "judged by tone rather than loudness. Output Trim is not affected.");
}

AutoGainButton::~AutoGainButton() = default;

juce::String AutoGainButton::getTooltip()
{
    // With no provider installed, the tooltip reports 0.0 dB.
    return tooltipFor (getToggleState(), valueProvider ? valueProvider() : 0.0f);
}

juce::String AutoGainButton::tooltipFor (bool on, float v)
{
    // Below half a tenth the one-decimal text would read "-0.0" or "+0.0"; NaN reads as none.
    const auto amount = ! (std::abs (v) >= 0.05f) ? juce::String ("0.0 dB")
                                                  : (v > 0.0f ? "+" : "") + juce::String (v, 1) + " dB";

    return juce::String ("Auto Gain -- ") + (on ? "on" : "off") + ". Compensating " + amount
         + " for the current saturation's net level change (Output Trim's own value is untouched). Click to toggle.";
}
} // namespace KorvaneGUI
