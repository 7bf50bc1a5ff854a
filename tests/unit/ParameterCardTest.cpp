/*
 * Tests ParameterCard, a knob with a caption, a fading value read-out and a text value field,
 * together with CrossoverField, against a harness processor's parameter state. The fixture
 * inherits WidgetHarness, which supplies processor, hostSets, value, settle, pause, type and
 * undoAll, and builds three cards at 124 x 160. Input is synthetic: mouse events go to the slider
 * and to the card, and keys go to keyPressed. Timers are either stopped, with ticks driven through
 * timerCallback, or allowed to run through settle and pause. Results are read from parameter
 * values, undo step counts, read-out alpha and rendered pixels.
 */
#include "editor/KorvaneCrossoverField.h"
#include "editor/KorvaneParameterCard.h"
#include "engine/ParameterIds.h"
#include "style/TarnwellPalette.h"
#include "support/ExpectedJuceAssertions.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"
#include "support/SyntheticInput.h"
#include "support/WidgetHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <locale>
#include <optional>

using KorvaneGUI::ParameterCard;

namespace
{
const juce::KeyPress kUp (juce::KeyPress::upKey), kDown (juce::KeyPress::downKey);
const juce::KeyPress kShiftUp (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0);
// Centre of the default knob bounds (6, 21, 112, 117): 6 + 56 = 62 and 21 + 58.5 rounds to 80.
const juce::Point<float> kKnobCentre { 62.0f, 80.0f };
// The card's bottom 18 rows, where the read-out and the value field sit in the default layout.
const juce::Rectangle<int> kReadoutStrip { 0, 142, 124, 18 };

bool bright (juce::Colour c) { return c.getPerceivedBrightness() > 0.6f; }

/** The number punctuation a host in a comma-decimal region installs: "1.234,5". */
struct CommaDecimal final : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Digits are grouped in threes.
    std::string do_grouping() const override { return "\3"; }
};

/** Installs a process-wide C++ locale for its scope; the previous one comes back however the scope ends. */
class ScopedGlobalLocale
{
public:
    // std::locale::global returns the locale it replaces, which is kept so the destructor can
    // restore it.
    explicit ScopedGlobalLocale (const std::locale& locale) : previous (std::locale::global (locale)) {}
    ~ScopedGlobalLocale() { std::locale::global (previous); }

private:
    std::locale previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedGlobalLocale)
};

// Base classes are built before members, so the processor that make uses already exists when the
// three cards below are created.
struct ParameterCardTest : ::testing::Test, WidgetHarness
{
    std::unique_ptr<ParameterCard> drive = make ("DRIVE", ParameterIds::midDriveDb, "Mid band Drive.");
    std::unique_ptr<ParameterCard> trim = make ("TRIM", ParameterIds::outputTrimDb, "Output Trim.");
    std::unique_ptr<ParameterCard> mix = make ("MIX", ParameterIds::lowMixPct, "");
    RenderProbe::DumpOnFailure dumps;

    std::unique_ptr<ParameterCard> make (const juce::String& caption, const juce::String& id, const juce::String& tooltip, int variant = 0)
    {
        // Variant 0 is the default layout; 1 is the compact one used in the layout test.
        auto card = std::make_unique<ParameterCard> (processor.apvts, ParameterCard::Config { caption, id, tooltip, variant });
        card->setSize (124, 160);
        return card;
    }

    void ticks (ParameterCard& card, int count)
    {
        // Calling timerCallback directly makes the tick count exact, independent of real time.
        for (int i = 0; i < count; ++i)
            card.timerCallback();
    }

    /** Lets a read-out that is showing fade out completely. */
    void fadeOut (ParameterCard& card) { ticks (card, 40); }

    void dragKnob (ParameterCard& card, juce::ModifierKeys pressMods, std::initializer_list<SyntheticInput::DragStep> steps)
    {
        // The press starts at the knob's centre, and the card is passed so that it sees the mouse
        // events too.
        SyntheticInput::drag (card.slider, &card, card.slider.getLocalBounds().getCentre().toFloat(), pressMods, steps);
        settle();
    }
};
} // namespace

