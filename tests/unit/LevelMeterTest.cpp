/*
 * Tests the level meter: its decibel conversion and peak-hold ballistics through static functions,
 * the read-out text, the mirrored layout of input and output sides, the fill colours, per-channel
 * clip caps cleared by a click or an accessibility press, and its accessible title and
 * description. Pixel checks render a meter onto black through RenderProbe and register each image
 * with a DumpOnFailure member. RepaintCounter counts whole-component repaints, so the tests can
 * require that only a real change of state repaints.
 */
#include "editor/KorvaneLevelMeter.h"
#include "style/TarnwellPalette.h"
#include "support/RenderProbe.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <limits>

using KorvaneGUI::Meter;

namespace
{
// A single click at (5, 5) on c, with no modifiers, timed now and not dragged, for calling
// mouseDown without a real window.
juce::MouseEvent clickOn (juce::Component& c)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
}

struct MeterTest : ::testing::Test
{
    Meter input { "Input", Meter::Side::input };
    Meter output { "Output", Meter::Side::output };
    RenderProbe::DumpOnFailure dumps;

    MeterTest()
    {
        // The pixel coordinates in the tests below are written for this 74 by 300 size.
        input.setSize (74, 300);
        output.setSize (74, 300);
        // Repaints only travel for visible components.
        input.setVisible (true);
        output.setVisible (true);
    }

    juce::Image draw (Meter& meter, const juce::String& name)
    {
        return dumps.add (RenderProbe::render (meter, juce::Colours::black), name);
    }
};

// All pixel checks in this file compare colours with this tolerance of 6.
bool colourNear (juce::Colour c, juce::Colour expected)
{
    return RenderProbe::near (c, expected, 6);
}
} // namespace

