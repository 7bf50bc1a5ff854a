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

/** A circular-arrow button drawn without a look-and-feel: undo, or redo when `isRedo`.
    While disabled it ignores clicks, keys and accessibility presses, and leaves keys to its parents.
*/
class OstrandUndoRedoButton : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    OstrandUndoRedoButton();
    ~OstrandUndoRedoButton() override;

    bool isRedo = false;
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

private:
    void press();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrandUndoRedoButton)
};

/** "A | B" with the live compare slot's letter highlighted; drawn without a look-and-feel.
    Unlike the undo/redo button it makes no enabled check of its own.
*/
class OstrandABCompareButton : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    OstrandABCompareButton();
    ~OstrandABCompareButton() override;

    bool slotAActive = true;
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

private:
    void press();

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
