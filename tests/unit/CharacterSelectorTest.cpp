/*
 * Tests for the four-lens character selector, each built on a real processor's parameter state.
 * The fixture creates the selector on the Low band's mode parameter with its timer stopped, so
 * tests advance its animation one timerCallback at a time through ticks. Changes reach it in two
 * ways: pressing a lens through its accessibility handler and pumping the message loop, or setting
 * the parameter from another thread as host automation would. The tests then read toggles, glow
 * levels, lens bounds, focus rings or rendered pixels. makeSelector can be called again mid-test
 * to rebuild the selector from the current parameter value.
 */
#include "editor/KorvaneCharacterSelector.h"
#include "editor/KorvaneEditorTiming.h"
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "style/TarnwellLookAndFeel.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using KorvaneGUI::CharacterSelector;

namespace
{
// Lens indices, which are also the mode parameter's raw values.
constexpr int kSoft = 0, kWarm = 1, kPunchy = 2, kVintage = 3;

/** Counts the value changes a parameter reports, from whichever thread. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and removes itself on destruction, so a counter must not outlive
    // its parameter.
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ChangeCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& param;
    std::atomic<int> changes { 0 }, gestures { 0 };
};

/** A selector on the Low band of a real processor, its timer stopped so the test ticks it. */
struct CharacterSelectorTest : ::testing::Test
{
    TheKorvaneAudioProcessor processor;
    TarnwellLookAndFeel lookAndFeel;
    std::unique_ptr<CharacterSelector> selector;

    CharacterSelectorTest() { makeSelector(); }

    // Destroys the selector first, since it uses the processor's state and the look-and-feel.
    ~CharacterSelectorTest() override
    {
        selector.reset();
    }

    // Replaces any earlier selector. The new one takes its starting mode from the parameter as it
    // stands, and the stopped timer leaves every later step to ticks.
    void makeSelector (const char* paramId = ParameterIds::lowMode, const char* band = "Low")
    {
        selector = std::make_unique<CharacterSelector> (processor.apvts, paramId, band);
        selector->stopTimer();
        selector->setLookAndFeel (&lookAndFeel);
        selector->setSize (252, 92);
    }

    juce::RangedAudioParameter& mode() const { return *processor.apvts.getParameter (ParameterIds::lowMode); }
    // The processor state's raw value, which for this parameter is the mode index itself, as the
    // comparisons with (float) kWarm show.
    float modeValue() const { return processor.apvts.getRawParameterValue (ParameterIds::lowMode)->load(); }

    void setModeFromHostThread (int index)
    {
        // Joining means the value is set before the call returns; the lenses follow only on a
        // later tick.
        std::thread host ([this, index] { harness::set (processor, ParameterIds::lowMode, (float) index); });
        host.join();
    }

    void ticks (int n)
    {
        // Calls the timer callback directly, one animation step per call, so glow steps can be
        // counted exactly whatever the real time.
        for (int i = 0; i < n; ++i)
            selector->timerCallback();
    }

    // One toggle state per lens, in mode order.
    std::vector<bool> toggles() const
    {
        std::vector<bool> states;
        for (int i = 0; i < CharacterSelector::numModes; ++i)
            states.push_back (selector->getLens (i).getToggleState());
        return states;
    }

    /** Presses a lens the way a screen reader does: JUCE's asynchronous click, then the loop runs. */
    void press (int index)
    {
        auto handler = selector->getLens (index).createAccessibilityHandler();
        // A failing ASSERT here ends only this helper, not the test that called it.
        ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
        pumpMessages (20);
    }
};
} // namespace

TEST_F (CharacterSelectorTest, LensesCarryTheirNamesTipsColoursAndTitles)
{
    const struct
    {
        const char* name;
        juce::uint32 accent;
        const char* title;
        const char* tipStart;
    } lenses[] {
        { "SOFT", 0xff3d7ce0, "Low Soft", "Soft: clean below its knee" },
        { "WARM", 0xfff5e8d0, "Low Warm", "Warm: a smooth, gently asymmetric" },
        { "PUNCHY", 0xffffe0ff, "Low Punchy", "Punchy: reacts to transients" },
        { "VINTAGE", 0xffb8f8ff, "Low Vintage", "Vintage: a tape-style curve" },
    };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (lenses[i].name);
        auto& lens = selector->getLens (i);
        // The button text is the upper-case name, the title is the band plus the mixed-case name,
        // and the accessibility description repeats the tooltip.
        EXPECT_EQ (CharacterSelector::nameForMode (i), lenses[i].name);
        EXPECT_EQ (lens.getButtonText(), lenses[i].name);
        EXPECT_EQ (lens.accentColour, juce::Colour (lenses[i].accent));
        EXPECT_EQ (lens.getTitle(), lenses[i].title);
        EXPECT_TRUE (lens.getTooltip().startsWith (lenses[i].tipStart));
        EXPECT_EQ (lens.getDescription(), lens.getTooltip());
        EXPECT_TRUE (lens.getWantsKeyboardFocus());
        // Lenses don't toggle themselves on a click; their toggle state follows the parameter on
        // ticks.
        EXPECT_FALSE (lens.getClickingTogglesState());
        EXPECT_TRUE (lens.isVisible());
        EXPECT_EQ (lens.getToggleState(), i == kSoft);
        // Only the active lens starts fully lit, with no fade-in at construction.
        EXPECT_EQ (lens.glow, i == kSoft ? 1.0f : 0.0f);
    }

    // The hidden slider is the only other child.
    EXPECT_EQ (selector->getNumChildComponents(), 5);
    // The hidden slider is child 0, ahead of the four lenses.
    EXPECT_FALSE (selector->getChildComponent (0)->isVisible());

    // Rebuilding on the High band changes only the band word in the titles.
    makeSelector (ParameterIds::highMode, "High");
    EXPECT_EQ (selector->getLens (kPunchy).getTitle(), "High Punchy");
}

