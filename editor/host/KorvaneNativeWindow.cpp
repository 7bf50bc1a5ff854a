// JUCE's own X11 connection and its run-time loaded Xlib functions are declared only with this.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/host/KorvaneNativeWindow.h"

namespace KorvaneGUI
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* display()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
}

::Window windowOf (const juce::Component& c)
{
    if (auto* peer = c.getPeer())
        return (::Window) peer->getNativeHandle();
    return 0;
}

/** The window's parent, or 0 at the top (the root's child) or when the window has gone. */
::Window parentOf (::Display* d, ::Window w)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    auto* x11 = juce::X11Symbols::getInstance();

    if (x11->xQueryTree (d, w, &root, &parent, &children, &numChildren) == 0)
        return 0;

    if (children != nullptr)
        x11->xFree (children);

    return parent == root ? 0 : parent;
}

::Window inputFocus (::Display* d)
{
    ::Window w = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (d, &w, &revert);
    return w;
}

bool hasProperty (::Display* d, ::Window w, Atom property)
{
    if (property == None)
        return false;

    const juce::XWindowSystemUtilities::GetXProperty prop (d, w, property, 0, 1, false, AnyPropertyType);
    return prop.success && prop.actualType != None;
}
} // namespace

juce::uint64 getTopLevelWindowOf (const juce::Component& c)
{
    auto* d = display();
    auto w = windowOf (c);

    if (d == nullptr || w == 0)
        return 0;

    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (d, "WM_STATE");

    // An embedded editor's window is a child of the host's window. The window manager marks the
    // client windows it manages with WM_STATE and wraps them in frames, which the hint must not name;
    // without a window manager the outermost window below the root is the top level.
    for (;;)
    {
        if (hasProperty (d, w, wmState))
            return (juce::uint64) w;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (x11->xQueryTree (d, w, &root, &parent, &children, &numChildren) == 0)
            return 0;

        if (children != nullptr)
            x11->xFree (children);

        if (parent == 0 || parent == root)
            return (juce::uint64) w;

        w = parent;
    }
}

bool isInputFocusElsewhereInTopLevelOf (const juce::Component& c)
{
    auto* d = display();
    const auto own = windowOf (c);
    const auto top = (::Window) getTopLevelWindowOf (c);

    if (d == nullptr || own == 0 || top == 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto w = inputFocus (d);

    // Up from the focused window to the root; bounded, in case a window vanishes while this walks.
    for (int depth = 0; depth < 64 && w != None && w != PointerRoot; ++depth)
    {
        if (w == own)
            return false;

        if (w == top)
            return true;

        w = parentOf (d, w);
    }

    return false;
}

bool isInputFocusOnWindowHolding (const juce::Component& c)
{
    auto* d = display();
    const auto own = windowOf (c);
    const auto top = (::Window) getTopLevelWindowOf (c);

    if (d == nullptr || own == 0 || top == 0 || top == own)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto focus = inputFocus (d);

    if (focus == None || focus == PointerRoot)
        return false;

    // Up from our window to the top level; bounded, in case a window vanishes while this walks.
    auto w = own;
    for (int depth = 0; depth < 64 && w != 0 && w != top; ++depth)
    {
        w = parentOf (d, w);

        if (w != 0 && w == focus)
            return true;
    }

    return false;
}

bool keepAboveOwnerWindow (juce::Component& dialog, const juce::Component& owner)
{
    auto* d = display();
    const auto dialogWindow = windowOf (dialog);
    const auto ownerWindow = (::Window) getTopLevelWindowOf (owner);

    if (d == nullptr || dialogWindow == 0 || ownerWindow == 0 || ownerWindow == dialogWindow)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xChangeProperty (d, dialogWindow, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*> (&ownerWindow), 1);
    x11->xFlush (d);
    return true;
}

juce::uint64 getTransientOwnerOf (const juce::Component& dialog)
{
    auto* d = display();
    const auto w = windowOf (dialog);

    if (d == nullptr || w == 0)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const juce::XWindowSystemUtilities::GetXProperty prop (d, w, XA_WM_TRANSIENT_FOR, 0, 1, false, XA_WINDOW);

    if (! prop.success || prop.actualType != XA_WINDOW || prop.numItems != 1 || prop.data == nullptr)
        return 0;

    ::Window owner = 0;
    std::memcpy (&owner, prop.data, sizeof (owner));
    return (juce::uint64) owner;
}

bool isPointerOverWindowOf (const juce::Component& c)
{
    auto* d = display();
    const auto target = windowOf (c);

    if (d == nullptr || target == 0)
        return true;

    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Down from the root through the window under the pointer at each level: the window the X server
    // shows there, whoever's it is. Bounded, in case a window vanishes while this walks.
    ::Window w = x11->xDefaultRootWindow (d);
    for (int depth = 0; depth < 64 && w != 0; ++depth)
    {
        if (w == target)
            return true;

        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;

        if (x11->xQueryPointer (d, w, &root, &child, &rootX, &rootY, &x, &y, &mask) == 0)
            return false;

        w = child;
    }

    return false;
}
#else
bool isPointerOverWindowOf (const juce::Component&) { return true; }
bool isInputFocusElsewhereInTopLevelOf (const juce::Component&) { return false; }
bool isInputFocusOnWindowHolding (const juce::Component&) { return false; }
bool keepAboveOwnerWindow (juce::Component&, const juce::Component&) { return false; }
juce::uint64 getTopLevelWindowOf (const juce::Component&) { return 0; }
juce::uint64 getTransientOwnerOf (const juce::Component&) { return 0; }
#endif
} // namespace KorvaneGUI