// Levels at or below 1e-4 (-80 dB), negative values and NaN read as the -48 dB floor; values above
// 4 (+12 dB), infinity included, read as +12.
TEST (MeterBallistics, LinearPeaksInDecibels)
{
    const struct
    {
        float linear, db;
    } cases[] {
        { 0.0f, -48.0f }, { -0.5f, -48.0f }, { std::numeric_limits<float>::quiet_NaN(), -48.0f }, { 1.0e-4f, -48.0f },
        { 0.5f, -6.0206f }, { 1.0f, 0.0f }, { 4.0f, 12.0f }, { std::numeric_limits<float>::infinity(), 12.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Meter::toDb (c.linear), c.db, 1.0e-4f) << c.linear;
}

TEST (MeterBallistics, HoldsThenFallsAtTwentyDecibelsPerSecondNeverBelowTheLevel)
{
    // A peak at -6 dB at t = 10 s, then silence, ticked every 33 ms.
    Meter::Hold held { -48.0f, 0.0 };
    // nextHold takes the held state, the level in dB, the current time and the previous tick's
    // time; a louder level is taken at once.
    held = Meter::nextHold (held, -6.0f, 10.0, 9.967);
    EXPECT_EQ (held.db, -6.0f);

    double previous = 10.0, t = 10.0;
    // Every tick up to 11.25 s, 1.25 s after the peak, must still read -6 dB.
    while (t + 0.033 <= 11.25)
    {
        t += 0.033;
        held = Meter::nextHold (held, -48.0f, t, previous);
        previous = t;
        EXPECT_EQ (held.db, -6.0f) << "still holding at " << t;
    }

    const struct
    {
        double now;
        float level, expected;
    } steps[] {
        { 11.30, -48.0f, -6.0f - 20.0f * (float) (11.30 - previous) },
        { 11.40, -48.0f, -6.0f - 20.0f * (float) (11.30 - previous) - 2.0f },
        { 11.50, -20.0f, -6.0f - 20.0f * (float) (11.30 - previous) - 4.0f },
        { 12.50, -20.0f, -20.0f }, // the fall stops at the current level
    };
    // The fall at 11.30 s is 20 dB/s over the time since the last tick only, and each later 0.1 s
    // step takes off 2 dB until the level at 11.50 s stops it.
    for (const auto& step : steps)
    {
        held = Meter::nextHold (held, step.level, step.now, previous);
        previous = step.now;
        EXPECT_NEAR (held.db, step.expected, 1.0e-4f) << step.now;
    }

    // A higher peak is taken at once and restarts the hold.
    held = Meter::nextHold (held, -3.0f, 13.0, previous);
    EXPECT_EQ (held.db, -3.0f);
    EXPECT_EQ (held.since, 13.0);
    // 1.2 s after the new peak it is still held.
    held = Meter::nextHold (held, -48.0f, 14.2, 13.0);
    EXPECT_EQ (held.db, -3.0f);
}

TEST (MeterBallistics, ReachesTheFloorAboutTwoSecondsAfterTheHold)
{
    Meter meter ("Input", Meter::Side::input);
    // -6 dB peak at 1 s, then silence every 33 ms.
    meter.setLevels (0.5f, 0.0f, 1.0);
    double t = 1.0;
    while (meter.getPeakHoldDb (0) > Meter::floorDb)
    {
        t += 0.033;
        meter.setLevels (0.0f, 0.0f, t);
        // Keeps the loop from running forever if the held value never reaches the floor.
        ASSERT_LT (t, 10.0);
    }
    // The fall from -6 dB to the -48 dB floor is 42 dB at 20 dB/s, so it ends about 2.1 s after
    // the hold.
    EXPECT_NEAR (t - 1.0 - Meter::holdSeconds, 42.0 / 20.0, 0.05);
    EXPECT_EQ (meter.getLevelDb (0), Meter::floorDb);
    // At the floor the read-out shows -inf rather than a number.
    EXPECT_EQ (meter.getReadoutText(), "-inf");
}

TEST_F (MeterTest, ReadoutShowsTheHigherHeldPeak)
{
    const struct
    {
        float left, right;
        const char* text;
    } cases[] { { 0.0f, 0.0f, "-inf" }, { 0.5f, 0.0f, "-6.0" }, { 0.25f, 1.0f, "0.0" }, { 4.0f, 0.0f, "12.0" }, { 1.4962f, 0.0f, "3.5" },
                { 0.9999f, 0.0f, "0.0" } }; // just below full scale: never "-0.0"

    for (const auto& c : cases)
    {
        Meter meter ("Output", Meter::Side::output);
        // A fresh meter per row, so one row's held peak cannot raise another's read-out.
        meter.setLevels (c.left, c.right, 1.0);
        EXPECT_EQ (meter.getReadoutText(), c.text) << c.left << " " << c.right;
    }
}

TEST_F (MeterTest, LayoutMirrorsWithTheSide)
{
    const auto in = draw (input, "input-silent");
    const auto out = draw (output, "output-silent");
    // A column counts as a gap between bars when its pixel at mid-height, y 150, is the panel
    // colour.
    const auto isPanel = [] (const juce::Image& image, int x) { return colourNear (image.getPixelAt (x, 150), TarnwellPalette::backgroundPanel); };
    const auto text = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Pixels brighter than 0.25 in an area, which here picks out label text.
        return RenderProbe::countWhere (image, area, [] (juce::Colour c) { return c.getBrightness() > 0.25f; });
    };

    // Input: bars at x 6 and 20, labels right of them; output: bars at 44 and 58, labels left.
    for (const auto x : { 11, 25 })
    {
        EXPECT_TRUE (isPanel (in, x));
        EXPECT_FALSE (isPanel (out, x));
    }
    for (const auto x : { 49, 63 })
    {
        EXPECT_TRUE (isPanel (out, x));
        EXPECT_FALSE (isPanel (in, x));
    }
    // The label column from x 41 holds text on the input meter and the one from x 12 on the output
    // meter; each is empty on the other side.
    EXPECT_GT (text (in, { 41, 20, 21, 262 }), 20);
    EXPECT_EQ (text (in, { 12, 20, 21, 262 }), 0);
    EXPECT_GT (text (out, { 12, 20, 21, 262 }), 20);
    EXPECT_EQ (text (out, { 41, 20, 21, 262 }), 0);
}

