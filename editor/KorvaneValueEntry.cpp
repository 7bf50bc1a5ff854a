/*
 * Helpers used by the value-entry widgets. One builds the styled text field. One decides whether a
 * mouse press or a key opens that field or steps the value. One keeps a focus-ring flag in step
 * with how the focus arrived. None of them holds state: the caller owns the field and the two
 * flags that updateFocusRing reads and writes.
 */
#include "editor/KorvaneValueEntry.h"

#include "style/OstrandKitButtons.h"
#include "style/TarnwellPalette.h"

namespace KorvaneGUI
{
std::unique_ptr<juce::TextEditor> makeValueEntryField (const juce::Font& font, const juce::String& title, const juce::String& text)
{
    // A zero password character leaves the typed text visible.
    auto field = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    field->setFont (font);
    field->setJustification (juce::Justification::centred);
    field->setBorder ({ 1, 1, 1, 1 });
    field->setColour (juce::TextEditor::backgroundColourId, TarnwellPalette::backgroundPanel);
    field->setColour (juce::TextEditor::outlineColourId, TarnwellPalette::accent);
    field->setColour (juce::TextEditor::focusedOutlineColourId, TarnwellPalette::accent);
    field->setColour (juce::TextEditor::textColourId, TarnwellPalette::textPrimary);
    field->setColour (juce::TextEditor::highlightColourId, TarnwellPalette::accent.withAlpha ((juce::uint8) 0x59));
    field->setTitle (title);
    // dontSendNotification keeps the starting text from firing the field's change callbacks.
    field->setText (text, juce::dontSendNotification);
    field->setSelectAllWhenFocused (true);
    return field;
}

bool opensValueEntry (const juce::ModifierKeys& mods)
{
    return mods.isCtrlDown() || mods.isRightButtonDown();
}

void focusValueEntry (juce::TextEditor& field)
{
    if (field.isShowing())
        field.grabKeyboardFocus();
    // The text is selected even when the field is off screen, so it is ready to be typed over once
    // the field shows.
    field.selectAll();
}

bool updateFocusRing (const juce::Component& target, bool& focusByMouse, bool& showFocusRing)
{
    bool wanted = false;

    if (OstrandGUI::holdsFocusForRing (target))
        wanted = ! focusByMouse;
    else if (! OstrandGUI::keepsFocusWhileWindowIsAway (target))
        focusByMouse = false;

    if (wanted == showFocusRing)
        return false;

    showFocusRing = wanted;
    return true;
}

ValueKey classifyValueKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Modified keys are rejected first, so Ctrl plus an arrow never steps the value.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return ValueKey::unused;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
        return ValueKey::openEntry;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return ValueKey::stepUp;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return ValueKey::stepDown;
    return ValueKey::unused;
}
} // namespace KorvaneGUI
