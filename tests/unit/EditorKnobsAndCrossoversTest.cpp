/*
 * Tests the knob cards and crossover fields: where each sits and its ID, title and text; that no
 * value readout shows when a window opens; the tab order through the band columns; the Global Mix
 * description while a band is soloed; and how undo groups drags that were still held when the
 * window closed. The processor, host-side parameter setting, value reading and message pumping all
 * come from WidgetHarness. The fixture opens an editor over that processor and can replace it
 * mid-test with a new one.
 */
#include "editor/KorvaneParameterCard.h"
#include "editor/PluginEditor.h"
#include "engine/ParameterIds.h"
#include "support/RenderProbe.h"
#include "support/SyntheticInput.h"
#include "support/WidgetHarness.h"

#include <gtest/gtest.h>

namespace
{
// WidgetHarness is a base class, so its processor is constructed before the editor member's
// initializer calls open().
struct EditorKnobsTest : ::testing::Test, WidgetHarness
{
    std::unique_ptr<TheKorvaneAudioProcessorEditor> editor = open();

    std::unique_ptr<TheKorvaneAudioProcessorEditor> open()
    {
        return std::unique_ptr<TheKorvaneAudioProcessorEditor> (dynamic_cast<TheKorvaneAudioProcessorEditor*> (processor.createEditor()));
    }

    juce::Component& content() { return *editor->findChildWithID ("nativeContent"); }

    // Looks first among the face's direct children, then one level down inside each card. A miss
    // records a failure and returns the face itself, so the caller never dereferences null and the
    // test goes on reporting.
    juce::Component& child (const juce::String& id)
    {
        auto* c = content().findChildWithID (id);
        if (c == nullptr)
            for (auto* card : content().getChildren())
                if ((c = card->findChildWithID (id)) != nullptr)
                    break;
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? *c : content();
    }

    /** The card that holds the knob with this component ID. */
    juce::Component& cardOf (const juce::String& knobId) { return *child (knobId).getParentComponent(); }
};
} // namespace

// Each knob has its title and a card at its design rectangle, and each card is a direct child of
// the face. The two crossover fields sit in the header band at y 80.
TEST_F (EditorKnobsTest, KnobsAndFieldsSitOnTheirDesignRectanglesWithTheirIds)
{
    const struct
    {
        juce::String knobId, title;
        juce::Rectangle<int> card;
    } knobs[] {
        { ParameterIds::lowDriveDb, "Low Drive", { 128, 224, 124, 160 } },   { ParameterIds::lowMixPct, "Low Mix", { 258, 240, 106, 128 } },
        { ParameterIds::midDriveDb, "Mid Drive", { 404, 224, 124, 160 } },   { ParameterIds::midMixPct, "Mid Mix", { 534, 240, 106, 128 } },
        { ParameterIds::highDriveDb, "High Drive", { 680, 224, 124, 160 } }, { ParameterIds::highMixPct, "High Mix", { 810, 240, 106, 128 } },
        { "outputTrim", "Trim", { 948, 122, 104, 136 } },                    { "globalMix", "Global Mix", { 948, 266, 104, 136 } },
    };

    for (const auto& knob : knobs)
    {
        auto& slider = child (knob.knobId);
        EXPECT_EQ (slider.getTitle(), knob.title);
        EXPECT_EQ (cardOf (knob.knobId).getBounds(), knob.card) << knob.knobId;
        EXPECT_EQ (cardOf (knob.knobId).getParentComponent(), &content());
    }

    EXPECT_EQ (child ("crossoverLowMid").getBounds(), juce::Rectangle<int> (356, 80, 56, 18));
    EXPECT_EQ (child ("crossoverMidHigh").getBounds(), juce::Rectangle<int> (632, 80, 56, 18));
    EXPECT_EQ (child ("crossoverLowMid").getTitle(), "Low/Mid crossover");
    EXPECT_TRUE (dynamic_cast<juce::SettableTooltipClient&> (child ("crossoverMidHigh")).getTooltip().endsWith ("Values resolve in 10 Hz steps."));
    EXPECT_TRUE (child (ParameterIds::midDriveDb).getDescription().startsWith ("Mid band Drive: gain into this band's Character curve"));
}

// The Mid Drive value is set to 12.5 before the editor opens, so it is off its start value when
// the window appears.
TEST_F (EditorKnobsTest, NoReadoutShowsWhenTheWindowOpens)
{
    // Every Mix card and Global Mix stand at 100 %, Trim mid-range, the Drives at their start.
    hostSets (ParameterIds::midDriveDb, 12.5f);
    // open() builds the new editor before the assignment destroys the old one, so for a moment
    // both exist over the same processor.
    editor = open();
    const auto ids = { ParameterIds::lowDriveDb, ParameterIds::lowMixPct, ParameterIds::midDriveDb, ParameterIds::midMixPct,
                       ParameterIds::highDriveDb, ParameterIds::highMixPct, "outputTrim", "globalMix" };
    // Lists every card whose readout alpha is above zero; an empty string means no readout is
    // visible.
    const auto readouts = [&]
    {
        juce::StringArray shown;
        for (const auto* id : ids)
            if (dynamic_cast<KorvaneGUI::ParameterCard&> (cardOf (id)).getReadoutAlpha() > 0.0f)
                shown.add (id);
        return shown.joinIntoString (", ");
    };

    EXPECT_EQ (readouts(), juce::String());
    pumpMessages (120); // the cards' first timer ticks
    EXPECT_EQ (readouts(), juce::String());
}

