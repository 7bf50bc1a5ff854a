/*
 * Drives every kind of face control through the editor's real components and checks that each
 * change is recorded as exactly one undo step. It also checks that the header's Undo and Redo
 * buttons take the change back and put it back, and that the preset strip's name and dirty mark
 * follow. UndoFace builds a prepared processor recalled onto "First", clears its history with two
 * A/B switches, opens the editor and offers lookups by component ID, title, card, field and band
 * position. Each table row runs on its own fresh UndoFace, so steps from earlier rows never pile
 * up.
 */
#include "editor/PluginEditor.h"
#include "engine/ParameterIds.h"
#include "support/ComponentSearch.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticInput.h"
#include "support/SyntheticMouse.h"
#include "support/WidgetHarness.h"

#include <gtest/gtest.h>

#include <functional>

using KorvaneGUI::CharacterSelector;
using KorvaneGUI::CrossoverField;
using KorvaneGUI::ParameterCard;
using KorvaneHeader::PresetStrip;
using namespace ComponentSearch;

// Every kind of control on the face, used through the editor's own components: each change is one
// undo step that the header's Undo button takes back and Redo puts back, and the preset strip's
// name and dirty mark follow both.
namespace
{
// Calls c's own mouseDown and mouseUp at its centre directly, with no hit-testing, so c must be
// the component whose handlers act on a click.
void press (juce::Component& c)
{
    const auto e = SyntheticMouse::at (c, c.getLocalBounds().getCentre().toFloat());
    c.mouseDown (e);
    c.mouseUp (e);
}

/** A processor on the preset "First" with an empty history, and its editor. */
struct UndoFace
{
    PresetFolders folders;
    TheKorvaneAudioProcessor processor;
    // Declared after processor so it is destroyed first, while the processor it was created from
    // still exists.
    std::unique_ptr<TheKorvaneAudioProcessorEditor> editor;

    UndoFace()
    {
        harness::prepare (processor, 48000.0, 64);
        // "Second" differs from "First" only in midDriveDb (12 against 4), which the preset recall
        // row reads.
        folders.writeUser ("Second", { { ParameterIds::midDriveDb, 12.0f } });
        // Every preset value, since only the values a file holds mark it modified.
        processor.recallPresetFile (folders.writeUser ("First", { { ParameterIds::lowMode, 0.0f }, { ParameterIds::midMode, 0.0f }, { ParameterIds::highMode, 0.0f },
                                                                  { ParameterIds::lowDriveDb, 0.0f }, { ParameterIds::midDriveDb, 4.0f }, { ParameterIds::highDriveDb, 0.0f },
                                                                  { ParameterIds::lowMixPct, 100.0f }, { ParameterIds::midMixPct, 100.0f }, { ParameterIds::highMixPct, 100.0f },
                                                                  { ParameterIds::lowSolo, 0.0f }, { ParameterIds::midSolo, 0.0f }, { ParameterIds::highSolo, 0.0f },
                                                                  { ParameterIds::crossoverLowMidHz, 400.0f }, { ParameterIds::crossoverMidHighHz, 3000.0f },
                                                                  { ParameterIds::outputTrimDb, 0.0f }, { ParameterIds::globalMixPct, 100.0f }, { ParameterIds::autoGain, 0.0f } }));
        // EXPECT rather than ASSERT, since a constructor cannot return early through ASSERT.
        EXPECT_TRUE (harness::completeRecall (processor, "First"));

        // Two A/B switches keep the live state and start the history afresh.
        processor.doSwitchSlot();
        processor.doSwitchSlot();
        // Takes ownership of the editor the processor creates, cast to the concrete type so tests
        // can call its timerCallback.
        editor.reset (dynamic_cast<TheKorvaneAudioProcessorEditor*> (processor.createEditor()));
        WidgetHarness::settle();
    }

