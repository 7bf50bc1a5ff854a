#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Pieces shared by the widgets that take an exact typed value and draw a keyboard-focus ring. */
namespace KorvaneGUI
{
/** The small text field for an exact value: centred text in the given font, a 1-pixel accent
    outline on the panel colour, all of its text selected when it gains focus. */
std::unique_ptr<juce::TextEditor> makeValueEntryField (const juce::Font& font, const juce::String& title, const juce::String& text);

/** The focus-ring rule for `target`: on while it holds keyboard focus that a mouse press did not
    give it. Losing focus forgets the mouse press. Returns true when `showFocusRing` changed.
*/
bool updateFocusRing (const juce::Component& target, bool& focusByMouse, bool& showFocusRing);

/** Whether a key carries Ctrl, Alt or Command: such keys are left to the host and the parents. */
bool hasCommandModifier (const juce::KeyPress& key);

/** +1 for the up and right arrows, -1 for down and left, 0 for any other key. */
int arrowDirection (const juce::KeyPress& key);
} // namespace KorvaneGUI
