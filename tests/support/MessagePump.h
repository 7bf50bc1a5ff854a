#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own message dispatch step (what runDispatchLoopUntil uses when modal loops are enabled,
// which the plug-in build leaves off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

/** Runs the message loop on this (the message) thread for a while: timers and async calls fire.
    It returns once the queue is empty too, so what was posted before the time ran out has run even
    when a loaded machine kept this thread waiting for most of that time. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    for (int leftOver = 0; leftOver < 1000; )
    {
        const auto dispatched = juce::detail::dispatchNextMessageOnSystemQueue (true);
        if (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (! dispatched)
                juce::Thread::sleep (1);
        }
        else if (! dispatched)
            break;
        else
            ++leftOver;
    }
}

/** Runs the message loop until the condition holds, for at most timeoutMs; whether it held. The one
    bounded wait of the window tests: each waits for what it checks, so a loaded machine only makes
    it slower. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}
