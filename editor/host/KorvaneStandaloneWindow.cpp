#include "editor/host/KorvaneStandaloneWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <utility>

namespace KorvaneGUI
{
WindowSizeHints makeWindowSizeHints (const juce::ComponentBoundsConstrainer& limits, juce::Point<int> decorations, double scale)
{
    const auto physical = [scale] (int size) { return juce::roundToInt (size * scale); };

    WindowSizeHints hints;
    hints.minWidth = physical (limits.getMinimumWidth() + decorations.x);
    hints.minHeight = physical (limits.getMinimumHeight() + decorations.y);
    hints.maxWidth = physical (limits.getMaximumWidth() + decorations.x);
    hints.maxHeight = physical (limits.getMaximumHeight() + decorations.y);
    hints.baseWidth = physical (decorations.x);
    hints.baseHeight = physical (decorations.y);

    if (const auto ratio = limits.getFixedAspectRatio(); ratio > 0.0)
    {
        // Width over height, the height half a pixel more and less: ratio = 2w / (2h -+ 1).
        const auto twiceHeight = 2 * juce::jmax (1, physical (limits.getMinimumHeight()));
        hints.minAspectX = hints.maxAspectX = juce::roundToInt (ratio * twiceHeight);
        hints.minAspectY = twiceHeight + 1;
        hints.maxAspectY = twiceHeight - 1;
    }

    return hints;
}

juce::Point<int> largestEditorSize (juce::Point<int> minimum, juce::Point<int> maximum, double aspectRatio,
                                    juce::Point<int> decorations, juce::BorderSize<int> frame,
                                    juce::Rectangle<int> workArea)
{
    const auto roomWidth = workArea.getWidth() - frame.getLeftAndRight() - decorations.x;
    const auto roomHeight = workArea.getHeight() - frame.getTopAndBottom() - decorations.y;

    if (aspectRatio <= 0.0)
        return { juce::jlimit (minimum.x, juce::jmax (minimum.x, maximum.x), roomWidth),
                 juce::jlimit (minimum.y, juce::jmax (minimum.y, maximum.y), roomHeight) };

    const auto width = juce::jmin (maximum.x, roomWidth, (int) std::floor (roomHeight * aspectRatio));

    if (width < minimum.x)
        return minimum;

    return { width, juce::jlimit (minimum.y, maximum.y, juce::roundToInt (width / aspectRatio)) };
}

juce::Button* leaveFocusToEditor (juce::Component& window, const juce::Component& editor)
{
    // A click on the app's own parts (the title bar, the notice, Options, the notice's Settings)
    // would take the focus from the face: the face's control would lose its ring, and Tab would
    // start again from the first control. The buttons stay out of the Tab order, which goes round
    // the face; F10 opens Options instead.
    juce::Button* options = nullptr;
    window.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : window.getChildren())
    {
        if (child == &editor)
            continue;

        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->setMouseClickGrabsKeyboardFocus (false);
            button->setWantsKeyboardFocus (false);

            // The title bar's own buttons are drawn shapes; Options is the one with a text.
            if (options == nullptr && window.getParentComponent() == nullptr && dynamic_cast<juce::TextButton*> (button) != nullptr)
                options = button;
        }
        else
            leaveFocusToEditor (*child, editor);
    }

    return options;
}

//==============================================================================
void FittingConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                      bool isStretchingBottom, bool isStretchingRight)
{
    const auto asked = bounds;
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    if (getFixedAspectRatio() <= 0.0 || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || (bounds.getWidth() <= asked.getWidth() && bounds.getHeight() <= asked.getHeight())
        || (fitsInside != nullptr && ! fitsInside()))
        return;

    const auto size = fitInside ({ asked.getWidth(), asked.getHeight() });
    bounds.setSize (size.x, size.y);
}

juce::Point<int> FittingConstrainer::fitInside (juce::Point<int> size) const
{
    const auto ratio = getFixedAspectRatio();
    const auto width = juce::jlimit (getMinimumWidth(), getMaximumWidth(), juce::jmin (size.x, (int) std::floor (size.y * ratio)));
    return { width, juce::jlimit (getMinimumHeight(), getMaximumHeight(), juce::roundToInt (width / ratio)) };
}

