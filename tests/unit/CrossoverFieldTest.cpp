/*
 * Checks the crossover frequency field against a live processor: how it prints and parses hertz
 * and kilohertz, and how arrow keys, drags, double clicks and the typed entry write the parameter,
 * each edit as exactly one undo step. The fixture builds one field per crossover parameter at 56
 * by 18 pixels. Most tests set a start value through the host, act on a field and call settle
 * before reading, since some writes land on a later turn of the message loop; then they unwind the
 * undo history. Some tests destroy a field mid-edit and expect nothing to be written or left open.
 */
#include "editor/KorvaneCrossoverField.h"
#include "engine/ParameterIds.h"
#include "support/ExpectedJuceAssertions.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"
#include "support/SyntheticInput.h"
#include "support/WidgetHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using KorvaneGUI::CrossoverField;

namespace
{
const juce::String kLowMid = ParameterIds::crossoverLowMidHz, kMidHigh = ParameterIds::crossoverMidHighHz;
const juce::KeyPress kUp (juce::KeyPress::upKey), kDown (juce::KeyPress::downKey);
// Shift turns an arrow key into the fine step: 250 Hz becomes 251 rather than 259.
const juce::KeyPress kShiftUp (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0);

struct CrossoverFieldTest : ::testing::Test, WidgetHarness
{
    // Both fields are built against the same processor, which starts at 250 Hz and 3 kHz, the
    // values the automation test reads before changing anything.
    std::unique_ptr<CrossoverField> lowMid = make (kLowMid, "Low/Mid crossover");
    std::unique_ptr<CrossoverField> midHigh = make (kMidHigh, "Mid/High crossover");

    std::unique_ptr<CrossoverField> make (const juce::String& id, const juce::String& title)
    {
        // The third Config entry is the tip that the description must start with, ahead of the
        // field's own key help.
        auto field = std::make_unique<CrossoverField> (processor.apvts, CrossoverField::Config { id, title, "Tip." });
        // The pixel figures in the drag and paint tests assume this size: {28, 9} is the centre
        // and row 17 the bottom row.
        field->setSize (56, 18);
        return field;
    }

    // Any id other than kLowMid maps to the mid/high field.
    CrossoverField& fieldFor (const juce::String& id) { return id == kLowMid ? *lowMid : *midHigh; }

    void dragBy (CrossoverField& field, std::initializer_list<SyntheticInput::DragStep> steps,
                 juce::ModifierKeys pressMods = SyntheticInput::left)
    {
        // Every drag presses at the field's centre and then settles, so a write from the release
        // is applied before the caller reads the value.
        SyntheticInput::drag (field, nullptr, { 28.0f, 9.0f }, pressMods, steps);
        settle();
    }
};
} // namespace

// Below 1 kHz the text is whole hertz. From 1 kHz it is kilohertz to three significant figures,
// but a whole number of kilohertz drops its decimals: 3000 prints as 3 kHz and 1100 as 1.10 kHz.
TEST_F (CrossoverFieldTest, ShowsWholeHertzOrKilohertz)
{
    const struct
    {
        juce::String id;
        float value;
        const char* text;
    } rows[] {
        { kLowMid, 250.0f, "250 Hz" },     { kLowMid, 60.0f, "60 Hz" },        { kMidHigh, 3000.0f, "3 kHz" },
        { kMidHigh, 3030.0f, "3.03 kHz" }, { kMidHigh, 1100.0f, "1.10 kHz" },  { kMidHigh, 10900.0f, "10.9 kHz" },
        { kMidHigh, 12000.0f, "12 kHz" },
    };

    for (const auto& row : rows)
    {
        harness::set (processor, row.id, row.value);
        EXPECT_EQ (fieldFor (row.id).getDisplayText(), row.text);
    }
}

TEST_F (CrossoverFieldTest, TextFollowsHostAutomationWithinOneTick)
{
    EXPECT_EQ (lowMid->getDisplayText(), "250 Hz");
    EXPECT_EQ (midHigh->getDisplayText(), "3 kHz");

    // Normalised 0.5 on the mid/high parameter reads back as 3030 Hz, and the text has to show it
    // before any timer tick runs.
    processor.apvts.getParameter (kMidHigh)->setValueNotifyingHost (0.5f);
    EXPECT_EQ (midHigh->getDisplayText(), "3.03 kHz");
    // A tick must leave the title alone and keep the tip ahead of the generated key help in the
    // description.
    midHigh->timerCallback();
    EXPECT_EQ (midHigh->getTitle(), "Mid/High crossover");
    EXPECT_TRUE (midHigh->getDescription().startsWith ("Tip. Arrow keys step the value; Return opens exact entry."));
}