// Default layout: the value field is 96 wide and centred, 14 + 96 + 14 = 124. The compact variant
// at 100 x 90 gives 2 + 96 + 2.
TEST_F (ParameterCardTest, LaysOutKnobAndValueFieldInBothVariants)
{
    EXPECT_EQ (drive->slider.getBounds(), juce::Rectangle<int> (6, 21, 112, 117));
    drive->openValueEditor();
    EXPECT_EQ (drive->getValueEditor()->getBounds(), juce::Rectangle<int> (14, 142, 96, 18));

    auto compact = make ("MIX", ParameterIds::midMixPct, "", 1);
    compact->setSize (100, 90);
    EXPECT_EQ (compact->slider.getBounds(), juce::Rectangle<int> (4, 18, 92, 52));
    compact->openValueEditor();
    EXPECT_EQ (compact->getValueEditor()->getBounds(), juce::Rectangle<int> (2, 74, 96, 16));

    // Too small for its parts: nothing goes negative.
    drive->setSize (10, 6);
    // At 10 x 6 the knob keeps its offsets but its size clamps at 0 instead of going negative.
    EXPECT_EQ (drive->slider.getBounds(), juce::Rectangle<int> (6, 4, 0, 0));
}

TEST_F (ParameterCardTest, KnobTakesTitleDescriptionAndRangeFromCaptionTooltipAndParameter)
{
    auto globalMix = make ("GLOBAL  MIX", ParameterIds::globalMixPct, "Blend.");
    // Each word of the caption is capitalised and the rest lower-cased; the double space is kept.
    EXPECT_EQ (globalMix->slider.getTitle(), "Global  Mix");
    EXPECT_EQ (drive->slider.getTitle(), "Drive");
    EXPECT_EQ (drive->slider.getDescription(), "Mid band Drive. Arrow keys step the value.");
    // The arrow-key hint is appended after a space even when the tooltip is empty.
    EXPECT_EQ (mix->slider.getDescription(), " Arrow keys step the value.");
    EXPECT_EQ (drive->slider.getTooltip(), "Mid band Drive.");
    EXPECT_TRUE (drive->slider.getWantsKeyboardFocus());
    EXPECT_EQ (drive->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The range and the double-click value come from the parameter; trim runs from -24 to 24 and
    // resets to 0.
    EXPECT_EQ (trim->slider.getMinimum(), -24.0);
    EXPECT_EQ (trim->slider.getMaximum(), 24.0);
    EXPECT_EQ (trim->slider.getDoubleClickReturnValue(), 0.0);
}

// dB values show two decimals and % values one. Only trim gets a "+", and only above zero, so
// drive at 12.5 has none and 0.01 gives "+0.01".
TEST_F (ParameterCardTest, ReadoutShowsTheValueWithItsUnitAndASignOnlyForPositiveTrim)
{
    const struct
    {
        ParameterCard* card;
        juce::String id;
        float value;
        const char* text;
    } rows[] {
        { trim.get(), ParameterIds::outputTrimDb, 3.2f, "+3.20 dB" },  { trim.get(), ParameterIds::outputTrimDb, 0.0f, "0.00 dB" },
        { trim.get(), ParameterIds::outputTrimDb, -3.0f, "-3.00 dB" }, { trim.get(), ParameterIds::outputTrimDb, 0.01f, "+0.01 dB" },
        { drive.get(), ParameterIds::midDriveDb, 12.5f, "12.50 dB" },  { drive.get(), ParameterIds::midDriveDb, 0.0f, "0.00 dB" },
        { mix.get(), ParameterIds::lowMixPct, 50.0f, "50.0 %" },       { mix.get(), ParameterIds::lowMixPct, 100.0f, "100.0 %" },
    };

    for (const auto& row : rows)
    {
        hostSets (row.id, row.value);
        EXPECT_EQ (row.card->getReadoutText(), row.text);
    }
}

TEST_F (ParameterCardTest, AHostsNaNReadsAndStepsFromTheRangeStart)
{
    // JUCE flags every read of the parameter while the host's NaN stands in it (in builds that
    // check), its knob attachment's included, until the key step below replaces it.
    std::optional<ExpectedJuceAssertions> hostFault;
    // Held in an optional so that the expected assertions end once the key step has replaced the
    // NaN, not at the end of the test.
    hostFault.emplace ("juce_NormalisableRange.h");
    processor.apvts.getParameter (ParameterIds::outputTrimDb)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    settle();
    ASSERT_TRUE (std::isnan (value (ParameterIds::outputTrimDb)));
    // A NaN is shown as the range start, -24 for trim, on both the read-out and the knob.
    EXPECT_EQ (trim->getReadoutText(), "-24.00 dB");
    EXPECT_EQ (trim->slider.getValue(), -24.0);
    EXPECT_TRUE (std::isnan (value (ParameterIds::outputTrimDb))); // shown at the start, not written back
    dumps.add (RenderProbe::render (*trim, juce::Colours::black), "nan-trim");

    trim->openValueEditor();
    EXPECT_EQ (trim->getValueEditor()->getText(), "-24.00");
    trim->closeValueEditor (false, false);

    EXPECT_TRUE (trim->keyPressed (kUp, &trim->slider));
    hostFault.reset();
    // The key step starts from -24: one hundredth of the 48 dB travel is 0.48, giving -23.52.
    EXPECT_FLOAT_EQ (value (ParameterIds::outputTrimDb), -23.52f);
}

// With the timer stopped, the read-out stays at alpha 1 for 22 ticks and then loses 0.1 a tick.
// Tick 23 gives 0.9, tick 31 gives 0.1 and tick 32 gives 0, for 22 + 10 ticks in total.
TEST_F (ParameterCardTest, ReadoutHolds22TicksAfterTheLastChangeAndIsGone10TicksLater)
{
    drive->stopTimer(); // ticks come from the test alone
    EXPECT_EQ (drive->getReadoutAlpha(), 0.0f);

    EXPECT_TRUE (drive->keyPressed (kUp, &drive->slider));
    EXPECT_EQ (drive->getReadoutAlpha(), 1.0f);
    ticks (*drive, 22);
    EXPECT_EQ (drive->getReadoutAlpha(), 1.0f);
    ticks (*drive, 1);
    EXPECT_NEAR (drive->getReadoutAlpha(), 0.9f, 1.0e-6f);
    ticks (*drive, 8);
    EXPECT_GT (drive->getReadoutAlpha(), 0.0f);
    ticks (*drive, 1);
    EXPECT_EQ (drive->getReadoutAlpha(), 0.0f);
}

TEST_F (ParameterCardTest, ReadoutStartsHiddenAwayFromTheRangeStartAndShowsOnTheFirstChange)
{
    // Mix starts at 100, away from its range start of 0, and the read-out must still begin hidden.
    ASSERT_EQ (value (ParameterIds::lowMixPct), 100.0f);
    mix->stopTimer(); // ticks come from the test alone
    EXPECT_EQ (mix->getReadoutAlpha(), 0.0f);
    auto opened = dumps.add (RenderProbe::render (*mix, juce::Colours::black), "mix-opened");
    EXPECT_EQ (RenderProbe::countWhere (opened, kReadoutStrip, bright), 0);

    ticks (*mix, 3);
    EXPECT_EQ (mix->getReadoutAlpha(), 0.0f);
    auto ticked = dumps.add (RenderProbe::render (*mix, juce::Colours::black), "mix-ticked");
    EXPECT_EQ (RenderProbe::countWhere (ticked, kReadoutStrip, bright), 0);

    EXPECT_TRUE (mix->keyPressed (kDown, &mix->slider));
    EXPECT_EQ (mix->getReadoutAlpha(), 1.0f);
    auto changed = dumps.add (RenderProbe::render (*mix, juce::Colours::black), "mix-changed");
    EXPECT_GT (RenderProbe::countWhere (changed, kReadoutStrip, bright), 10);
}

TEST_F (ParameterCardTest, HostAutomationBringsTheReadoutUpLikeAUserChange)
{
    drive->stopTimer(); // ticks come from the test alone
    // A change from outside the card, with no key or mouse involved, still restarts the 22-tick
    // hold.
    harness::set (processor, ParameterIds::midDriveDb, 6.0f);
    settle();
    EXPECT_FLOAT_EQ ((float) drive->slider.getValue(), 6.0f);
    EXPECT_EQ (drive->getReadoutAlpha(), 1.0f);
    ticks (*drive, 22);
    EXPECT_EQ (drive->getReadoutAlpha(), 1.0f);
    ticks (*drive, 10);
    EXPECT_EQ (drive->getReadoutAlpha(), 0.0f);
}

TEST_F (ParameterCardTest, AnOpenValueFieldKeepsTheReadoutUpAndHidesItsText)
{
    drive->openValueEditor();
    // 60 ticks is well past hold plus fade, yet an open field keeps alpha at 1.
    ticks (*drive, 60);
    EXPECT_EQ (drive->getReadoutAlpha(), 1.0f);

    // The render with the field open is only dumped; the assertions use the renders after closing.
    auto withField = RenderProbe::render (*drive, juce::Colours::black);
    drive->closeValueEditor (false, false);
    auto readout = dumps.add (RenderProbe::render (*drive, juce::Colours::black), "readout");
    fadeOut (*drive);
    auto faded = dumps.add (RenderProbe::render (*drive, juce::Colours::black), "faded");
    dumps.add (withField, "field");

    EXPECT_GT (RenderProbe::countWhere (readout, kReadoutStrip, bright), 10);
    EXPECT_EQ (RenderProbe::countWhere (faded, kReadoutStrip, bright), 0);
    // The caption stays.
    EXPECT_GT (RenderProbe::countWhere (faded, { 0, 0, 124, 17 }, RenderProbe::differsFrom (juce::Colours::black)), 10);
}

TEST_F (ParameterCardTest, ValueTextIsWrittenAndReadTheSameUnderACommaDecimalLocale)
{
    hostSets (ParameterIds::midDriveDb, 12.5f);
    hostSets (ParameterIds::outputTrimDb, -3.2f);
    hostSets (ParameterIds::crossoverMidHighHz, 3030.0f);
    KorvaneGUI::CrossoverField crossover (processor.apvts, { ParameterIds::crossoverMidHighHz, "Mid/High crossover", "" });
    crossover.setSize (56, 18);

    // Installed after the cards and the field exist and after the values are set, so only the
    // formatting and parsing below run under the comma locale.
    const ScopedGlobalLocale commaDecimal (std::locale (std::locale::classic(), new CommaDecimal));
    ASSERT_EQ (juce::String (12.5, 2), "12,50"); // JUCE's number text follows the process locale

    const struct
    {
        ParameterCard* card;
        juce::String id, readout, field;
        float value;
    } rows[] {
        { drive.get(), ParameterIds::midDriveDb, "12.50 dB", "12.50", 12.5f },
        { trim.get(), ParameterIds::outputTrimDb, "-3.20 dB", "-3.20", -3.2f },
        { mix.get(), ParameterIds::lowMixPct, "100.0 %", "100.0", 100.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // Read-outs and field text keep "." as the decimal point whatever the process locale.
        EXPECT_EQ (row.card->getReadoutText(), row.readout);
        row.card->openValueEditor();
        ASSERT_NE (row.card->getValueEditor(), nullptr);
        EXPECT_EQ (row.card->getValueEditor()->getText(), row.field);
        // Return with unchanged text must write back the same value, not a misread one.
        row.card->getValueEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // unchanged
        settle();
        EXPECT_EQ (row.card->getValueEditor(), nullptr);
        EXPECT_FLOAT_EQ (value (row.id), row.value);
    }

    crossover.openValueEditor();
    ASSERT_NE (crossover.getValueEditor(), nullptr);
    // The crossover field shows whole hertz with no decimals.
    EXPECT_EQ (crossover.getValueEditor()->getText(), "3030");
    crossover.getValueEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ (value (ParameterIds::crossoverMidHighHz), 3030.0f);
}

// Drive runs from 0 to 24. An arrow key moves one hundredth of that, 0.24, and Shift moves one
// thousandth, 0.024, snapped to the 0.01 step. Right and left act as up and down.
TEST_F (ParameterCardTest, ArrowKeysStepAHundredthOrAThousandthOfTheTravelAsOneUndoStepEach)
{
    const struct
    {
        float from;
        juce::KeyPress key;
        float expected;
    } rows[] {
        { 0.0f, kUp, 0.24f },
        { 0.0f, juce::KeyPress (juce::KeyPress::rightKey), 0.24f },
        { 0.0f, kShiftUp, 0.02f }, // 0.024 snapped to the 0.01 step
        { 12.0f, kDown, 11.76f },
        { 12.0f, juce::KeyPress (juce::KeyPress::leftKey), 11.76f },
        { 24.0f, kUp, 24.0f },
        { 0.0f, kDown, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.from) + " " + row.key.getTextDescription());
        hostSets (ParameterIds::midDriveDb, row.from);
        EXPECT_TRUE (drive->keyPressed (row.key, &drive->slider));
        settle();
        EXPECT_FLOAT_EQ (value (ParameterIds::midDriveDb), row.expected);
        // A key that hits a range end changes nothing and records no undo step; any other step
        // records exactly one.
        EXPECT_EQ (undoAll(), juce::exactlyEqual (row.expected, row.from) ? 0 : 1);
        EXPECT_FLOAT_EQ (value (ParameterIds::midDriveDb), row.from);
    }
}

TEST_F (ParameterCardTest, KeysWithCtrlAltOrCommandAndOtherKeysArePassedOn)
{
    using MK = juce::ModifierKeys;
    // Ctrl, Alt or Command, Alt+Shift included, makes even arrows and Return pass through
    // unhandled.
    for (int mods : std::initializer_list<int> { MK::ctrlModifier, MK::altModifier, MK::commandModifier, MK::altModifier | MK::shiftModifier })
        for (auto code : { juce::KeyPress::upKey, juce::KeyPress::leftKey, juce::KeyPress::returnKey })
            EXPECT_FALSE (drive->keyPressed (juce::KeyPress (code, MK (mods), 0), &drive->slider));

    EXPECT_FALSE (drive->keyPressed (juce::KeyPress ('x'), &drive->slider));
    EXPECT_FALSE (drive->keyPressed (juce::KeyPress (juce::KeyPress::homeKey), &drive->slider));
    EXPECT_EQ (value (ParameterIds::midDriveDb), 0.0f);
    EXPECT_EQ (drive->getValueEditor(), nullptr);
    EXPECT_EQ (drive->getReadoutAlpha(), 0.0f);

    EXPECT_TRUE (drive->keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &drive->slider));
    // Plain Return is handled and opens the value field.
    EXPECT_NE (drive->getValueEditor(), nullptr);
}

