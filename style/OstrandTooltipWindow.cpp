/*
 * Routes tooltip lookups through an optional on/off switch before the framework's own lookup,
 * which sits behind a replaceable hook.
 */
#include "style/OstrandTooltipWindow.h"

OstrandTooltipWindow::OstrandTooltipWindow (juce::Component* parent, int delayMs)
    : juce::TooltipWindow (parent, delayMs)
{
}

OstrandTooltipWindow::~OstrandTooltipWindow() = default;

juce::String OstrandTooltipWindow::getTipFor (juce::Component& c)
{
    // An unset switch counts as on; an empty tip shows nothing.
    if (! shouldShowTips || shouldShowTips())
        return frameworkTipFor (c);

    return {};
}

juce::String OstrandTooltipWindow::frameworkTipFor (juce::Component& c)
{
    return juce::TooltipWindow::getTipFor (c);
}
