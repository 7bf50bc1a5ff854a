#pragma once

#include "style/OstrandTooltipWindow.h"

/** Answers as the framework would in a foreground process; headless, the framework never offers a tip. */
struct ForegroundTooltipWindow : OstrandTooltipWindow
{
    using OstrandTooltipWindow::OstrandTooltipWindow;

    juce::String frameworkTipFor (juce::Component& c) override
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
            return client->getTooltip();
        return {};
    }
};