TEST_F (CharacterSelectorTest, RawValuesMapToTheNearestLensAndNaNToSoft)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Raw values round to the nearest lens, with 0.5 going up to Warm, and clamp to 0..3,
    // infinities included; NaN falls to Soft.
    const struct
    {
        float raw;
        int mode;
    } rows[] {
        { 0.0f, kSoft },   { 0.49f, kSoft },   { 0.5f, kWarm },     { 1.5f, kPunchy }, { 2.5f, kVintage },
        { 3.0f, kVintage }, { 7.0f, kVintage }, { -2.0f, kSoft },   { nan, kSoft },    { inf, kVintage },
        { -inf, kSoft },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.raw);
        EXPECT_EQ (CharacterSelector::modeFromRawValue (row.raw), row.mode);
    }
}

TEST_F (CharacterSelectorTest, ANaNFromTheHostShowsSoft)
{
    setModeFromHostThread (kPunchy);
    ticks (25);
    ASSERT_EQ (selector->getCurrentMode(), kPunchy);

    // What a host's NaN leaves in the raw value.
    processor.apvts.getRawParameterValue (ParameterIds::lowMode)->store (std::numeric_limits<float>::quiet_NaN());
    // A single tick brings both the current mode and the toggles back to Soft.
    ticks (1);
    EXPECT_EQ (selector->getCurrentMode(), kSoft);
    EXPECT_EQ (toggles(), (std::vector<bool> { true, false, false, false }));

    // A selector built while the value is NaN starts on Soft too.
    makeSelector();
    EXPECT_EQ (selector->getCurrentMode(), kSoft);
    EXPECT_EQ (selector->getGlowLevel (kSoft), 1.0f);
    ticks (30);
    EXPECT_EQ (selector->getCurrentMode(), kSoft);
}

TEST_F (CharacterSelectorTest, ClickSetsTheParameterOnceAndJoinsTheCurrentUndoStep)
{
    // A knob gesture opens an undo step; the lens click that follows has no gesture of its own.
    auto& drive = *processor.apvts.getParameter (ParameterIds::lowDriveDb);
    drive.beginChangeGesture();
    harness::set (processor, ParameterIds::lowDriveDb, 12.0f);
    drive.endChangeGesture();

    // Created after the drive change, so it counts only what the click does to the mode parameter.
    ChangeCounter counter (mode());
    press (kWarm);

    // The click writes the parameter at once with one value change and no gesture of its own,
    // which is why it joins the undo step the drive gesture opened.
    EXPECT_EQ (modeValue(), (float) kWarm) << "set at once, before any tick";
    EXPECT_EQ (counter.changes.load(), 1);
    EXPECT_EQ (counter.gestures.load(), 0);

    // The toggles catch up only on the next tick.
    ticks (1);
    EXPECT_EQ (toggles(), (std::vector<bool> { false, true, false, false }));

    // One undo brings back both: the click was part of the knob's step.
    processor.apvts.copyState();
    // One undo reverts both the mode and the drive, which goes back from 12 to 0.
    ASSERT_TRUE (processor.undo());
    pumpMessages (20);
    EXPECT_EQ (modeValue(), (float) kSoft);
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::lowDriveDb)->load(), 0.0f);
}

TEST_F (CharacterSelectorTest, ClickingTheActiveLensChangesNothing)
{
    ChangeCounter counter (mode());
    // Pressing the lens that is already active sends no value change, and three ticks leave its
    // glow full.
    press (kSoft);
    ticks (3);

    EXPECT_EQ (counter.changes.load(), 0);
    EXPECT_EQ (modeValue(), (float) kSoft);
    EXPECT_EQ (selector->getGlowLevel (kSoft), 1.0f);
}

