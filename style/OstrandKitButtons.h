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

/** The focus-ring rule for a kit button, run by its owner (e.g. on a timer): a ring only for focus
    that came from the keyboard. Focus taken by a click shows none until focus has left once.
    Repaints the button when the ring changes.
*/
template <typename KitButton>
void updateFocusRing (KitButton& button, bool hasKeyboardFocus)
{
    bool show = false;

    if (hasKeyboardFocus)
        show = ! button.focusByMouse;
    else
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
    updateFocusRing (button, button.hasKeyboardFocus (false));
}
} // namespace OstrandGUI