TEST_F (CrossoverFieldTest, AHostsNaNReadsAsTheRangeStart)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    {
        // JUCE's range check flags the host's NaN (in builds that check); the field must cope anyway.
        ExpectedJuceAssertions hostFault ("juce_NormalisableRange.h");
        processor.apvts.getParameter (kLowMid)->setValueNotifyingHost (nan);
        processor.apvts.getParameter (kMidHigh)->setValueNotifyingHost (nan);
    }
    // The parameter itself now holds NaN, so every result below comes from the field treating NaN
    // as the bottom of the range: 60 Hz and 1100 Hz.
    ASSERT_TRUE (std::isnan (value (kLowMid)));

    EXPECT_EQ (lowMid->getDisplayText(), "60 Hz");
    EXPECT_EQ (midHigh->getDisplayText(), "1.10 kHz");

    midHigh->openValueEditor();
    EXPECT_EQ (midHigh->getValueEditor()->getText(), "1100");
    midHigh->closeValueEditor (false, false);

    // A key step starts from the range start.
    EXPECT_TRUE (lowMid->keyPressed (kUp, lowMid.get()));
    // Up from NaN steps from 60 Hz and lands on 61 instead of staying NaN.
    EXPECT_EQ (value (kLowMid), 61.0f);

    // A drag starts from it too.
    dragBy (*midHigh, { { { 0.0f, 0.0f } } });
    EXPECT_EQ (value (kMidHigh), 1100.0f);
}

TEST_F (CrossoverFieldTest, TypedEntriesAreReadInHertzOrKilohertz)
{
    // -1 marks a row whose entry must be refused, leaving both the value and the undo history
    // untouched.
    const auto unchanged = -1.0f;
    const juce::String thirtyNines = juce::String::repeatedString ("9", 30);
    // Accepted entries allow spaces but not tabs, hz in any case, a k before or after the number
    // and a leading plus. They round to 1 Hz on low/mid and 10 Hz on mid/high, halves up (1105
    // gives 1110, 1104 gives 1100), and clamp to the range (20k gives 12000, 50 gives 60). Commas,
    // exponents, NaN, infinity, zero, negatives and text without digits are refused. 2.5.7k is
    // read only as far as 2.5k.
    const struct
    {
        juce::String id, text;
        float expected;
    } rows[] {
        { kMidHigh, "2.5k", 2500.0f },
        { kMidHigh, "2.5 kHz", 2500.0f },
        { kMidHigh, "2500", 2500.0f },
        { kMidHigh, "2500hz", 2500.0f },
        { kMidHigh, "  2 500 HZ ", 2500.0f },
        { kMidHigh, "k3", 3000.0f },
        { kMidHigh, "+4.2k", 4200.0f },
        { kMidHigh, "1.105k", 1110.0f }, // exactly 1105, halves round up
        { kMidHigh, "1104", 1100.0f },
        { kMidHigh, "20k", 12000.0f },
        { kMidHigh, thirtyNines + "k", 12000.0f },
        { kMidHigh, juce::String::repeatedString ("9", 400), unchanged }, // beyond double: not a number
        { kMidHigh, "2.5.7k", 2500.0f },
        { kLowMid, "50", 60.0f },
        { kLowMid, "0.5k", 500.0f },
        { kLowMid, thirtyNines, 900.0f },
        { kLowMid, "300.6", 301.0f },
        { kMidHigh, "-200", unchanged },
        { kMidHigh, "0", unchanged },
        { kMidHigh, "abc", unchanged },
        { kMidHigh, "1,5k", unchanged },
        { kMidHigh, "1e3", unchanged },
        { kMidHigh, "", unchanged },
        { kMidHigh, "   ", unchanged },
        { kMidHigh, "khz", unchanged },
        { kMidHigh, "nan", unchanged },
        { kMidHigh, "inf", unchanged },
        { kMidHigh, "2\t500", unchanged },
        { kLowMid, "-0.5k", unchanged },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id + " \"" + row.text.substring (0, 40) + "\"");
        const auto before = row.id == kLowMid ? 250.0f : 5000.0f;
        hostSets (row.id, before);

        type (fieldFor (row.id), row.text);

        if (juce::exactlyEqual (row.expected, unchanged))
        {
            EXPECT_EQ (value (row.id), before);
            // A refused entry must not leave even an empty undo step.
            EXPECT_FALSE (processor.canUndo());
        }
        else
        {
            EXPECT_EQ (value (row.id), row.expected);
            // An accepted entry is exactly one undo step, and undoing it restores the host's
            // value.
            EXPECT_EQ (undoAll(), 1);
            EXPECT_EQ (value (row.id), before);
        }
    }
}