// Each row is a drag on drive from 0 and the value it must leave. Unmodified, 25 pixels up or
// right give 2.4 dB, which is 0.096 a pixel. Shift held at the press makes it five times finer,
// 0.48, so 125 pixels are needed for 2.4. Shift pressed or released later in the drag has no
// effect.
TEST_F (ParameterCardTest, ShiftAtThePressMakesTheWholeDragFiveTimesFiner)
{
    using SyntheticInput::left;
    using SyntheticInput::shiftLeft;
    const struct
    {
        const char* name;
        juce::ModifierKeys pressMods;
        std::vector<SyntheticInput::DragStep> steps;
        float expected;
    } rows[] {
        { "25 up", left, { { { 0.0f, -25.0f } } }, 2.4f },
        { "25 right", left, { { { 25.0f, 0.0f } } }, 2.4f },
        { "25 up, Shift at the press", shiftLeft, { { { 0.0f, -25.0f }, shiftLeft } }, 0.48f },
        { "125 up, Shift at the press", shiftLeft, { { { 0.0f, -125.0f }, shiftLeft } }, 2.4f },
        { "Shift pressed during the drag", left, { { { 0.0f, -10.0f } }, { { 0.0f, -25.0f }, shiftLeft } }, 2.4f },
        { "Shift released during the drag", shiftLeft, { { { 0.0f, -10.0f }, shiftLeft }, { { 0.0f, -25.0f } } }, 0.48f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        hostSets (ParameterIds::midDriveDb, 0.0f);
        const auto from = drive->slider.getLocalBounds().getCentre().toFloat();
        const auto down = SyntheticInput::mouse (drive->slider, from, row.pressMods, from);
        drive->slider.mouseDown (down);
        // The same press goes to the slider and to the card, as real routing would deliver it.
        drive->mouseDown (down);
        for (const auto& step : row.steps)
            drive->slider.mouseDrag (SyntheticInput::mouse (drive->slider, from + step.offset, step.mods, from));
        drive->slider.mouseUp (SyntheticInput::mouse (drive->slider, from + row.steps.back().offset, row.steps.back().mods, from));
        settle();

        EXPECT_NEAR (value (ParameterIds::midDriveDb), row.expected, 0.005f);
        // Each drag, however many moves it has, is one undo step.
        EXPECT_EQ (undoAll(), 1);
    }
}

// Typed text may carry spaces, a "+", a comma decimal or its unit in any case. Values are clamped
// to the range (-30 gives -24, the huge number gives 24) and rounded to 0.01 (-3.456 gives -3.46).
TEST_F (ParameterCardTest, TypedValuesApplyOnReturnAsOneUndoStep)
{
    const struct
    {
        ParameterCard* card;
        juce::String id, text;
        float expected;
    } rows[] {
        { drive.get(), ParameterIds::midDriveDb, "6", 6.0f },          { trim.get(), ParameterIds::outputTrimDb, " +3.2", 3.2f },
        { trim.get(), ParameterIds::outputTrimDb, "-30", -24.0f },     { trim.get(), ParameterIds::outputTrimDb, "-3.456", -3.46f },
        { drive.get(), ParameterIds::midDriveDb, "99999999999999999999999", 24.0f },
        { mix.get(), ParameterIds::lowMixPct, "50", 50.0f },           { mix.get(), ParameterIds::lowMixPct, "7,5", 7.5f },
        { mix.get(), ParameterIds::lowMixPct, "55 %", 55.0f },         { mix.get(), ParameterIds::lowMixPct, ",5%", 0.5f },
        { trim.get(), ParameterIds::outputTrimDb, "-3,2 dB", -3.2f },  { drive.get(), ParameterIds::midDriveDb, " 12.5DB ", 12.5f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id + " \"" + row.text + "\"");
        // The start value differs from every expected result, so each row must produce exactly one
        // undo step.
        const auto before = row.id == ParameterIds::lowMixPct ? 100.0f : 5.0f;
        hostSets (row.id, before);
        type (*row.card, row.text);
        EXPECT_NEAR (value (row.id), row.expected, 1.0e-5f);
        EXPECT_EQ (undoAll(), 1);
        EXPECT_FLOAT_EQ (value (row.id), before);
    }
}

TEST_F (ParameterCardTest, TextThatIsNotANumberAndEscapeChangeNothing)
{
    // The parameter's own reading makes any text a number, so these used to set the minimum or the end.
    hostSets (ParameterIds::lowMixPct, 55.0f);
    // Rejected for mix: a missing number, the wrong unit, inner spaces, several commas, exponents,
    // infinities, trailing characters and a doubled %. Nothing is written and no undo step is
    // recorded.
    for (const auto* text : { "abc", "%", "-", ".", "55 dB", "5 5", "7,5,1", "1e3", "inf", "-inf", "1e999", "x7", "55 %x", "45%%" })
    {
        SCOPED_TRACE (text);
        type (*mix, text);
        EXPECT_EQ (value (ParameterIds::lowMixPct), 55.0f);
        EXPECT_FALSE (processor.canUndo());
    }

    hostSets (ParameterIds::midDriveDb, 5.0f);
    // For drive, empty text, NaN spellings, a unit that only begins with dB, and trailing
    // punctuation are rejected too; the knob must not take on a NaN.
    for (const auto* text : { "", "nan", "NaN", "-3 dBFS", "12 dB!" })
    {
        SCOPED_TRACE (text);
        type (*drive, text);
        EXPECT_EQ (value (ParameterIds::midDriveDb), 5.0f);
        EXPECT_FALSE (std::isnan (drive->slider.getValue()));
        EXPECT_FALSE (processor.canUndo());
    }

    // Escape closes the field without applying its text.
    type (*drive, "12", juce::KeyPress::escapeKey);
    EXPECT_EQ (value (ParameterIds::midDriveDb), 5.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (ParameterCardTest, ValueFieldOpensWithTheKnobsTextAndTitle)
{
    hostSets (ParameterIds::outputTrimDb, 3.2f);
    trim->openValueEditor();
    auto* editor = trim->getValueEditor();
    ASSERT_NE (editor, nullptr);
    // The field shows the number without its unit, and its title is the caption in title case plus
    // " value".
    EXPECT_EQ (editor->getText(), "3.20");
    EXPECT_EQ (editor->getTitle(), "Trim value");

    trim->openValueEditor();
    // Opening again while a field is open keeps the same editor.
    EXPECT_EQ (trim->getValueEditor(), editor);
}

TEST_F (ParameterCardTest, RightClickOrCtrlClickOpensTheValueFieldOnKnobOrCard)
{
    for (auto mods : { SyntheticInput::right, SyntheticInput::ctrlLeft })
    {
        dragKnob (*drive, mods, {});
        EXPECT_NE (drive->getValueEditor(), nullptr);
        drive->closeValueEditor (false, false);

        // Point (60, 5) lies in the caption area above the knob, so the card itself handles this
        // press.
        drive->mouseDown (SyntheticInput::mouse (*drive, { 60.0f, 5.0f }, mods));
        EXPECT_NE (drive->getValueEditor(), nullptr);
        drive->closeValueEditor (false, false);
    }

    // A plain left click on the card opens nothing, changes nothing and records nothing.
    drive->mouseDown (SyntheticInput::mouse (*drive, { 60.0f, 5.0f }));
    EXPECT_EQ (drive->getValueEditor(), nullptr);
    EXPECT_EQ (value (ParameterIds::midDriveDb), 0.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (ParameterCardTest, ThePressThatOpensTheValueFieldNeverTurnsTheKnob)
{
    using SyntheticInput::ctrlLeft;
    using SyntheticInput::left;
    using SyntheticInput::right;
    // Each row is a drag whose press opens the field; the knob must stay put even if the modifier
    // is let go mid-drag, and the field shows the value from before the drag.
    const struct
    {
        const char* name;
        ParameterCard* card;
        juce::String id;
        juce::ModifierKeys pressMods;
        std::initializer_list<SyntheticInput::DragStep> steps;
        const char* text;
    } rows[] {
        { "right-drag", drive.get(), ParameterIds::midDriveDb, right, { { { 0.0f, -60.0f }, right }, { { 40.0f, -90.0f }, right } }, "12.50" },
        { "Ctrl-drag", trim.get(), ParameterIds::outputTrimDb, ctrlLeft, { { { 0.0f, -60.0f }, ctrlLeft } }, "-3.20" },
        { "Ctrl let go mid-drag", mix.get(), ParameterIds::lowMixPct, ctrlLeft, { { { 0.0f, 30.0f }, ctrlLeft }, { { 0.0f, 80.0f }, left } }, "100.0" },
    };

    hostSets (ParameterIds::midDriveDb, 12.5f);
    hostSets (ParameterIds::outputTrimDb, -3.2f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto before = value (row.id);
        dragKnob (*row.card, row.pressMods, row.steps);
        EXPECT_EQ (value (row.id), before);
        ASSERT_NE (row.card->getValueEditor(), nullptr);
        EXPECT_EQ (row.card->getValueEditor()->getText(), row.text);
    }

    // A second right or Ctrl press on the knob makes a double click: still no reset to the default.
    for (auto mods : { right, ctrlLeft })
    {
        // Click count 2 makes this press the second of a double click.
        const auto second = SyntheticInput::mouse (drive->slider, kKnobCentre, mods, kKnobCentre, 2);
        drive->slider.mouseDown (second);
        drive->mouseDown (second);
        drive->slider.mouseUp (second);
        drive->slider.mouseDoubleClick (second);
    }
    // 12.5, not drive's reset value of 0.
    EXPECT_EQ (value (ParameterIds::midDriveDb), 12.5f);

    pause(); // a change would reach the undo history on the parameter state's timer
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (ParameterCardTest, LosingFocusAppliesOnALaterTurnOfTheLoop)
{
    drive->openValueEditor();
    drive->getValueEditor()->setText ("7.5", juce::dontSendNotification);
    drive->getValueEditor()->onFocusLost();
    // Losing focus does not apply at once; the value changes only once the event loop has run.
    EXPECT_EQ (value (ParameterIds::midDriveDb), 0.0f);

    settle();
    EXPECT_EQ (drive->getValueEditor(), nullptr);
    EXPECT_EQ (value (ParameterIds::midDriveDb), 7.5f);
    EXPECT_EQ (undoAll(), 1);
}

TEST_F (ParameterCardTest, ClosingTheWindowWithTheFieldOpenOrItsFocusLossPendingWritesNothing)
{
    drive->openValueEditor();
    drive->getValueEditor()->setText ("7.5", juce::dontSendNotification);
    drive->getValueEditor()->onFocusLost();
    trim->openValueEditor();
    trim->getValueEditor()->setText ("6", juce::dontSendNotification);

    // Destroying the cards stands in for closing the window: neither the pending focus loss nor
    // the open field may write after its card is gone.
    drive.reset();
    trim.reset();
    settle();

    EXPECT_EQ (value (ParameterIds::midDriveDb), 0.0f);
    EXPECT_EQ (value (ParameterIds::outputTrimDb), 0.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (ParameterCardTest, EachDragTypedValueResetAndKeyStepIsOneUndoStep)
{
    // 50 pixels at 0.096 a pixel give 4.8 dB; each pause lets the change reach the undo history as
    // its own step.
    dragKnob (*drive, SyntheticInput::left, { { { 0.0f, -50.0f } } }); // 4.8 dB
    pause();
    type (*drive, "10");
    pause();
    drive->slider.mouseDoubleClick (SyntheticInput::mouse (drive->slider, kKnobCentre, SyntheticInput::left, kKnobCentre, 2));
    pause();
    drive->keyPressed (kUp, &drive->slider);
    settle();
    ASSERT_FLOAT_EQ (value (ParameterIds::midDriveDb), 0.24f);

    // Undo walks back through the key step, the reset, the typed value and the drag, in that
    // order, and then nothing is left.
    for (auto expected : { 0.0f, 10.0f, 4.8f, 0.0f })
    {
        ASSERT_TRUE (processor.undo());
        EXPECT_NEAR (value (ParameterIds::midDriveDb), expected, 0.005f);
    }
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (ParameterCardTest, ClosingMidDragLeavesNoGestureOpen)
{
    const auto from = drive->slider.getLocalBounds().getCentre().toFloat();
    const auto down = SyntheticInput::mouse (drive->slider, from, SyntheticInput::left, from);
    drive->slider.mouseDown (down);
    drive->mouseDown (down);
    drive->slider.mouseDrag (SyntheticInput::mouse (drive->slider, from + juce::Point<float> (0.0f, -25.0f), SyntheticInput::left, from));
    // The card is destroyed while its drag is still running, and the value reached, 2.4, stays.
    drive.reset(); // the host closes the window before the release
    settle();
    ASSERT_NEAR (value (ParameterIds::midDriveDb), 2.4f, 0.005f);

    // The crossover field opens no transaction of its own: with a gesture left open, its two drags
    // would merge into one step.
    for (const auto* id : { ParameterIds::crossoverLowMidHz, ParameterIds::crossoverMidHighHz })
    {
        KorvaneGUI::CrossoverField field (processor.apvts, { id, "Crossover", "" });
        field.setSize (56, 18);
        // A 22-pixel drag to the right on each field; low-mid moves from 250 to 348.
        SyntheticInput::drag (field, nullptr, { 28.0f, 9.0f }, SyntheticInput::left, { { { 22.0f, 0.0f } } });
        settle();
    }
    ASSERT_EQ (value (ParameterIds::crossoverLowMidHz), 348.0f);

    ASSERT_TRUE (processor.undo());
    // The first undo restores only mid-high and the second only low-mid. Drive keeps 2.4, so the
    // unfinished drag did not absorb the later drags.
    EXPECT_EQ (value (ParameterIds::crossoverMidHighHz), 3000.0f);
    EXPECT_EQ (value (ParameterIds::crossoverLowMidHz), 348.0f);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (ParameterIds::crossoverLowMidHz), 250.0f);
    EXPECT_NEAR (value (ParameterIds::midDriveDb), 2.4f, 0.005f);
}