    // Returns the first component in the editor's tree with this component ID, and puts the ID in
    // any failure message.
    juce::Component& byId (const juce::String& id)
    {
        auto* c = findFirst<juce::Component> (*editor, [&] (juce::Component& candidate) { return candidate.getComponentID() == id; });
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    juce::Component& byTitle (const juce::String& title)
    {
        auto* c = findFirst<juce::Component> (*editor, [&] (juce::Component& candidate) { return candidate.getTitle() == title; });
        EXPECT_NE (c, nullptr) << title;
        return *c;
    }

    // Finds the knob by its ID and casts its parent; a reference dynamic_cast throws std::bad_cast
    // if that parent is not a ParameterCard.
    ParameterCard& card (const juce::String& knobId) { return dynamic_cast<ParameterCard&> (*byId (knobId).getParentComponent()); }
    CrossoverField& field (const juce::String& id) { return dynamic_cast<CrossoverField&> (byId (id)); }
    PresetStrip& strip() { return *findFirst<PresetStrip> (*editor); }

    CharacterSelector& selector (int band)
    {
        // Bands are told apart by x within their parent: band 0 at 120, band 1 at 396, band 2 at
        // 672.
        auto* found = findFirst<CharacterSelector> (*editor, [&] (juce::Component& c) { return c.getBoundsInParent().getX() == 120 + 276 * band; });
        EXPECT_NE (found, nullptr);
        return *found;
    }

    // The raw value is in the parameter's own units, so First's midDriveDb reads 4.0 here.
    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    /** The strip's name and dirty mark after an editor tick. */
    std::pair<juce::String, bool> shownPreset()
    {
        editor->timerCallback();
        return { strip().lastPresetName, strip().lastPresetDirty };
    }
};

// Lets TEST_F bodies call UndoFace members such as card, selector and value directly.
struct EditorUndoTest : ::testing::Test, UndoFace
{
};

// By default a change keeps the name "First" and marks it dirty; rows for Bypass and preset recall
// override both.
struct UndoRow
{
    const char* control;
    const char* parameterID;
    std::function<void (UndoFace&)> act;
    const char* presetAfter = "First";
    bool dirtyAfter = true;
};

const juce::KeyPress kUp (juce::KeyPress::upKey);
// A press point in the crossover field's local coordinates, shared by its drag and double-click
// rows.
const juce::Point<float> kFieldCentre { 28.0f, 9.0f };

// In the slider's own coordinates, which is where the card drag and double-click rows press.
juce::Point<float> knobCentre (ParameterCard& card) { return card.slider.getLocalBounds().getCentre().toFloat(); }
} // namespace

TEST (EditorUndo, EveryControlKindIsOneStepThatUndoRestoresAndRedoReapplies)
{
    const UndoRow rows[] {
        { "card drag", ParameterIds::midDriveDb, [] (auto& t)
          { SyntheticInput::drag (t.card (ParameterIds::midDriveDb).slider, &t.card (ParameterIds::midDriveDb), knobCentre (t.card (ParameterIds::midDriveDb)), SyntheticInput::left, { { { 0.0f, -50.0f } } }); } },
        { "card typed value", ParameterIds::highMixPct, [] (auto& t) { WidgetHarness::type (t.card (ParameterIds::highMixPct), "35"); } },
        { "card double-click reset", ParameterIds::midDriveDb, [] (auto& t)
          {
              auto& slider = t.card (ParameterIds::midDriveDb).slider;
              const auto centre = knobCentre (t.card (ParameterIds::midDriveDb));
              // Click count 2 makes this a double-click, so the row passes only if the reset value
              // differs from the 4 dB that First holds.
              slider.mouseDoubleClick (SyntheticInput::mouse (slider, centre, SyntheticInput::left, centre, 2));
          } },
        { "card key step", ParameterIds::outputTrimDb, [] (auto& t) { t.card ("outputTrim").keyPressed (kUp, &t.card ("outputTrim").slider); } },
        { "field drag", ParameterIds::crossoverMidHighHz, [] (auto& t)
          { SyntheticInput::drag (t.field ("crossoverMidHigh"), nullptr, kFieldCentre, SyntheticInput::left, { { { 22.0f, 0.0f } } }); } },
        { "field typed value", ParameterIds::crossoverMidHighHz, [] (auto& t) { WidgetHarness::type (t.field ("crossoverMidHigh"), "1.2k"); } },
        { "field double-click reset", ParameterIds::crossoverLowMidHz, [] (auto& t)
          { t.field ("crossoverLowMid").mouseDoubleClick (SyntheticInput::mouse (t.field ("crossoverLowMid"), kFieldCentre, SyntheticInput::left, kFieldCentre, 2)); } },
        { "field key step", ParameterIds::crossoverLowMidHz, [] (auto& t) { t.field ("crossoverLowMid").keyPressed (kUp, &t.field ("crossoverLowMid")); } },
        { "Solo toggle", ParameterIds::midSolo, [] (auto& t) { press (t.byId (ParameterIds::midSolo)); } },
        { "Auto Gain toggle", ParameterIds::autoGain, [] (auto& t) { press (t.byTitle ("Auto Gain")); } },
        // Bypass is no part of a preset: the name stays clean.
        { "Bypass toggle", ParameterIds::bypass, [] (auto& t) { press (t.byTitle ("Bypass")); }, "First", false },
        { "lens click", ParameterIds::midMode, [] (auto& t) { press (t.selector (1).getLens (3)); } },
        { "preset recall", ParameterIds::midDriveDb, [] (auto& t)
          {
              auto& strip = t.strip();
              // Refreshes the entry list so it includes "Second", written to disk when the fixture
              // was built.
              strip.rebuildEntries();
              int index = 0;
              while (index < (int) strip.getEntries().size() && strip.getEntries()[(size_t) index].name != "Second")
                  ++index;
              // Menu item IDs start at firstEntryId, so the entry's index in getEntries maps
              // directly to the ID the menu would return.
              strip.handleMenuResult (PresetStrip::firstEntryId + index);
              // Once the recall completes on "Second", midDriveDb is 12 and the strip shows
              // "Second" clean.
              ASSERT_TRUE (harness::completeRecall (t.processor, "Second"));
          }, "Second", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.control);
        UndoFace t;
        // Preconditions: the two A/B switches left nothing to undo, and the strip shows "First"
        // unmodified.
        ASSERT_FALSE (t.processor.canUndo());
        ASSERT_EQ (t.shownPreset(), std::make_pair (juce::String ("First"), false));
        auto& undo = t.byTitle ("Undo");
        auto& redo = t.byTitle ("Redo");

        const auto before = t.value (row.parameterID);
        row.act (t);
        WidgetHarness::settle();
        const auto after = t.value (row.parameterID);
        // If the action changed nothing, every undo and redo check after this would prove nothing,
        // so the row stops here.
        ASSERT_NE (after, before);
        EXPECT_EQ (t.shownPreset(), std::make_pair (juce::String (row.presetAfter), row.dirtyAfter));

        ASSERT_TRUE (undo.isEnabled());
        press (undo);
        EXPECT_EQ (t.value (row.parameterID), before);
        // Undo must restore the exact earlier value and leave nothing more to undo, which shows
        // the action made a single step.
        EXPECT_FALSE (t.processor.canUndo()) << "more than one step";
        EXPECT_EQ (t.shownPreset(), std::make_pair (juce::String ("First"), false));

        ASSERT_TRUE (redo.isEnabled());
        press (redo);
        // Redo must return the exact value the action produced, not a value worked out again.
        EXPECT_EQ (t.value (row.parameterID), after);
        EXPECT_EQ (t.shownPreset(), std::make_pair (juce::String (row.presetAfter), row.dirtyAfter));

        // An A/B switch ends the history, whatever made it.
        press (t.byTitle ("A/B compare"));
        EXPECT_FALSE (t.processor.canUndo());
        EXPECT_FALSE (t.processor.canRedo());
        // Button enabled states are checked only after an editor tick.
        t.editor->timerCallback();
        EXPECT_FALSE (undo.isEnabled());
        EXPECT_FALSE (redo.isEnabled());
    }
}

TEST_F (EditorUndoTest, ALensClickJoinsTheStepOfTheDragBeforeIt)
{
    // A lens sets Mode outside any gesture, so it belongs to whatever step is open.
    SyntheticInput::drag (card (ParameterIds::midDriveDb).slider, &card (ParameterIds::midDriveDb), knobCentre (card (ParameterIds::midDriveDb)), SyntheticInput::left, { { { 0.0f, -50.0f } } });
    // The drag moves midDriveDb away from First's 4 dB and leaves its step open.
    WidgetHarness::settle();
    // Lens 2 on band 0 sets lowMode from 0 to 2 outside any gesture.
    press (selector (0).getLens (2));
    WidgetHarness::settle();
    ASSERT_EQ (value (ParameterIds::lowMode), 2.0f);

    // A single undo must restore both lowMode 0 and midDriveDb 4, leaving nothing else in the
    // history.
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (ParameterIds::lowMode), 0.0f);
    EXPECT_EQ (value (ParameterIds::midDriveDb), 4.0f);
    EXPECT_FALSE (processor.canUndo());
}
