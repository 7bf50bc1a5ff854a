#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace KorvaneGUI
{
/** The one way the editor opens a web page or a mail: the About links and the update badge.

    On Linux the framework hands the address to a shell inside double quotes, where quotes, `$()`,
    backticks and backslashes are still interpreted. So only https:// and mailto: addresses made of
    plain address characters are passed on. Every address the editor opens is a build constant or
    derived from one; nothing read from the update feed is ever opened.

    Message thread only.
*/
namespace LinkLauncher
{
    /** True for "https://" or "mailto:" followed by at least one character, every character an ASCII
        letter or digit or one of - . _ ~ : / ? # @ = & % + , (no quote, '$', backtick, backslash,
        blank or control character).
    */
    bool isSafeAddress (const juce::String& address);

    /** Passes a safe address to the launcher and returns true; refuses anything else. */
    bool open (const juce::String& address);

    /** What receives the addresses that `open` passes on. */
    using Function = std::function<void (const juce::String& address)>;

    /** Installs a launcher (tests record addresses instead of opening a browser) and returns the one
        it replaces; an empty function restores the system's default browser and mail client.
    */
    Function replace (Function);
} // namespace LinkLauncher
} // namespace KorvaneGUI
