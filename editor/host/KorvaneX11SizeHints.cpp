// The framework's own X11 connection is declared only with this.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/host/KorvaneX11SizeHints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>

 #include <cstdlib>
 #include <cstring>
#endif

namespace KorvaneGUI
{
#if JUCE_LINUX || JUCE_BSD
struct X11SizeHints::Connection
{
    static constexpr long ownFlags = PMinSize | PMaxSize | PBaseSize | PAspect;

    Connection (Display* d, Window w) : display (d), window (w)
    {
        // Another client's events on the same window: only property changes are asked for.
        XSelectInput (display, window, PropertyChangeMask);
        XFlush (display);
        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { drain(); });
    }

    ~Connection()
    {
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XCloseDisplay (display);
    }

    void set (const WindowSizeHints& hints)
    {
        // Dropped hints are written back as the property changes, not here.
        if (hasWanted && hints == wanted)
            return;

        wanted = hints;
        hasWanted = true;
        writeIfDropped();
        drain();
    }

    /** Reads every queued event; a round trip may have queued some without waking the loop. */
    void drain()
    {
        for (;;)
        {
            bool hintsChanged = false;

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                hintsChanged = hintsChanged || (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NORMAL_HINTS);
            }

            if (! hintsChanged || ! hasWanted)
                return;

            writeIfDropped();
        }
    }

    /** Merges the wanted hints into the window's property unless it holds them already, keeping
        what the framework put there (the position and size it asked for).

        Read and written through the framework's own connection: the X server then takes the hints
        after every size request the framework has made so far. Sent on a connection of their own,
        they could overtake a request still waiting in the framework's buffer, and the window
        manager would fit the window's old size to hints meant for the new one. */
    void writeIfDropped()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* shared = windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
        if (shared == nullptr)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSizeHints current {};
        long supplied = 0;

        if (XGetWMNormalHints (shared, window, &current, &supplied) == 0)
            current.flags = 0;

        const WindowSizeHints held { (int) current.min_width, (int) current.min_height, (int) current.max_width, (int) current.max_height,
                                     (int) current.base_width, (int) current.base_height,
                                     (int) current.min_aspect.x, (int) current.min_aspect.y, (int) current.max_aspect.x, (int) current.max_aspect.y };
        const auto holds = (current.flags & ownFlags) == ownFlags && held == wanted;

        if (holds)
            return;

        current.flags |= ownFlags;
        current.min_width = wanted.minWidth;
        current.min_height = wanted.minHeight;
        current.max_width = wanted.maxWidth;
        current.max_height = wanted.maxHeight;
        current.base_width = wanted.baseWidth;
        current.base_height = wanted.baseHeight;
        current.min_aspect.x = wanted.minAspectX;
        current.min_aspect.y = wanted.minAspectY;
        current.max_aspect.x = wanted.maxAspectX;
        current.max_aspect.y = wanted.maxAspectY;
        XSetWMNormalHints (shared, window, &current);
        XFlush (shared);
    }

    Display* const display;
    const Window window;
    WindowSizeHints wanted;
    bool hasWanted = false;
};

X11SizeHints::X11SizeHints (void* nativeWindow)
{
    if (nativeWindow == nullptr)
        return;

    // The display the framework opened: DISPLAY, or the first local one.
    const auto* name = std::getenv ("DISPLAY");

    if (auto* display = XOpenDisplay (name != nullptr && *name != 0 ? name : ":0.0"))
        connection = std::make_unique<Connection> (display, (Window) reinterpret_cast<juce::pointer_sized_uint> (nativeWindow));
}

void X11SizeHints::set (const WindowSizeHints& hints)
{
    if (connection != nullptr)
        connection->set (hints);
}

static ::Window nativeWindowOf (juce::ComponentPeer& peer)
{
    return (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
}

bool windowManagerRuns()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;

    const auto supportingWindowOf = [display, check] (::Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window named = 0;

        if (XGetWindowProperty (display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
            && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        {
            unsigned long value = 0;
            std::memcpy (&value, data, sizeof (value));
            named = (::Window) value;
        }

        if (data != nullptr)
            XFree (data);

        return named;
    };

    // A window manager that has quit may leave the root's property behind; its own window names
    // itself while it runs.
    const auto supporting = supportingWindowOf (DefaultRootWindow (display));
    return supporting != 0 && supportingWindowOf (supporting) == supporting;
}

std::optional<juce::Point<int>> serverWindowSize (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = nativeWindowOf (peer);

    if (windowSystem == nullptr || ! windowSystem->isX11Available() || window == 0)
        return {};

    const auto server = windowSystem->getWindowBounds (window, 0);
    return juce::Point<int> (server.getWidth(), server.getHeight());
}

bool resendWindowSize (juce::ComponentPeer& peer, std::optional<juce::Point<int>> server)
{
    const auto held = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds());

    if (! server || *server == juce::Point<int> (held.getWidth(), held.getHeight()))
        return false;

    juce::XWindowSystem::getInstance()->setBounds (nativeWindowOf (peer), held, peer.isFullScreen());
    return true;
}
#else
struct X11SizeHints::Connection
{
};

X11SizeHints::X11SizeHints (void*) {}

void X11SizeHints::set (const WindowSizeHints&) {}

bool windowManagerRuns()
{
    return false;
}

std::optional<juce::Point<int>> serverWindowSize (juce::ComponentPeer&)
{
    return {};
}

bool resendWindowSize (juce::ComponentPeer&, std::optional<juce::Point<int>>)
{
    return false;
}
#endif

X11SizeHints::~X11SizeHints() = default;
} // namespace KorvaneGUI
