#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace OstrandGUI
{
/** Accessibility for a custom button: the button role and one press action. Title, description
    and help come from the component as usual.
*/
class PressableAccessibility : public juce::AccessibilityHandler
{
public:
    PressableAccessibility (juce::Component& owner, std::function<void()> press);
    ~PressableAccessibility() override;
};

/** The shared part of the kit's header buttons, drawn without a look-and-feel: a press comes from
    a click released inside, Space or Return (whatever the modifiers) or the accessibility press
    action, and runs `onClick`. Focus ring state is kept here for `updateFocusRing`.
*/
class OstrandKitButton : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    ~OstrandKitButton() override;

    std::function<void()> onClick;
    juce::Colour idleColour;
    bool showFocusRing = false;
    bool focusByMouse = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    OstrandKitButton();

    /** Asked at the moment of each press (also for an accessibility handler made earlier): a refused
        press is ignored and its key is left to the parents.
    */
    virtual bool acceptsPress() const { return true; }

    /** Everything but the focus ring, which is drawn over it. */
    virtual void paintButton (juce::Graphics&) = 0;

private:
    /** False when the press was refused. */
    bool press();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrandKitButton)
};

/** A circular-arrow button: undo, or redo when `isRedo`.
    While disabled it ignores clicks, keys and accessibility presses, and leaves keys to its parents.
*/
class OstrandUndoRedoButton : public OstrandKitButton
{
public:
    OstrandUndoRedoButton();
    ~OstrandUndoRedoButton() override;

    bool isRedo = false;

private:
    bool acceptsPress() const override;
    void paintButton (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrandUndoRedoButton)
};

/** "A | B" with the live compare slot's letter highlighted.
    Unlike the undo/redo button it makes no enabled check of its own.
*/
class OstrandABCompareButton : public OstrandKitButton
{
public:
    OstrandABCompareButton();
    ~OstrandABCompareButton() override;

    bool slotAActive = true;

private:
    void paintButton (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrandABCompareButton)
};

/** Whether a focus loss is the window's own: it lost the input focus to another window or a
    menu, and gives the control the focus back when it gets it again. The control keeps how it got
    the focus across this: by keyboard (ring) or by a click (none).
*/
bool isWindowFocusLoss (juce::Component::FocusChangeType cause);

/** Whether `c` is the control its window gives the focus back to when the window gets the input
    focus again, with nothing holding it meanwhile. */
bool keepsFocusWhileWindowIsAway (const juce::Component& c);

/** Marks `c`, the control its window gives the focus back to, as the one to draw as focused while
    its window is away but the host's window that holds ours has the input focus: keys the host
    forwards go on from it. Set and cleared by the window's host glue; repaints `c`. */
void setFocusShownWhileWindowIsAway (juce::Component& c, bool shown);

/** Whether `c` counts as focused for its ring: it holds the keyboard focus, or it is marked (see
    setFocusShownWhileWindowIsAway) and its window is away. How it got the focus still decides. */
bool holdsFocusForRing (const juce::Component& c);

/** The focus-ring rule for a kit button, run by its owner (e.g. on a timer): a ring only for focus
    that came from the keyboard. Focus taken by a click shows none until focus has left once (the
    window losing the input focus doesn't count). Repaints the button when the ring changes.
*/
template <typename KitButton>
void updateFocusRing (KitButton& button, bool hasKeyboardFocus)
{
    bool show = false;

    if (hasKeyboardFocus)
        show = ! button.focusByMouse;
    else if (! keepsFocusWhileWindowIsAway (button))
        button.focusByMouse = false;

    if (show != button.showFocusRing)
    {
        button.showFocusRing = show;
        button.repaint();
    }
}

template <typename KitButton>
void updateFocusRing (KitButton& button)
{
    updateFocusRing (button, holdsFocusForRing (button));
}

/** Space or Return, whatever the modifiers: the keys that press a kit button or toggle. */
bool isActivationKey (const juce::KeyPress&);

/** The keyboard-focus ring state of a framework button that a look-and-feel or the button's owner
    draws. The ring is due while the button holds keyboard focus that no mouse press gave it; a
    press hides it until focus has left once.
*/
class KeyboardFocusRing
{
public:
    virtual ~KeyboardFocusRing();

    bool isFocusRingShown() const noexcept { return showFocusRing; }

    /** The ring due to `self` (this button) while its window is away: see holdsFocusForRing. */
    bool isFocusRingShownWhileWindowIsAway (const juce::Component& self) const;

protected:
    bool focusByMouse = false;
    bool showFocusRing = false;
};

/** True when `c` keeps a keyboard-focus ring and the ring is due now, its window away or not. */
bool isFocusRingShown (const juce::Component& c);

/** A framework button with the kit's keys and focus-ring rule: Space and Return click it, and it
    keeps the ring state that the kit's look-and-feels draw (see KeyboardFocusRing).
*/
template <typename ButtonType>
class FocusRingButton : public ButtonType,
                        public KeyboardFocusRing
{
public:
    using ButtonType::ButtonType;

    /** Takes keyboard focus on behalf of a mouse gesture elsewhere: no ring until focus has left. */
    void grabKeyboardFocusWithoutRing()
    {
        focusByMouse = true;
        setFocusRing (false);
        // Only a button on screen can hold the focus; off screen the flag alone is what counts.
        if (this->isShowing())
            this->grabKeyboardFocus();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (this->isEnabled() && isActivationKey (key))
        {
            this->triggerClick();
            return true;
        }

        return ButtonType::keyPressed (key);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Also when the button had its focus already: a click never leaves a ring behind.
        focusByMouse = true;
        setFocusRing (false);
        ButtonType::mouseDown (e);
    }

    void focusGained (juce::Component::FocusChangeType cause) override
    {
        if (cause == juce::Component::focusChangedByMouseClick)
            focusByMouse = true;

        setFocusRing (! focusByMouse);
        ButtonType::focusGained (cause);
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        if (! isWindowFocusLoss (cause))
            focusByMouse = false;
        setFocusRing (false);
        ButtonType::focusLost (cause);
    }

private:
    void setFocusRing (bool show)
    {
        if (show == showFocusRing)
            return;

        showFocusRing = show;
        this->repaint();
    }
};

using FocusRingToggleButton = FocusRingButton<juce::ToggleButton>;
using FocusRingTextButton = FocusRingButton<juce::TextButton>;

/** The keyboard-focus ring the kit's controls share: an outline of `bounds` inset by 0.6 with
    corners of 3, 1.2 thick, in `colour` at alpha 0x8c.
*/
void drawFocusRing (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour);
} // namespace OstrandGUI
