#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The framework's tooltip window with a switch: while `shouldShowTips` is set and returns false,
    no tooltip is shown anywhere it covers.
*/
class OstrandTooltipWindow : public juce::TooltipWindow
{
public:
    /** Parent component and delay before a tip appears, as for juce::TooltipWindow. */
    OstrandTooltipWindow (juce::Component* parent, int delayMs);
    ~OstrandTooltipWindow() override;

    std::function<bool()> shouldShowTips;

    juce::String getTipFor (juce::Component&) override;

protected:
    /** The framework's own answer. Tests replace it: a headless process never counts as the
        foreground application, so the framework would never offer a tip there.
    */
    virtual juce::String frameworkTipFor (juce::Component&);

private:
    JUCE_DECLARE_NON_COPYABLE (OstrandTooltipWindow)
};