TEST_F (CrossoverFieldTest, EntryFieldStartsWithWholeHertzAndEscapeDiscards)
{
    hostSets (kMidHigh, 3030.0f);
    midHigh->openValueEditor();
    auto* editor = midHigh->getValueEditor();
    ASSERT_NE (editor, nullptr);
    // Unlike the display text, the entry shows whole hertz with no unit.
    EXPECT_EQ (editor->getText(), "3030");
    EXPECT_EQ (editor->getTitle(), "Mid/High crossover value");
    EXPECT_EQ (editor->getBounds(), midHigh->getLocalBounds());

    // Opening again while it is open keeps the same editor rather than building a second one.
    midHigh->openValueEditor();
    EXPECT_EQ (midHigh->getValueEditor(), editor);

    // Escape drops the typed 5k: no write and no undo step.
    type (*midHigh, "5k", juce::KeyPress::escapeKey);
    EXPECT_EQ (value (kMidHigh), 3030.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (CrossoverFieldTest, RightClickAndCtrlClickOpenTheEntryWithoutDragging)
{
    for (auto mods : { SyntheticInput::right, SyntheticInput::ctrlLeft })
    {
        // With the right button or Ctrl held, a 40-pixel move must not change the value; the press
        // opens the entry instead.
        dragBy (*lowMid, { { { 40.0f, 0.0f }, mods } }, mods);
        EXPECT_NE (lowMid->getValueEditor(), nullptr);
        EXPECT_EQ (value (kLowMid), 250.0f);
        lowMid->closeValueEditor (false, false);
    }
}

TEST_F (CrossoverFieldTest, LosingFocusAppliesOnALaterTurnOfTheLoop)
{
    midHigh->openValueEditor();
    midHigh->getValueEditor()->setText ("4k", juce::dontSendNotification);
    // The focus-loss handler must not commit synchronously: the editor stays open and the value
    // stays at 3 kHz until the loop turns.
    midHigh->getValueEditor()->onFocusLost();
    EXPECT_NE (midHigh->getValueEditor(), nullptr);
    EXPECT_EQ (value (kMidHigh), 3000.0f);

    // Once the queued commit runs, the editor is gone, 4 kHz is written, and it is a single undo
    // step.
    settle();
    EXPECT_EQ (midHigh->getValueEditor(), nullptr);
    EXPECT_EQ (value (kMidHigh), 4000.0f);
    EXPECT_EQ (undoAll(), 1);
}

TEST_F (CrossoverFieldTest, AFocusLossAfterReturnDoesNothing)
{
    midHigh->openValueEditor();
    // This copy of the focus-loss callback outlives the editor that Return closes, and stands in
    // the test for a focus loss delivered late.
    auto lostFocus = midHigh->getValueEditor()->onFocusLost;
    type (*midHigh, "4k");

    hostSets (kMidHigh, 5000.0f);
    // Run after the commit and after the host moved the value, the stale callback must neither
    // write 4 kHz again nor add an undo step.
    lostFocus();
    settle();
    EXPECT_EQ (value (kMidHigh), 5000.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (CrossoverFieldTest, ClosingTheWindowWithTheEntryOpenOrItsFocusLossPendingWritesNothing)
{
    // One field has a focus-loss commit queued and the other an unsubmitted entry. Both fields are
    // destroyed before the loop turns.
    midHigh->openValueEditor();
    midHigh->getValueEditor()->setText ("4k", juce::dontSendNotification);
    midHigh->getValueEditor()->onFocusLost();
    lowMid->openValueEditor();
    lowMid->getValueEditor()->setText ("500", juce::dontSendNotification);

    midHigh.reset();
    lowMid.reset();
    // Neither pending text may reach its parameter once its field is gone.
    settle();

    EXPECT_EQ (value (kMidHigh), 3000.0f);
    EXPECT_EQ (value (kLowMid), 250.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (CrossoverFieldTest, ArrowKeysStepAtLeastOneIntervalEachAsOneUndoStep)
{
    // Plain arrows move low/mid from 250 Hz by +9 or −8 Hz, and mid/high from 3000 Hz by +100 or
    // −90 Hz, so a step is not a fixed number of hertz. Shift gives the fine step, never less than
    // one rounding interval (1 Hz on low/mid, 10 Hz on mid/high). Right and Left act as Up and
    // Down.
    const struct
    {
        juce::String id;
        float from;
        juce::KeyPress key;
        float expected;
    } rows[] {
        { kLowMid, 250.0f, kUp, 259.0f },
        { kLowMid, 250.0f, juce::KeyPress (juce::KeyPress::rightKey), 259.0f },
        { kLowMid, 250.0f, kDown, 242.0f },
        { kLowMid, 250.0f, juce::KeyPress (juce::KeyPress::leftKey), 242.0f },
        { kLowMid, 250.0f, kShiftUp, 251.0f },
        { kLowMid, 60.0f, kShiftUp, 61.0f }, // 0.001 of the travel is far less than a hertz there
        { kLowMid, 61.0f, juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), 60.0f },
        { kMidHigh, 3000.0f, kUp, 3100.0f },
        { kMidHigh, 3000.0f, kShiftUp, 3010.0f },
        { kMidHigh, 3000.0f, kDown, 2910.0f },
        { kMidHigh, 1100.0f, kShiftUp, 1110.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id + " from " + juce::String (row.from) + " " + row.key.getTextDescription());
        hostSets (row.id, row.from);
        // Returning true means the field consumed the key.
        EXPECT_TRUE (fieldFor (row.id).keyPressed (row.key, &fieldFor (row.id)));
        settle();
        EXPECT_EQ (value (row.id), row.expected);
        // Each key press is one undo step, and undoing it restores the starting value exactly.
        EXPECT_EQ (undoAll(), 1);
        EXPECT_EQ (value (row.id), row.from);
    }
}

TEST_F (CrossoverFieldTest, StepsAtTheEndsStayThere)
{
    const struct
    {
        juce::String id;
        float at;
        juce::KeyPress key;
    } rows[] {
        { kLowMid, 900.0f, kUp }, { kLowMid, 60.0f, kDown }, { kMidHigh, 12000.0f, kShiftUp }, { kMidHigh, 1100.0f, kDown },
    };

    for (const auto& row : rows)
    {
        hostSets (row.id, row.at);
        // A step that would leave the range is still consumed, but the value stays at the end it
        // sits on.
        EXPECT_TRUE (fieldFor (row.id).keyPressed (row.key, &fieldFor (row.id)));
        EXPECT_EQ (value (row.id), row.at) << row.id;
    }
}

TEST_F (CrossoverFieldTest, KeysWithCtrlAltOrCommandAndOtherKeysArePassedOn)
{
    using MK = juce::ModifierKeys;
    // Ctrl, Alt or Command, even with Shift added, leaves arrows and Return unhandled for the
    // caller.
    for (int mods : std::initializer_list<int> { MK::ctrlModifier, MK::altModifier, MK::commandModifier, MK::ctrlModifier | MK::shiftModifier })
        for (auto code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
            EXPECT_FALSE (lowMid->keyPressed (juce::KeyPress (code, MK (mods), 0), lowMid.get()));

    // Keys the field has no use for, such as letters and Page Up, are also declined.
    EXPECT_FALSE (lowMid->keyPressed (juce::KeyPress ('a'), lowMid.get()));
    EXPECT_FALSE (lowMid->keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey), lowMid.get()));
    EXPECT_EQ (value (kLowMid), 250.0f);
    EXPECT_EQ (lowMid->getValueEditor(), nullptr);

    // Plain Return is the one key here that opens the entry.
    EXPECT_TRUE (lowMid->keyPressed (juce::KeyPress (juce::KeyPress::returnKey), lowMid.get()));
    EXPECT_NE (lowMid->getValueEditor(), nullptr);
}

TEST_F (CrossoverFieldTest, DragRaisesByTheDifferenceOfRightAndUpOver220Pixels)
{
    using SyntheticInput::shiftLeft;
    // Rows start at 250 Hz, with 220 pixels as the span named in the test. The raise is the
    // rightward offset minus the downward one, so 11 right with 11 up counts as 22 and lands on
    // 348, as 22 right or 22 up does. With Shift, the same 22 pixels reach only 268. Moves past
    // either end clamp to 60 or 900, and a 0.4-pixel move writes nothing.
    const struct
    {
        const char* name;
        juce::ModifierKeys pressMods;
        std::vector<SyntheticInput::DragStep> steps;
        float expected;
    } rows[] {
        { "22 right", SyntheticInput::left, { { { 22.0f, 0.0f } } }, 348.0f },
        { "22 up", SyntheticInput::left, { { { 0.0f, -22.0f } } }, 348.0f },
        { "11 right and 11 up", SyntheticInput::left, { { { 11.0f, -11.0f } } }, 348.0f },
        { "22 right with Shift", shiftLeft, { { { 22.0f, 0.0f }, shiftLeft } }, 268.0f },
        { "1 right", SyntheticInput::left, { { { 1.0f, 0.0f } } }, 254.0f },
        { "0.4 right rounds to none", SyntheticInput::left, { { { 0.4f, 0.0f } } }, 250.0f },
        { "22 down", SyntheticInput::left, { { { 0.0f, 22.0f } } }, 175.0f },
        // Shift counts per event: the last event decides where the drag ends.
        { "Shift, then plain", shiftLeft, { { { 22.0f, 0.0f }, shiftLeft }, { { 22.0f, 0.0f } } }, 348.0f },
        { "plain, then Shift", SyntheticInput::left, { { { 10.0f, 0.0f } }, { { 22.0f, 0.0f }, shiftLeft } }, 268.0f },
        { "far right", SyntheticInput::left, { { { 500.0f, 0.0f } } }, 900.0f },
        { "far down", SyntheticInput::left, { { { 0.0f, 500.0f } } }, 60.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        hostSets (kLowMid, 250.0f);

        // Events are built by hand so that each step carries its own modifiers. The Shift rows
        // show that the position is worked out again from the press point on each event with that
        // event's modifiers: 10 plain then 22 with Shift ends on 268, the same as 22 with Shift
        // alone.
        const juce::Point<float> from { 28.0f, 9.0f };
        lowMid->mouseDown (SyntheticInput::mouse (*lowMid, from, row.pressMods, from));
        for (const auto& step : row.steps)
            lowMid->mouseDrag (SyntheticInput::mouse (*lowMid, from + step.offset, step.mods, from));
        lowMid->mouseUp (SyntheticInput::mouse (*lowMid, from + row.steps.back().offset, row.steps.back().mods, from));
        settle();

        EXPECT_EQ (value (kLowMid), row.expected);
        // A drag that ends where it began leaves no undo step; any other drag leaves exactly one.
        EXPECT_EQ (undoAll(), juce::exactlyEqual (row.expected, 250.0f) ? 0 : 1);
    }
}

TEST_F (CrossoverFieldTest, TwoDragsAreTwoUndoSteps)
{
    dragBy (*lowMid, { { { 22.0f, 0.0f } } });
    // The second drag starts from 348 Hz and adds 5 Hz for one pixel, where the same pixel adds 4
    // Hz at 250 Hz.
    pause();
    dragBy (*lowMid, { { { 1.0f, 0.0f } } });
    ASSERT_EQ (value (kLowMid), 353.0f);

    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (kLowMid), 348.0f);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (kLowMid), 250.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (CrossoverFieldTest, DoubleClickResetsToTheDefaultAsOneUndoStep)
{
    // Both fields start away from their defaults so the reset shows. The undo count shows that the
    // clicks before the double click add no steps of their own.
    hostSets (kMidHigh, 7000.0f);
    hostSets (kLowMid, 700.0f);

    for (auto* field : { lowMid.get(), midHigh.get() })
    {
        // What the framework sends for a double click: two presses and releases, then the double click.
        const juce::Point<float> at { 20.0f, 9.0f };
        for (int click = 1; click <= 2; ++click)
        {
            field->mouseDown (SyntheticInput::mouse (*field, at, SyntheticInput::left, at, click));
            field->mouseUp (SyntheticInput::mouse (*field, at, SyntheticInput::left, at, click));
        }
        field->mouseDoubleClick (SyntheticInput::mouse (*field, at, SyntheticInput::left, at, 2));
        settle();
    }

    EXPECT_EQ (value (kLowMid), 250.0f);
    EXPECT_EQ (value (kMidHigh), 3000.0f);
    // One reset per field, so two undo steps in all.
    EXPECT_EQ (undoAll(), 2);
    EXPECT_EQ (value (kLowMid), 700.0f);
    EXPECT_EQ (value (kMidHigh), 7000.0f);
}

TEST_F (CrossoverFieldTest, ClosingMidDragLeavesNoGestureOpen)
{
    const juce::Point<float> from { 28.0f, 9.0f };
    // A drag is begun and moved 30 pixels but never released.
    midHigh->mouseDown (SyntheticInput::mouse (*midHigh, from, SyntheticInput::left, from));
    midHigh->mouseDrag (SyntheticInput::mouse (*midHigh, from + juce::Point<float> (30.0f, 0.0f), SyntheticInput::left, from));
    midHigh.reset(); // the host closes the window before the release
    pause();
    const auto afterClose = value (kMidHigh);
    // The moved value stays written after the field is destroyed.
    EXPECT_GT (afterClose, 3000.0f);

    // A new window: two drags must still be two steps of their own.
    midHigh = make (kMidHigh, "Mid/High crossover");
    dragBy (*midHigh, { { { 10.0f, 0.0f } } });
    const auto afterFirst = value (kMidHigh);
    dragBy (*lowMid, { { { 22.0f, 0.0f } } });

    // The first undo removes only the low/mid drag. The second removes the new mid/high drag and
    // returns to the value the closed field left, so the abandoned drag merged into neither later
    // step.
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (kLowMid), 250.0f);
    EXPECT_EQ (value (kMidHigh), afterFirst);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (kMidHigh), afterClose);
}

TEST_F (CrossoverFieldTest, AMissingParameterLeavesMouseAndKeysInert)
{
    // An unknown id builds a field with no parameter behind it.
    CrossoverField orphan (processor.apvts, { "noSuchParameter", "Orphan", "" });
    orphan.setSize (56, 18);
    EXPECT_EQ (orphan.getDisplayText(), "");
    EXPECT_FALSE (orphan.keyPressed (kUp, &orphan));

    SyntheticInput::drag (orphan, nullptr, { 28.0f, 9.0f }, SyntheticInput::left, { { { 30.0f, 0.0f } } });
    orphan.mouseDoubleClick (SyntheticInput::mouse (orphan, { 1.0f, 1.0f }));
    // The entry still opens, so a typed commit is one of the paths that must stay inert.
    orphan.openValueEditor();
    orphan.getValueEditor()->setText ("500", juce::dontSendNotification);
    orphan.closeValueEditor (true, false);
    settle();

    // None of the gestures above writes a parameter or leaves an undo step.
    EXPECT_FALSE (processor.canUndo());
    EXPECT_EQ (value (kLowMid), 250.0f);
}

TEST_F (CrossoverFieldTest, PaintsItsTextOverAnInsetUnderline)
{
    RenderProbe::DumpOnFailure dumps;
    const auto image = dumps.add (RenderProbe::render (*lowMid, juce::Colours::black), "field");
    // Any pixel that differs from the black background counts as drawn.
    const auto drawn = RenderProbe::differsFrom (juce::Colours::black);

    // The underline: the bottom row from x 10 to w - 10.
    EXPECT_EQ (RenderProbe::countWhere (image, { 10, 17, 36, 1 }, drawn), 36);
    // The ten-pixel insets at each end of row 17 stay empty.
    EXPECT_EQ (RenderProbe::countWhere (image, { 0, 17, 10, 1 }, drawn), 0);
    EXPECT_EQ (RenderProbe::countWhere (image, { 46, 17, 10, 1 }, drawn), 0);
    // The text, centred above it.
    const auto text = RenderProbe::boundsWhere (image.getClippedImage ({ 0, 0, 56, 16 }), drawn);
    EXPECT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), 28, 2);
}
