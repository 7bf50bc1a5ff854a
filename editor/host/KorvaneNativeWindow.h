#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What JUCE leaves out of its window handling on some platforms. Every function is a no-op (and
    says so in its result) where the platform has nothing to do. */
namespace KorvaneGUI
{
/** Asks the window manager to keep `dialog`'s window above the top-level window that holds `owner`,
    and to raise and lower them together (WM_TRANSIENT_FOR on X11). `owner` may sit in a window that
    a host embeds in its own: the hint names the host's top-level window then. Call it once both
    are on the desktop, best before the dialog is first shown. Returns true when the hint was set. */
bool keepAboveOwnerWindow (juce::Component& dialog, const juce::Component& owner);

/** The native top-level window that holds `c`'s window (the window manager's client window when
    there is one, not its frame), or 0. X11 only. */
juce::uint64 getTopLevelWindowOf (const juce::Component& c);

/** Whether the X input focus is in the top-level window that holds `c`'s window (see
    getTopLevelWindowOf), on that window or one of its children, but not in `c`'s own window.
    False where the platform can't say (not X11). */
bool isInputFocusElsewhereInTopLevelOf (const juce::Component& c);

/** Whether the X input focus is on a window that holds `c`'s window: one of its ancestors, up to
    the top-level window that holds it. The X server then sends the keys typed to the window under
    the pointer when that lies inside the focus window. False where the platform can't say. */
bool isInputFocusOnWindowHolding (const juce::Component& c);

/** The window `dialog`'s window is transient for, or 0. X11 only. */
juce::uint64 getTransientOwnerOf (const juce::Component& dialog);

/** Whether the pointer is over the part of `c`'s window that is visible, with no other window
    covering it there. JUCE can't tell: a window raised over ours while the pointer rests still
    reaches us as a move at the same place. True where the platform can't say (not X11). */
bool isPointerOverWindowOf (const juce::Component& c);
} // namespace KorvaneGUI
