#pragma once

namespace KorvaneGUI
{
/** The period of every editor timer (the window's and its widgets'): about 30 updates a second,
    smooth enough for meters and fades without keeping the message thread busy. Name it in full:
    inside a juce::Timer the bare name finds the Timer's own private member. */
inline constexpr int timerPeriodMs = 33;
} // namespace KorvaneGUI
