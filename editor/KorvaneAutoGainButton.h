#pragma once

#include "style/OstrandKitButtons.h"

#include <functional>

namespace KorvaneGUI
{
/** The Auto Gain toggle. Its tooltip is composed whenever the tooltip window asks, so it states the
    compensation the processor applies at that moment. Space and Return toggle it, and it keeps
    a focus ring for keyboard focus, like every toggle of the face.
*/
class AutoGainButton : public OstrandGUI::FocusRingToggleButton
{
public:
    explicit AutoGainButton (const juce::String& buttonText);
    ~AutoGainButton() override;

    /** The compensation being applied, in dB; none installed reads as 0. */
    std::function<float()> valueProvider;

    juce::String getTooltip() override;

    /** The tooltip for a state and a compensation in dB. */
    static juce::String tooltipFor (bool on, float compensationDb);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGainButton)
};
} // namespace KorvaneGUI