TEST_F (CharacterSelectorTest, GlowMovesExactlyOnTheTwentyFifthTickForClicksAndAutomation)
{
    // Both paths must give the same animation: whichever way the value arrives, the selector
    // switches on the first tick.
    for (const bool byClick : { true, false })
    {
        SCOPED_TRACE (byClick ? "click" : "host automation");
        makeSelector();
        ASSERT_EQ (selector->getCurrentMode(), kSoft);

        if (byClick)
            press (kVintage);
        else
            setModeFromHostThread (kVintage);

        ticks (1);
        EXPECT_EQ (selector->getCurrentMode(), kVintage);
        EXPECT_EQ (toggles(), (std::vector<bool> { false, false, false, true }));
        // The first tick moves a quarter of the glow from Soft to Vintage; the remaining three
        // quarters take the next 24 ticks and finish exactly on the 25th.
        EXPECT_FLOAT_EQ (selector->getGlowLevel (kVintage), 0.25f);
        EXPECT_FLOAT_EQ (selector->getGlowLevel (kSoft), 0.75f);

        ticks (23);
        EXPECT_LT (selector->getGlowLevel (kVintage), 1.0f) << "tick 24";
        EXPECT_GT (selector->getGlowLevel (kSoft), 0.0f);

        ticks (1);
        EXPECT_EQ (selector->getGlowLevel (kVintage), 1.0f) << "tick 25";
        EXPECT_EQ (selector->getGlowLevel (kSoft), 0.0f);
        // The lens's own glow field, which drawing uses, matches the selector's level once the
        // glow settles.
        EXPECT_EQ (selector->getLens (kVintage).glow, 1.0f);
        EXPECT_EQ (selector->getLens (kSoft).glow, 0.0f);
        EXPECT_EQ (selector->getGlowLevel (kWarm), 0.0f);

        // Back to Soft for the next row.
        setModeFromHostThread (kSoft);
        ticks (25);
        EXPECT_EQ (selector->getGlowLevel (kSoft), 1.0f);
    }
}

TEST_F (CharacterSelectorTest, RunsOnItsOwnTimerWithTheMessageLoop)
{
    // Here the timer runs for real at the editor's period, so pumping the message loop moves both
    // the hidden slider and the lenses.
    selector->startTimer (KorvaneGUI::timerPeriodMs);
    setModeFromHostThread (kPunchy);

    // The attachment moves the hidden slider asynchronously; the timer moves the lenses.
    pumpMessages (120);
    EXPECT_EQ (selector->getCurrentMode(), kPunchy);
    EXPECT_TRUE (selector->getLens (kPunchy).getToggleState());
}

TEST_F (CharacterSelectorTest, AccessibilityReadsACheckableToggleCheckedOnlyWhenActive)
{
    for (int i = 0; i < 4; ++i)
    {
        auto handler = selector->getLens (i).createAccessibilityHandler();
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
        EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::toggle));
        // For example, SOFT gives Low plus S plus oft, which is Low Soft.
        EXPECT_EQ (handler->getTitle(), "Low " + CharacterSelector::nameForMode (i).substring (0, 1)
                                            + CharacterSelector::nameForMode (i).substring (1).toLowerCase());
        EXPECT_EQ (handler->getDescription(), CharacterSelector::tooltipForMode (i));
        // Each lens is checkable, and only the one matching the parameter reports checked.
        EXPECT_TRUE (handler->getCurrentState().isCheckable());
        EXPECT_EQ (handler->getCurrentState().isChecked(), i == kSoft);
    }

    // The toggle action clicks too; the checked state follows on the next tick.
    auto warm = selector->getLens (kWarm).createAccessibilityHandler();
    // The toggle action clicks just as press does.
    ASSERT_TRUE (warm->getActions().invoke (juce::AccessibilityActionType::toggle));
    pumpMessages (20);
    ticks (1);
    EXPECT_TRUE (warm->getCurrentState().isChecked());
    EXPECT_FALSE (selector->getLens (kSoft).createAccessibilityHandler()->getCurrentState().isChecked());
}

TEST_F (CharacterSelectorTest, FocusRingOnlyForFocusThatDidNotComeFromAClick)
{
    auto& lens = selector->getLens (kWarm);

    // The ring appears for keyboard or direct focus but not for a mouse click, and losing focus
    // hides it.
    lens.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_TRUE (lens.showFocusRing);
    lens.focusLost (juce::Component::focusChangedByTabKey);
    EXPECT_FALSE (lens.showFocusRing);

    lens.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (lens.showFocusRing);
    lens.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (lens.showFocusRing);
}

