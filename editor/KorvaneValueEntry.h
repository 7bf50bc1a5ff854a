#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Pieces shared by the widgets that take an exact typed value and draw a keyboard-focus ring. */
namespace KorvaneGUI
{
/** The small text field for an exact value: centred text in the given font, a 1-pixel accent
    outline on the panel colour, all of its text selected when it gains focus. */
std::unique_ptr<juce::TextEditor> makeValueEntryField (const juce::Font& font, const juce::String& title, const juce::String& text);

/** A press that opens the value entry rather than working the control: Ctrl or the right button. */
bool opensValueEntry (const juce::ModifierKeys& mods);

/** Gives a value entry that has just been placed the keyboard focus, when it is on screen (asking
    off screen is a fault JUCE flags), and selects its whole text for typing over. */
void focusValueEntry (juce::TextEditor& field);

/** The focus-ring rule for `target`: on while it holds keyboard focus that a mouse press did not
    give it. Losing focus forgets the mouse press, unless only the window lost the input focus.
    Returns true when `showFocusRing` changed.
*/
bool updateFocusRing (const juce::Component& target, bool& focusByMouse, bool& showFocusRing);

/** What a key does to a control with a value entry: Return opens the entry, the up and right
    arrows step up, down and left step down. Keys held with Ctrl, Alt or Command, and all others,
    are left to the parents and the host. */
enum class ValueKey
{
    unused,
    openEntry,
    stepUp,
    stepDown
};

ValueKey classifyValueKey (const juce::KeyPress& key);

/** Return applies the typed text and gives the keyboard focus back to the control; Escape only
    gives the focus back; losing the focus applies the text on a later turn of the message loop,
    and only if the control still exists then. */
template <typename Control>
void wireValueEntry (juce::TextEditor& field, Control& control)
{
    field.onReturnKey = [&control] { control.closeValueEditor (true, true); };
    field.onEscapeKey = [&control] { control.closeValueEditor (false, true); };
    field.onFocusLost = [safeControl = juce::Component::SafePointer<Control> (&control)]
    {
        juce::MessageManager::callAsync ([safeControl]
        {
            if (auto* c = safeControl.getComponent())
                c->closeValueEditor (true, false);
        });
    };
}
} // namespace KorvaneGUI