TEST_F (MeterTest, FullScaleFillsToTheTopInTwoColours)
{
    input.setLevels (1.0f, 0.0f, 1.0);
    const auto image = draw (input, "full-scale-left");

    // Left bar at x 6: near-clip colour at the top, the label colour lower down.
    EXPECT_TRUE (colourNear (image.getPixelAt (11, 30), TarnwellPalette::meterNearClip));
    // The lower fill is the label colour at alpha 0xd9 laid over the panel.
    const auto lower = TarnwellPalette::backgroundPanel.overlaidWith (TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0xd9));
    EXPECT_TRUE (colourNear (image.getPixelAt (11, 200), lower));
    // The silent right bar has neither fill nor held line.
    EXPECT_EQ (RenderProbe::countWhere (image, { 21, 26, 7, 250 }, [] (juce::Colour c) { return c.getBrightness() > 0.4f; }), 0);
}

TEST_F (MeterTest, ClipCapsLatchPerChannelAndAClickClearsBoth)
{
    input.setLevels (0.1f, 0.1f, 1.0);
    {
        RepaintCounter repaints (input);
        // Only a newly latched cap repaints, so latching the same channel again or passing false
        // keeps the count at 1.
        input.latchClips (true, false);
        EXPECT_EQ (repaints.whole(), 1);
        input.latchClips (true, false);
        input.latchClips (false, false);
        EXPECT_EQ (repaints.whole(), 1) << "no new cap, no repaint";
    }
    // Passing false did not clear the left latch.
    EXPECT_TRUE (input.clipLatchedLeft);
    EXPECT_FALSE (input.clipLatchedRight);

    const auto capped = draw (input, "clip-left");
    const auto red = [] (juce::Colour c) { return colourNear (c, TarnwellPalette::clipWarning); };
    // The 9 by 5 strip at y 25 over the left bar holds the cap; the same strip over the right bar
    // holds none.
    EXPECT_GT (RenderProbe::countWhere (capped, { 7, 25, 9, 5 }, red), 15) << "cap over the left bar";
    EXPECT_EQ (RenderProbe::countWhere (capped, { 21, 25, 9, 5 }, red), 0);
    // The held line of the clipped channel is in the clip colour even at -20 dB; the read-out too.
    EXPECT_GT (RenderProbe::countWhere (capped, { 7, 25, 9, 252 }, red), RenderProbe::countWhere (capped, { 7, 25, 9, 6 }, red));
    // The strip at the bottom, y 284 to 299, is where the read-out is drawn.
    EXPECT_GT (RenderProbe::countWhere (capped, { 0, 284, 36, 16 }, red), 0);

    {
        RepaintCounter clicks (input);
        // A click clears both latches and repaints once.
        input.mouseDown (clickOn (input));
        EXPECT_FALSE (input.clipLatchedLeft);
        EXPECT_EQ (clicks.whole(), 1);
        input.mouseDown (clickOn (input));
        EXPECT_EQ (clicks.whole(), 1) << "a click with nothing latched changes nothing";
    }

    // After clearing, no pixel anywhere is in the clip colour.
    EXPECT_EQ (RenderProbe::countWhere (draw (input, "cleared"), input.getLocalBounds(), red), 0);
}

TEST_F (MeterTest, AnAccessibilityPressClearsTheCapsAsAClickDoes)
{
    // For the keyboard and screen readers, which cannot click the meter.
    for (auto* meter : { &input, &output })
    {
        SCOPED_TRACE (meter->getTitle());
        const auto handler = meter->createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        // Press is the one action the test invokes, so its presence is required first.
        ASSERT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));

        meter->latchClips (true, true);
        RepaintCounter repaints (*meter);
        // invoke returns true when the press action exists and ran.
        EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
        EXPECT_FALSE (meter->clipLatchedLeft);
        EXPECT_FALSE (meter->clipLatchedRight);
        EXPECT_EQ (repaints.whole(), 1);

        handler->getActions().invoke (juce::AccessibilityActionType::press);
        EXPECT_EQ (repaints.whole(), 1) << "nothing latched, nothing to repaint";
    }
}

TEST_F (MeterTest, TitleAndDescriptionFollowTheName)
{
    // The title is the name given at construction followed by " level".
    EXPECT_EQ (input.getTitle(), "Input level");
    EXPECT_EQ (input.getDescription(), "Input peak level, left and right. Click to clear a clip indication.");
}
