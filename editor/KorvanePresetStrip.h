#pragma once

#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace KorvaneHeader
{
/** The header's preset browser: the current preset's name (with " *" while modified) between two
    chevrons that step through Init, the factory bank, other factory files and the user's presets.
    A click on the name (or Return / Space) opens the list with Save As, Rename and Delete.

    Menu and dialogs are asynchronous. Their completions hold safe pointers and do nothing once the
    strip is gone; the destructor dismisses an open menu and closes an open dialog as Cancel, so
    neither outlives the editor's look-and-feel.
*/
class PresetStrip : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    enum MenuIds
    {
        saveAsId = 1,
        renameId = 2,
        deleteId = 3,
        noPresetsId = 900,
        firstEntryId = 1000
    };

    explicit PresetStrip (TheKorvaneAudioProcessor&);
    ~PresetStrip() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The screen area dialogs are centred in (then kept on screen); while it is unset or empty they
        keep JUCE's placement. */
    std::function<juce::Rectangle<int>()> dialogArea;

    /** Rebuilds the list from disk: Init, the bank in bank order, other factory files, user presets. */
    void rebuildEntries();
    /** Index of the current preset's file in the list (the platform's path comparison), or -1. */
    int indexOfCurrent() const;
    const std::vector<PresetManager::PresetEntry>& getEntries() const noexcept { return entries; }

    /** Recalls the previous or next preset of a freshly built list, wrapping around. */
    void step (bool forward);

    /** Rebuilds the list and opens the menu asynchronously. */
    void showMenu();
    /** The menu for the current list (sections, ticks and which actions are enabled). */
    juce::PopupMenu buildMenu() const;
    /** What a menu choice does; an index no longer in the list is ignored. */
    void handleMenuResult (int result);

    void doSaveAs();
    void doRename();
    void doDelete();

    /** Where a dialog goes: centred in `area`, then moved just enough to lie inside `workArea` (the
        display's area free of panels; ignored when empty). */
    static juce::Rectangle<int> placeDialog (juce::Rectangle<int> dialogBounds, juce::Rectangle<int> area,
                                             juce::Rectangle<int> workArea);

    /** The dialog that is open, if any. */
    juce::AlertWindow* getOpenDialog() const noexcept { return dialog.getComponent(); }

    /** A name Save As and Rename accept: trimmed text that makes one visible file in the preset
        folder (no separator, colon or control character, no leading dot or tilde). */
    static bool isValidPresetName (const juce::String& trimmedName);

    /** The editor timer's step: name, dirty mark and focus ring; repaints on a change. */
    void updateFromProcessor();

    static void drawChevron (juce::Graphics&, juce::Rectangle<float> area, bool pointsRight, bool highlighted);

    juce::String lastPresetName;
    bool lastPresetDirty = false;
    bool showFocusRing = false;
    bool focusByMouse = false;

private:
    enum class Action
    {
        saveAs,
        rename,
        remove
    };

    /** Opens a modal dialog whose completion runs `complete` with the result and trimmed name. */
    void openDialog (Action, const juce::String& title, const juce::String& message, const juce::String* initialName,
                     const juce::String& confirmText, const PresetManager::PresetEntry& subject);
    void completeDialog (Action, int result, const juce::String& name, const PresetManager::PresetEntry& subject);
    void closeDialog();
    void setHover (juce::Point<int>);
    /** The current list entry when it is a user preset, else nullptr. */
    const PresetManager::PresetEntry* currentUserEntry();
    bool isCurrentPreset (const juce::File&) const;

    TheKorvaneAudioProcessor& processor;
    std::vector<PresetManager::PresetEntry> entries;
    bool hoverPrev = false, hoverNext = false, hoverName = false;
    bool menuOpen = false;
    juce::Component::SafePointer<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStrip)
};
} // namespace KorvaneHeader
