#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse input for headless tests: events delivered straight to a component's handlers. */
namespace SyntheticMouse
{
/** A left-button event at a position in the component's own coordinates. */
inline juce::MouseEvent at (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1, false };
}

/** Clicks whatever child of `root` lies under the point (in root's coordinates), as a real click
    would hit it; returns that component.
*/
inline juce::Component* clickAt (juce::Component& root, juce::Point<int> point)
{
    auto* target = root.getComponentAt (point);

    if (target != nullptr)
    {
        const auto e = at (*target, target->getLocalPoint (&root, point).toFloat());
        target->mouseDown (e);
        target->mouseUp (e.withNewPosition (e.position));
    }

    return target;
}
} // namespace SyntheticMouse
