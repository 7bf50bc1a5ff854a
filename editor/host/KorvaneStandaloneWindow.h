#pragma once

#include "editor/host/KorvaneX11SizeHints.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace KorvaneGUI
{
/** The hints for a top-level window around an editor: the editor keeps `limits` (its size limits
    and fixed ratio) while the window adds `decorations` (title and notice bars, border) around it.
    The ratio may be off by half a pixel of the smallest height, so that a size the editor rounds
    to its ratio is one the window manager accepts as it is. Logical pixels, scaled by `scale`.
*/
WindowSizeHints makeWindowSizeHints (const juce::ComponentBoundsConstrainer& limits, juce::Point<int> decorations, double scale);

/** The largest editor size, within `maximum` and at `aspectRatio`, whose window (the editor plus
    `decorations`, plus the window manager's `frame`) fits inside `workArea`; never below `minimum`.
*/
juce::Point<int> largestEditorSize (juce::Point<int> minimum, juce::Point<int> maximum, double aspectRatio,
                                    juce::Point<int> decorations, juce::BorderSize<int> frame,
                                    juce::Rectangle<int> workArea);

/** Makes `window` and everything in it outside `editor` (its title bar, bars and buttons) leave the
    keyboard focus where it is on a click, and keeps the buttons out of the Tab order, so the face's
    control keeps the focus across the app's menus and dialogs. Returns the app's Options button,
    the window's own text button, or null. */
juce::Button* leaveFocusToEditor (juce::Component& window, const juce::Component& editor);

/** The editor's limits and fixed ratio. A size set from outside with no mouse button down (the
    window resized on the X server with no window manager to apply its hints) is answered with the
    largest size at the ratio that fits inside it, as a window manager would; the framework's rule
    would widen or heighten it to the ratio. A drag keeps the framework's rule, which follows the
    dragged edge, and so does a size that a window manager chose (see `fitsInside`). */
class FittingConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** Whether a size from outside is to be answered inside it now; always, where not set. */
    std::function<bool()> fitsInside;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds, const juce::Rectangle<int>& limits,
                      bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight) override;

    /** The largest size within the limits, at the ratio, inside `size`; the smallest size where
        `size` is below it. */
    juce::Point<int> fitInside (juce::Point<int> size) const;
};

/** Keeps the Standalone app's window, when its size is changed from outside (by the window manager
    or a size request), to what the editor inside it can fill: the editor's limits and ratio plus
    the window's bars, and no larger than the screen's work area. The app's own window passes none
    of this on to the window manager. The window's own buttons leave the keyboard focus to the face;
    F10 opens the Options menu. When the focus comes back from one of the app's dialogs, it goes to
    the face's control that held it.

    Once the window's size stops changing, makes sure the X server holds the size the window took
    to fit the editor, which the framework may have kept to itself.

    Made by the editor when it runs in the Standalone app; follows the window the editor is put in.
*/
class StandaloneWindow : private juce::ComponentListener,
                         private juce::FocusChangeListener,
                         private juce::KeyListener,
                         private juce::Timer
{
public:
    /** Call once the editor's limits and fixed ratio are set: they are the largest it ever takes. */
    explicit StandaloneWindow (juce::AudioProcessorEditor&);
    ~StandaloneWindow() override;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;
    void globalFocusChanged (juce::Component*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    void follow();
    void update();
    void holdWholeEditor();

    static constexpr int settleMs = 150, maxResendsInARow = 3;

    juce::AudioProcessorEditor& editor;
    const juce::Point<int> editorMinimum, editorMaximum;
    FittingConstrainer fitting;
    juce::ComponentBoundsConstrainer* const editorConstrainer;
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Button> optionsButton;
    // The face's control that last held the focus, and whether the focus has been in another
    // window of the app (a dialog) since.
    juce::Component::SafePointer<juce::Component> lastFocusInEditor;
    bool focusInOtherWindow = false;
    void* nativeWindow = nullptr;
    std::unique_ptr<X11SizeHints> hints;
    bool updating = false;
    int resendsInARow = 0;
    std::optional<juce::Point<int>> sizeResentOver; // what the server held when the size was last sent

    JUCE_DECLARE_NON_COPYABLE (StandaloneWindow)
};
} // namespace KorvaneGUI