//==============================================================================
StandaloneWindow::StandaloneWindow (juce::AudioProcessorEditor& e)
    : editor (e),
      editorMinimum (e.getConstrainer() != nullptr ? juce::Point<int> (e.getConstrainer()->getMinimumWidth(), e.getConstrainer()->getMinimumHeight())
                                                   : juce::Point<int>()),
      editorMaximum (e.getConstrainer() != nullptr ? juce::Point<int> (e.getConstrainer()->getMaximumWidth(), e.getConstrainer()->getMaximumHeight())
                                                   : juce::Point<int>()),
      editorConstrainer (e.getConstrainer())
{
    if (editorConstrainer != nullptr)
    {
        fitting.setSizeLimits (editorMinimum.x, editorMinimum.y, editorMaximum.x, editorMaximum.y);
        fitting.setFixedAspectRatio (editorConstrainer->getFixedAspectRatio());
        // A window manager has already fitted its size to the window's hints, a pixel either way.
        fitting.fitsInside = [] { return ! windowManagerRuns(); };
        editor.setConstrainer (&fitting);
    }

    editor.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    follow();
}

StandaloneWindow::~StandaloneWindow()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeComponentListener (this);

    if (window != nullptr)
    {
        window->removeComponentListener (this);
        window->removeKeyListener (this);
    }

    if (editorConstrainer != nullptr)
        editor.setConstrainer (editorConstrainer);
}

void StandaloneWindow::componentParentHierarchyChanged (juce::Component&)
{
    // The editor moved into a window, or the window got a new native peer.
    follow();
}

void StandaloneWindow::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The bars or the screen under the window may have changed.
    if (&component == window.getComponent())
    {
        update();

        // Checked once a burst of resizes is over, not during a drag.
        if (wasResized)
        {
            holdWholeEditor();
            startTimer (settleMs);
        }
    }
}

void StandaloneWindow::holdWholeEditor()
{
    // Two sizes from outside in a row: the framework reads the server's size anew for each, and
    // the editor, which answered the first already, keeps its size for the second and so never has
    // the window fit round it again. A window too small for the face then cuts it off; it is given
    // the size round the face, which the server gets once the resizing settles. A window larger in
    // both ways (maximised, or a window manager's own size) keeps its size: the face leaves a strip.
    auto* resizable = dynamic_cast<juce::ResizableWindow*> (window.getComponent());
    if (resizable == nullptr || updating)
        return;

    const auto area = window->getLocalArea (&editor, editor.getLocalBounds());
    const auto border = resizable->getContentComponentBorder();
    const auto wanted = juce::Point<int> (area.getRight() + border.getRight(), area.getBottom() + border.getBottom());

    if (window->getWidth() < wanted.x || window->getHeight() < wanted.y)
        window->setSize (wanted.x, wanted.y);
}

void StandaloneWindow::timerCallback()
{
    stopTimer();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer == nullptr)
        return;

    // A window manager that insists on its own size is asked a few times, not forever. It answers
    // each request by putting its size back, a resize from outside like any other: only a size
    // the server didn't hold last time, or the two sizes agreeing, starts a new row.
    const auto server = serverWindowSize (*peer);
    if (server != sizeResentOver)
        resendsInARow = 0;

    if (resendsInARow >= maxResendsInARow)
        return;

    if (! resendWindowSize (*peer, server))
    {
        resendsInARow = 0;
        return;
    }

    sizeResentOver = server;
    if (++resendsInARow < maxResendsInARow)
        startTimer (settleMs);
}

void StandaloneWindow::componentBeingDeleted (juce::Component& component)
{
    if (&component == window.getComponent())
    {
        stopTimer();
        window->removeComponentListener (this);
        window->removeKeyListener (this);
        window = nullptr;
        hints.reset();
        nativeWindow = nullptr;
    }
}

