#pragma once

#include "style/OstrandTooltipWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvaneGUI
{
/** Keyboard focus for an editor that lives inside a host's window.

    Embedded as a child of the host's X11 window, our window loses the X input focus to the host's
    top-level on every click, because the window manager focuses the window it manages before the
    press reaches us. JUCE then takes the focus back for the press, but the focus-in event for that
    arrives only after the press has focused the clicked control, and JUCE's answer to it is to hand
    the keyboard focus back to whatever held it before the loss: keys then go to the previous
    control, and a value entry opened by the press never sees its typing. At the start of such a
    press this settles the window's focus as if it had never been lost, so the late focus-in finds
    nothing to hand back.

    A key that reaches our window while nothing of ours holds the focus (the host forwards it, or
    the X server sends it to the window under the pointer) goes to the control that held the focus
    before the host took it, as if that control had kept it; with no such control, Tab and
    Shift-Tab enter the face at its first or last control. While the host's window that holds ours
    has the input focus (back from another window or the host's menu) and the next key would reach
    us, that control is drawn as focused, its ring shown if the keyboard gave it the focus; the
    input focus itself stays with the host. Where keys can't come (a host that keeps them until a
    click in our window), no ring shows.
*/
class HostFocus final : private juce::ComponentListener,
                        private juce::KeyListener,
                        private juce::Timer
{
public:
    explicit HostFocus (juce::Component& editor);
    ~HostFocus() override;

    /** Run at the start of a press in the window: when the window has lost the keyboard focus and
        its peer still remembers a control to hand it back to, gives it back now and makes the peer
        forget it. Public for tests, which drive it without an X server. */
    void settleFocusForPress();

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void timerCallback() override;

    /** Notes a key (pressed or let go) that arrived at the window while nothing of ours held the focus. */
    void noteKeyFromHost();

    /** Whether the next key typed while the host's window holds the input focus reaches our window:
        the host has passed keys on to it before, or the pointer is in our window inside the focus
        window, where the X server sends the keys. */
    bool keysReachWindow() const;
    /** Whether the X server itself sends typed keys to our window now. */
    bool serverSendsKeysHere() const;

    /** Marks `c` (or nothing) as the control drawn as focused while the host has the input focus. */
    void showFocusWhileAway (juce::Component* c);

    /** The work of settleFocusForPress; returns the control that holds the focus again, or null. */
    juce::Component* settleFocus();

    void attachToTopLevel();
    void detachFromTopLevel();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel;
    /** Holds the focus for an instant so the peer remembers it rather than a stale control; it
        never wants the focus otherwise, so the peer never hands the focus back to it. */
    juce::Component focusSink;
    juce::Component::SafePointer<juce::Component> shownWhileAway;
    /** A key came that the X server would not have sent to our window itself. */
    bool hostPassesKeysOn = false;

    static constexpr int hostFocusPollMs = 100;

    JUCE_DECLARE_NON_COPYABLE (HostFocus)
};

/** The editor's tooltip window. In a host on Linux, JUCE counts the process as in the foreground
    only while our own window holds the X input focus, which an embedded window gets only after a
    click and loses whenever the host's own widgets or menus are used: tips would show only after a
    click on the face. Inside a host, the tips show on hover as in the host's own widgets.
    A host raising its own window over ours under a resting pointer leaves JUCE believing the
    pointer is still over the control; inside a host a tip goes as soon as the pointer isn't
    really over our window. */
class HostTooltipWindow : public OstrandTooltipWindow
{
public:
    using OstrandTooltipWindow::OstrandTooltipWindow;

protected:
    juce::String frameworkTipFor (juce::Component&) override;

    /** Whether the window is shown by a host rather than by this product's own app. */
    virtual bool insideHost() const;

    /** Whether the pointer is over our window where no other window covers it. */
    virtual bool pointerOverWindow() const;

private:
    JUCE_DECLARE_NON_COPYABLE (HostTooltipWindow)
};
} // namespace KorvaneGUI
