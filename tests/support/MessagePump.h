#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own message dispatch step (what runDispatchLoopUntil uses when modal loops are enabled,
// which the plug-in build leaves off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

/** Runs the message loop on this (the message) thread for a while: timers and async calls fire. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}
