#pragma once

#include "support/MessagePump.h"

#include <juce_core/juce_core.h>

/** A window manager and real input on the test's private display, as a desktop has them: openbox
    maps, stacks and focuses the windows, xdotool types through the X server. */
namespace WindowManager
{
using ::pumpUntil;

/** Runs a command to its end while the message loop runs (the windows it talks to must answer). */
inline bool run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command, output != nullptr ? juce::ChildProcess::wantStdOut : 0))
        return false;

    juce::MemoryOutputStream text;
    const auto finished = pumpUntil ([&]
    {
        if (output != nullptr)
        {
            char buffer[512];
            while (const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer)))
                text.write (buffer, (size_t) n);
        }
        return ! process.isRunning();
    });

    if (output != nullptr)
        *output = text.toString();
    return finished && process.getExitCode() == 0;
}

/** Types text and then presses keys (such as "Return") into whichever window has the X input focus. */
inline bool type (const juce::String& text, const juce::StringArray& keys = {})
{
    auto ok = text.isEmpty() || run ({ "xdotool", "type", "--delay", "15", text });

    if (! keys.isEmpty())
    {
        juce::StringArray command { "xdotool", "key", "--delay", "15" };
        command.addArray (keys);
        ok = run (command) && ok;
    }

    return ok;
}

/** The managed windows from bottom to top, as openbox stacks them (_NET_CLIENT_LIST_STACKING). */
inline juce::Array<juce::uint64> stackingOrder()
{
    juce::String text;
    juce::Array<juce::uint64> windows;
    if (run ({ "xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING" }, &text))
        for (auto token : juce::StringArray::fromTokens (text.fromFirstOccurrenceOf ("#", false, false), ", \n", {}))
            if (token.trim().startsWith ("0x"))
                windows.add ((juce::uint64) token.trim().substring (2).getHexValue64());
    return windows;
}

/** openbox on the test's display for as long as this lives; its files go below the test's home. */
class ScopedOpenbox
{
public:
    ScopedOpenbox()
    {
        const auto ready = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("openbox-ready");
        ready.deleteFile();

        started = process.start (juce::StringArray { "openbox", "--sm-disable", "--startup", "touch " + ready.getFullPathName().quoted() }, 0)
                  && pumpUntil ([&] { return ready.existsAsFile(); }, 15000);
    }

    ~ScopedOpenbox()
    {
        // Its windows go back to the root window as they were.
        process.kill();
        process.waitForProcessToFinish (5000);
    }

    bool isRunning() const { return started; }

private:
    juce::ChildProcess process;
    bool started = false;
};
} // namespace WindowManager