bool StandaloneWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Reached by keys that nothing in the face took.
    if (key != juce::KeyPress (juce::KeyPress::F10Key) || optionsButton == nullptr || window == nullptr
        || window->isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // The menu and its dialogs leave the focus with the face's control, as after a click.
    optionsButton->triggerClick();

    // The framework shows the menu where the pointer is, which a key leaves anywhere (over the
    // menu, the pointer would pick the item the arrow keys start from): it goes under Options, as
    // if Options had been clicked. Run once the click has shown it.
    juce::MessageManager::callAsync ([button = juce::Component::SafePointer<juce::Button> (optionsButton.getComponent())]
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();

        if (button == nullptr || menu == nullptr || ! menu->isOnDesktop() || menu == button->getTopLevelComponent()
            || ! button->isCurrentlyBlockedByAnotherModalComponent())
            return;

        auto bounds = menu->getBounds().withPosition (button->getScreenBounds().getBottomLeft());
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
            bounds = bounds.constrainedWithin (display->userArea);
        menu->setBounds (bounds);
    });

    return true;
}

void StandaloneWindow::globalFocusChanged (juce::Component* focused)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer == nullptr || focused == nullptr)
        return;

    if (! editor.isParentOf (focused))
    {
        // A dialog of the app's own, in a window of its own, took the focus. When it took it
        // straight from the face, our window never saw a focus loss while a control of the face
        // held the focus, so it remembers an older control to give the focus back to.
        if (focused->getTopLevelComponent() != window.getComponent())
            focusInOtherWindow = true;

        return;
    }

    // Back from such a dialog: the window gave the focus to the control it remembered; a click
    // into the face (the mouse is down, or the focus is elsewhere) is left alone.
    if (std::exchange (focusInOtherWindow, false) && focused != lastFocusInEditor.getComponent()
        && lastFocusInEditor != nullptr && lastFocusInEditor->isShowing() && peer->getLastFocusedSubcomponent() == focused
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        lastFocusInEditor->grabKeyboardFocus();
        return;
    }

    lastFocusInEditor = focused;
}

void StandaloneWindow::follow()
{
    auto* top = editor.getTopLevelComponent();

    if (top == &editor)
        top = nullptr;

    if (top != window.getComponent())
    {
        if (window != nullptr)
        {
            window->removeComponentListener (this);
            window->removeKeyListener (this);
        }

        window = top;

        if (window != nullptr)
        {
            window->addComponentListener (this);
            window->addKeyListener (this);
            optionsButton = leaveFocusToEditor (*window, editor);
        }
    }

    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    auto* handle = peer != nullptr ? peer->getNativeHandle() : nullptr;

    if (handle != nativeWindow)
    {
        hints.reset();
        nativeWindow = handle;

        if (handle != nullptr)
            hints = std::make_unique<X11SizeHints> (handle);
    }

    update();
}

void StandaloneWindow::update()
{
    auto* limits = editor.getConstrainer();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (updating || hints == nullptr || peer == nullptr || limits == nullptr)
        return;

    const auto decorations = [this]
    {
        const auto area = window->getLocalArea (&editor, editor.getLocalBounds());
        return juce::Point<int> (window->getWidth() - area.getWidth(), window->getHeight() - area.getHeight());
    };

    // While the app sets its window up, the window is briefly smaller than the editor inside it.
    if (const auto bars = decorations(); bars.x < 0 || bars.y < 0)
        return;

    const juce::ScopedValueSetter<bool> guard (updating, true);

    // The window, bars and frame included, fits the work area of the screen it is on.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
    {
        const auto frameSize = peer->getFrameSizeIfPresent();
        const auto largest = largestEditorSize (editorMinimum, editorMaximum, limits->getFixedAspectRatio(), decorations(),
                                                frameSize ? *frameSize : juce::BorderSize<int>(), display->userArea);

        if (largest != juce::Point<int> (limits->getMaximumWidth(), limits->getMaximumHeight()))
        {
            limits->setSizeLimits (editorMinimum.x, editorMinimum.y, largest.x, largest.y);
            editor.setBoundsConstrained (editor.getBounds());
        }
    }

    if (window != nullptr && hints != nullptr)
        hints->set (makeWindowSizeHints (*limits, decorations(), peer->getPlatformScaleFactor()));
}
} // namespace KorvaneGUI