TEST_F (EditorKnobsTest, TabRunsThroughEachBandColumnWithItsCrossoverThenTheOutputColumn)
{
    // Each column's character lenses come first; this test is about what follows them.
    juce::StringArray order;
    // Uses the default focus traverser over the whole editor and drops the four character-lens
    // titles of each column, leaving the controls that follow them.
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (editor.get()))
        if (! c->getTitle().matchesWildcard ("* Soft", false) && ! c->getTitle().matchesWildcard ("* Warm", false)
            && ! c->getTitle().matchesWildcard ("* Punchy", false) && ! c->getTitle().matchesWildcard ("* Vintage", false))
            order.add (c->getTitle());

    const juce::StringArray expected { "About The Korvane",
                                       "Low Drive", "Low Mix", "Low Solo", "Low/Mid crossover",
                                       "Mid Drive", "Mid Mix", "Mid Solo", "Mid/High crossover",
                                       "High Drive", "High Mix", "High Solo",
                                       "Trim", "Global Mix", "Auto Gain" };
    ASSERT_GE (order.size(), expected.size()) << order.joinIntoString (", ");
    // Keeps only the first expected.size() entries, so the header controls after Auto Gain play no
    // part in this test.
    order.removeRange (expected.size(), order.size());
    EXPECT_EQ (order, expected) << order.joinIntoString (", ");
}

// Normally the description is the tooltip plus an arrow-key note. While any band is soloed, the
// description becomes the tooltip plus a suspension note instead, and the tooltip itself never
// changes.
TEST_F (EditorKnobsTest, SoloAppendsTheSuspensionNoteToTheGlobalMixDescriptionOnly)
{
    auto& globalMix = dynamic_cast<juce::Slider&> (child ("globalMix"));
    const auto tooltip = globalMix.getTooltip();
    ASSERT_TRUE (tooltip.startsWith ("Global Mix: blends the unprocessed signal"));
    EXPECT_EQ (globalMix.getDescription(), tooltip + " Arrow keys step the value.");

    hostSets (ParameterIds::midSolo, 1.0f);
    // The description only updates on a timer tick, hence the manual call after each parameter
    // change.
    editor->timerCallback();
    EXPECT_EQ (globalMix.getDescription(), tooltip + " Suspended: a band is soloed, so only soloed bands are heard.");
    EXPECT_EQ (globalMix.getTooltip(), tooltip);

    hostSets (ParameterIds::highSolo, 1.0f);
    editor->timerCallback();
    EXPECT_EQ (globalMix.getDescription(), tooltip + " Suspended: a band is soloed, so only soloed bands are heard.");

    // The note clears only once every solo is off; turning off Mid alone while High is soloed
    // would leave it in place.
    hostSets (ParameterIds::midSolo, 0.0f);
    hostSets (ParameterIds::highSolo, 0.0f);
    editor->timerCallback();
    EXPECT_EQ (globalMix.getDescription(), tooltip);
}

// Two drags are still held when the editor is destroyed. Each must end where it stood, and must
// not merge with drags in the next window: the two later drags undo as two separate steps.
TEST_F (EditorKnobsTest, ClosingTheWindowMidDragLeavesLaterDragsTheirOwnUndoSteps)
{
    // A knob drag and a crossover drag, both still held when the host closes the window.
    auto& knob = child (ParameterIds::highDriveDb);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto down = SyntheticInput::mouse (knob, centre, SyntheticInput::left, centre);
    knob.mouseDown (down);
    // The knob's card gets the same mouseDown as the knob itself.
    knob.getParentComponent()->mouseDown (down);
    // Moves 25 px up from the press point, which brings High Drive to about 2.4.
    knob.mouseDrag (SyntheticInput::mouse (knob, centre + juce::Point<float> (0.0f, -25.0f), SyntheticInput::left, centre));

    auto& field = child ("crossoverLowMid");
    field.mouseDown (SyntheticInput::mouse (field, { 28.0f, 9.0f }, SyntheticInput::left, { 28.0f, 9.0f }));
    // Moves the Low/Mid field 22 px right of the press point, which gives 348 Hz.
    field.mouseDrag (SyntheticInput::mouse (field, { 50.0f, 9.0f }, SyntheticInput::left, { 28.0f, 9.0f }));
    // Destroys the editor while both buttons are still held; no mouseUp ever arrives.
    editor.reset();
    pause();
    ASSERT_NEAR (value (ParameterIds::highDriveDb), 2.4f, 0.005f);
    ASSERT_EQ (value (ParameterIds::crossoverLowMidHz), 348.0f);

    // A new window: the next two drags are two steps.
    editor = open();
    SyntheticInput::drag (child ("crossoverMidHigh"), nullptr, { 28.0f, 9.0f }, SyntheticInput::left, { { { 22.0f, 0.0f } } });
    settle();
    SyntheticInput::drag (child ("crossoverLowMid"), nullptr, { 28.0f, 9.0f }, SyntheticInput::left, { { { 1.0f, 0.0f } } });
    settle();
    ASSERT_GT (value (ParameterIds::crossoverMidHighHz), 3000.0f);
    // 353 Hz shows the 1 px drag was applied on top of the 348 Hz that the interrupted drag left.
    ASSERT_EQ (value (ParameterIds::crossoverLowMidHz), 353.0f);

    // The first undo reverts only the latest drag (Low/Mid back to 348 Hz); the second reverts
    // Mid/High to 3000 Hz. So the interrupted drags were not folded into either step.
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (ParameterIds::crossoverLowMidHz), 348.0f);
    EXPECT_GT (value (ParameterIds::crossoverMidHighHz), 3000.0f);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (value (ParameterIds::crossoverMidHighHz), 3000.0f);
    EXPECT_EQ (value (ParameterIds::crossoverLowMidHz), 348.0f);
}
