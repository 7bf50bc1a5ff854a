#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events and gestures for driving widgets through their own handlers, without a window. */
namespace SyntheticInput
{
inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

/** An event on `c` at `position` (local), for a press that happened at `downPosition`. */
inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = left,
                               juce::Point<float> downPosition = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downPosition, now, clicks, position != downPosition };
}

/** Presses at `from`, drags through each offset in turn (each with its own modifiers) and releases,
    delivering the events to `target` and then to `listener` (as a mouse listener gets them). */
struct DragStep
{
    juce::Point<float> offset;
    juce::ModifierKeys mods = left;
};

inline void drag (juce::Component& target, juce::Component* listener, juce::Point<float> from,
                  juce::ModifierKeys pressMods, std::initializer_list<DragStep> steps)
{
    const auto down = mouse (target, from, pressMods, from);
    target.mouseDown (down);
    if (listener != nullptr)
        listener->mouseDown (down);

    auto last = from;
    auto lastMods = pressMods;
    for (const auto& step : steps)
    {
        last = from + step.offset;
        lastMods = step.mods;
        target.mouseDrag (mouse (target, last, step.mods, from));
    }

    target.mouseUp (mouse (target, last, lastMods, from));
}
} // namespace SyntheticInput
