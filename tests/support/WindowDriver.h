#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Drives components the way a person would, headless or on a test display: synthetic mouse events,
    and the async menus and modal dialogs JUCE runs through its modal component manager. */
namespace WindowDriver
{
/** A left-button event at a position in the component's own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, position, now, 1, false };
}

inline juce::Component* modalComponent()
{
    return juce::Component::getCurrentlyModalComponent();
}

/** Puts `c` on the desktop as a window of its own where it stands, as a host shows the editor, and
    makes this process the active one, as after a click into the window (menus require it). */
inline void showAsWindow (juce::Component& c)
{
    c.addToDesktop (0);
    c.setVisible (true);
    c.toFront (true);
    pumpMessages (80);
}

/** A key pressed in a window, routed as the window system delivers it: to the focused component,
    then its parents; a Tab nobody uses moves the keyboard focus. Async clicks it triggers have run
    when this returns. */
inline void pressKey (juce::Component& window, int keyCode, juce::ModifierKeys mods = {})
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress (keyCode, mods, 0));
    pumpMessages (10);
}

/** The pointer moved to, or a left click at, a point of the window (its own coordinates), delivered
    through the window's peer as the window system delivers it: hover, focus and click handling
    all run as for a person's mouse. */
inline void moveMouse (juce::Component& window, juce::Point<int> point)
{
    if (auto* peer = window.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    pumpMessages (5);
}

inline void click (juce::Component& window, juce::Point<int> point)
{
    moveMouse (window, point);
    if (auto* peer = window.getPeer())
    {
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }
    }
    pumpMessages (10);
}

/** Runs the message loop until an alert window is modal; nullptr if none comes in time. */
inline juce::AlertWindow* waitForDialog()
{
    pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (modalComponent()) != nullptr; });
    return dynamic_cast<juce::AlertWindow*> (modalComponent());
}

/** Runs the message loop until nothing is modal and the completions have run. */
inline bool waitUntilNothingModal()
{
    pumpMessages (5);
    if (! pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }))
        return false;
    pumpMessages (10); // the completions, posted as the last one closed
    return true;
}
} // namespace WindowDriver
