#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

namespace juce
{
class ComponentPeer;
}

namespace KorvaneGUI
{
/** What a window manager is told about a top-level window's size, in physical pixels: its limits,
    the part of it that decorations take (`base`), and the range of ratios the rest may have.
*/
struct WindowSizeHints
{
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int baseWidth = 0, baseHeight = 0;
    int minAspectX = 0, minAspectY = 0, maxAspectX = 0, maxAspectY = 0;

    bool operator== (const WindowSizeHints& other) const
    {
        return minWidth == other.minWidth && minHeight == other.minHeight && maxWidth == other.maxWidth
            && maxHeight == other.maxHeight && baseWidth == other.baseWidth && baseHeight == other.baseHeight
            && minAspectX == other.minAspectX && minAspectY == other.minAspectY
            && maxAspectX == other.maxAspectX && maxAspectY == other.maxAspectY;
    }
};

/** Keeps the size hints (WM_NORMAL_HINTS) of one top-level X window at the values given.

    The framework sets that property itself on every move and resize of its windows, with no
    limits or ratio in it. So this watches the property on a connection of its own to the display
    and, whenever another write has dropped the hints, writes them back through the framework's
    connection, in order with the framework's own requests.
    Does nothing where there is no X display. Message thread only.
*/
class X11SizeHints
{
public:
    /** `nativeWindow`: the window's ComponentPeer::getNativeHandle(). */
    explicit X11SizeHints (void* nativeWindow);
    ~X11SizeHints();

    void set (const WindowSizeHints&);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

/** Whether a window manager runs on the display, as one tells by the root window's supporting
    window (EWMH); false where there is no X display. */
bool windowManagerRuns();

/** The size the X server holds for a top-level window, in physical pixels; nothing where there is
    no X display. */
std::optional<juce::Point<int>> serverWindowSize (juce::ComponentPeer&);

/** Sends a top-level window's size and position to the X server again where the server holds
    another size than the framework's window. The framework doesn't send a size it sets while it
    handles the server's notice of a resize: when the window manager has chosen a size the editor
    can't fill, the editor's answer stays in the framework and the window keeps the manager's size.
    `serverSize` is what serverWindowSize() read for it. Returns whether it sent anything. Does
    nothing where there is no X display.
*/
bool resendWindowSize (juce::ComponentPeer&, std::optional<juce::Point<int>> serverSize);
} // namespace KorvaneGUI