TEST_F (CharacterSelectorTest, AWindowThatGetsTheFocusBackGivesTheLensTheRingItHadBefore)
{
    // A window losing the input focus tells the lens as a click would, with nothing focused after
    // it, and gives the focus back directly.
    auto& lens = selector->getLens (kWarm);
    // A loss that looks like a click hides the ring but remembers it, so a direct regain brings
    // back whatever the first gain gave: a ring after Tab, none after a click.
    for (const auto cause : { juce::Component::focusChangedByTabKey, juce::Component::focusChangedByMouseClick })
    {
        lens.focusGained (cause);
        const auto ring = lens.showFocusRing;
        lens.focusLost (juce::Component::focusChangedByMouseClick);
        EXPECT_FALSE (lens.showFocusRing);
        lens.focusGained (juce::Component::focusChangedDirectly);
        EXPECT_EQ (lens.showFocusRing, ring) << (int) cause;
        lens.focusLost (juce::Component::focusChangedByTabKey);
    }
}

TEST_F (CharacterSelectorTest, LensesLieInFixedSlotsThatShrinkFromTheRight)
{
    // In the 252 × 92 row, four 56-pixel slots with 2-pixel gaps take 230 pixels, centred at (252
    // − 230) / 2 = 11 and vertically at (92 − 56) / 2 = 18. The narrower rows start at x −6 and
    // cut the later slots short.
    const struct
    {
        int width, height;
        std::vector<juce::Rectangle<int>> lenses;
    } rows[] {
        { 252, 92, { { 11, 18, 56, 56 }, { 69, 18, 56, 56 }, { 127, 18, 56, 56 }, { 185, 18, 56, 56 } } },
        // Narrower than the row: slots and gaps are taken from the left until the width runs out.
        { 150, 92, { { -6, 18, 56, 56 }, { 52, 18, 56, 56 }, { 110, 18, 46, 56 }, { 144, 18, 12, 56 } } },
        { 60, 40, { { -6, -7, 56, 56 }, { 52, -7, 14, 56 }, { 54, -7, 12, 56 }, { 54, -7, 12, 56 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height));
        selector->setSize (row.width, row.height);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (selector->getLens (i).getBounds(), row.lenses[(size_t) i]) << "lens " << i;
    }
}

TEST_F (CharacterSelectorTest, TheActiveLensGlowsInItsColourAndTheOthersStayDark)
{
    RenderProbe::DumpOnFailure dumps;
    const juce::Colour backdrop (0xff121316);

    // The pixel two to the right of and two below each lens centre is taken as that lens's core
    // colour.
    const auto coreOf = [&] (const juce::Image& image, int index)
    {
        const auto centre = selector->getLens (index).getBounds().getCentre();
        return image.getPixelAt (centre.x + 2, centre.y + 2);
    };

    // dumps.add keeps each image for a dump if a check fails, and savePng writes a picture of each
    // state.
    const auto soft = dumps.add (RenderProbe::render (*selector, backdrop), "soft");
    RenderProbe::savePng (soft, "character-selector-soft");

    // The Soft core leans towards its blue; Warm's is near the dark core colour.
    const auto softCore = coreOf (soft, kSoft);
    EXPECT_GT (softCore.getBlue(), softCore.getRed() + 40);
    // An unlit lens's core stays dark, below 0.15 perceived brightness.
    EXPECT_LT (coreOf (soft, kWarm).getPerceivedBrightness(), 0.15f);

    setModeFromHostThread (kVintage);
    // Twenty-five ticks complete the glow move, as the glow test shows.
    ticks (25);
    const auto vintage = dumps.add (RenderProbe::render (*selector, backdrop), "vintage");
    RenderProbe::savePng (vintage, "character-selector-vintage");

    EXPECT_LT (coreOf (vintage, kSoft).getPerceivedBrightness(), 0.15f);
    const auto vintageCore = coreOf (vintage, kVintage);
    EXPECT_GT (vintageCore.getPerceivedBrightness(), 0.5f);
    EXPECT_GT (vintageCore.getGreen(), vintageCore.getRed());

    // The lit name takes the accent colour; the caption is drawn above the lenses.
    const auto nameArea = selector->getLens (kVintage).getBounds().withY (74).withHeight (14);
    EXPECT_GT (RenderProbe::brightest (vintage, nameArea).getPerceivedBrightness(),
               RenderProbe::brightest (vintage, selector->getLens (kSoft).getBounds().withY (74).withHeight (14)).getPerceivedBrightness());
    // More than 20 pixels in rows 4 to 20 must differ from the backdrop by over 30, which is where
    // the caption is drawn.
    EXPECT_GT (RenderProbe::countWhere (vintage, { 0, 4, 252, 17 }, RenderProbe::differsFrom (backdrop, 30)), 20);
}
