#include "editor/host/KorvaneHostFocus.h"

#include "editor/host/KorvaneNativeWindow.h"
#include "style/OstrandKitButtons.h"

namespace KorvaneGUI
{
namespace
{
bool holdsOrContains (const juce::Component& c, const juce::Component* other)
{
    return other != nullptr && (other == &c || c.isParentOf (other));
}
} // namespace

HostFocus::HostFocus (juce::Component& editorIn)
    : editor (editorIn)
{
    focusSink.setInterceptsMouseClicks (false, false);
    focusSink.setMouseClickGrabsKeyboardFocus (false);
    focusSink.setAccessible (false);
    editor.addAndMakeVisible (focusSink);

    editor.addComponentListener (this);
    attachToTopLevel();

   #if JUCE_LINUX || JUCE_BSD
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        startTimer (hostFocusPollMs);
   #endif
}

HostFocus::~HostFocus()
{
    stopTimer();
    showFocusWhileAway (nullptr);
    detachFromTopLevel();
    editor.removeComponentListener (this);
    editor.removeChildComponent (&focusSink);
}

void HostFocus::attachToTopLevel()
{
    auto* top = editor.getTopLevelComponent();
    if (top == topLevel.getComponent())
        return;

    detachFromTopLevel();
    topLevel = top;

    // The editor itself is already listened to, for its parent changes.
    if (top != &editor)
        top->addComponentListener (this);
    top->addKeyListener (this);
}

void HostFocus::detachFromTopLevel()
{
    if (auto* top = topLevel.getComponent())
    {
        if (top != &editor)
            top->removeComponentListener (this);
        top->removeKeyListener (this);
    }

    topLevel = nullptr;
}

void HostFocus::componentParentHierarchyChanged (juce::Component& c)
{
    if (&c == &editor)
        attachToTopLevel();
}

void HostFocus::componentBeingDeleted (juce::Component& c)
{
    if (&c == topLevel.getComponent())
        detachFromTopLevel();
}

void HostFocus::componentBroughtToFront (juce::Component& c)
{
    // The peer comes to the front, and takes the X input focus, as the first step of every press.
    if (&c == topLevel.getComponent() && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        settleFocusForPress();
}

void HostFocus::settleFocusForPress()
{
    settleFocus();
}

juce::Component* HostFocus::settleFocus()
{
    auto* top = topLevel.getComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr || top->isCurrentlyBlockedByAnotherModalComponent())
        return nullptr;

    if (holdsOrContains (*top, juce::Component::getCurrentlyFocusedComponent()))
        return nullptr;

    // What the peer will hand the focus back to when the X server's focus-in arrives.
    const juce::Component::SafePointer<juce::Component> remembered (peer->getLastFocusedSubcomponent());
    if (remembered == nullptr || ! editor.isParentOf (remembered.getComponent()))
        return nullptr;

    // A focus loss makes the peer remember the component focused at that moment: the sink, which
    // it then never hands the focus back to, since the sink stops wanting it.
    focusSink.setWantsKeyboardFocus (true);
    focusSink.grabKeyboardFocus();
    const auto held = focusSink.hasKeyboardFocus (false);
    if (held)
        peer->handleFocusLoss();
    focusSink.setWantsKeyboardFocus (false);

    // The press starts from the focus the window had before the loss: a press on a control moves
    // it on from there, a press on the bare face keeps it.
    if (held && remembered != nullptr && remembered->isShowing())
        remembered->grabKeyboardFocus();

    return remembered != nullptr && remembered->hasKeyboardFocus (false) ? remembered.getComponent() : nullptr;
}

void HostFocus::timerCallback()
{
    // No X event tells our window that the host's window got the input focus back: asked here.
    juce::Component* target = nullptr;
    auto* top = topLevel.getComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;

    if (peer != nullptr && juce::Component::getCurrentlyFocusedComponent() == nullptr
        && ! top->isCurrentlyBlockedByAnotherModalComponent())
    {
        auto* remembered = peer->getLastFocusedSubcomponent();
        if (editor.isParentOf (remembered) && remembered != &focusSink && isInputFocusElsewhereInTopLevelOf (editor)
            && keysReachWindow())
            target = remembered;
    }

    showFocusWhileAway (target);
}

bool HostFocus::serverSendsKeysHere() const
{
    // The X server sends keys to the window under the pointer inside the focus window.
    return isInputFocusOnWindowHolding (editor) && isPointerOverWindowOf (editor);
}

bool HostFocus::keysReachWindow() const
{
    // A ring where no key can come would tell a lie: some hosts keep the keys until a click in us.
    return hostPassesKeysOn || serverSendsKeysHere();
}

void HostFocus::noteKeyFromHost()
{
    // A key the X server would not have sent us itself came from the host. Seen once, for good: a
    // host that passes keys on does so for as long as it shows us.
    if (! hostPassesKeysOn && isInputFocusElsewhereInTopLevelOf (editor) && ! serverSendsKeysHere())
        hostPassesKeysOn = true;
}

bool HostFocus::keyStateChanged (bool, juce::Component*)
{
    // Also a key let go: the one that closed a host's menu comes before any other key.
    if (! holdsOrContains (editor, juce::Component::getCurrentlyFocusedComponent()))
        noteKeyFromHost();

    return false;
}

void HostFocus::showFocusWhileAway (juce::Component* c)
{
    if (c == shownWhileAway.getComponent())
        return;

    if (auto* previous = shownWhileAway.getComponent())
        OstrandGUI::setFocusShownWhileWindowIsAway (*previous, false);

    shownWhileAway = c;

    if (c != nullptr)
        OstrandGUI::setFocusShownWhileWindowIsAway (*c, true);
}

bool HostFocus::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Reached only by keys that no component of the window took: with nothing of ours focused,
    // these arrive at the window itself, as a host forwards them.
    if (holdsOrContains (editor, juce::Component::getCurrentlyFocusedComponent())
        || ! editor.isShowing() || editor.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    noteKeyFromHost();

    // After the host held the focus (its menu, a window of its own), the key acts on the control
    // that had it, the one drawn as focused: Tab goes on from it, an arrow steps it. The focus is
    // settled first; focusing another control from here would not be enough: when the input focus
    // comes back, the peer hands it to the control it remembers, which leaves a Tab undone and the
    // other control's focus ring on without the focus.
    if (auto* remembered = settleFocus())
    {
        // Delivered again as the window delivers it: to the control, then its parents.
        if (auto* peer = remembered->getPeer())
            peer->handleKeyPress (key);

        return true;
    }

    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::tabKey || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto traverser = editor.createKeyboardFocusTraverser();
    if (traverser == nullptr)
        return false;

    const auto order = traverser->getAllComponents (&editor);
    if (order.empty())
        return false;

    (mods.isShiftDown() ? order.back() : order.front())->grabKeyboardFocus();
    return true;
}

//==============================================================================
juce::String HostTooltipWindow::frameworkTipFor (juce::Component& c)
{
    if (! insideHost())
        return OstrandTooltipWindow::frameworkTipFor (c);

    // An empty tip makes the framework hide the one showing.
    if (! pointerOverWindow())
        return {};

    if (juce::Process::isForegroundProcess())
        return OstrandTooltipWindow::frameworkTipFor (c);

    // The framework's rule, less its foreground test.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || c.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();

    return {};
}

bool HostTooltipWindow::pointerOverWindow() const
{
    return isPointerOverWindowOf (*this);
}

bool HostTooltipWindow::insideHost() const
{
   #if JUCE_LINUX || JUCE_BSD
    return ! juce::JUCEApplicationBase::isStandaloneApp();
   #else
    return false;
   #endif
}
} // namespace KorvaneGUI
