/*
 * Renders TarnwellLookAndFeel's rotary slider into images and checks the drawing by its pixels:
 * how many step ticks it draws and where they sit, which tick lights in stepped mode, the
 * pointer's angle and reach, the value arc, and how far anything spills past the given rectangle.
 * The KnobTest fixture attaches the look-and-feel to a single slider. Each test first sets that
 * slider's normalisable range, which the rows show decides between stepped and continuous drawing.
 * knob() then draws it through RenderProbe and registers the image with DumpOnFailure. runsAround
 * turns a ring of pixels into angles, and wrapped() brings those angles into [0, 2 pi) before they
 * are compared with the arc's ends.
 */
#include "style/TarnwellLookAndFeel.h"
#include "style/TarnwellPalette.h"
#include "support/RenderProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Screen angles with y pointing down: the arc starts at lower left (0.75 pi), passes straight up
// (1.5 pi) and ends at lower right (2.25 pi, the same as 0.25 pi), sweeping 1.5 pi.
constexpr float kStart = 0.75f * pi, kEnd = 2.25f * pi;
const juce::Colour kBlack { 0xff000000 };
// Used as the fill colour so that reddish() can pick out the lit tick and nothing else.
const juce::Colour kLitRed { 0xffff0000 };

struct KnobTest : ::testing::Test
{
    TarnwellLookAndFeel lf;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    RenderProbe::DumpOnFailure dumps;

    // Every test draws through this slider, so its range and colours are what drawRotarySlider
    // reads.
    KnobTest() { slider.setLookAndFeel (&lf); }
    // Detaches the look-and-feel before the members are destroyed.
    ~KnobTest() override { slider.setLookAndFeel (nullptr); }

    /** The knob for a w x h rectangle drawn `margin` in from the image's edges. */
    juce::Image knob (int w, int h, float pos, juce::Colour background = kBlack, int margin = 0, const juce::String& name = "knob")
    {
        // The image grows by the margin on every side while the knob is drawn at (margin, margin),
        // so anything drawn past the rectangle still lands in the image; the name carries size and
        // position for the failure dumps.
        return dumps.add (RenderProbe::draw (w + 2 * margin, h + 2 * margin, background, [&] (juce::Graphics& g)
        {
            lf.drawRotarySlider (g, margin, margin, w, h, pos, kStart, kEnd, slider);
        }), name + "-" + juce::String (w) + "x" + juce::String (h) + "-" + juce::String (pos));
    }
};

/** Samples the circle of radius r about c from straight down, clockwise, and returns the angles
    (radians, screen convention) of the middles of the runs of pixels that match.
*/
std::vector<float> runsAround (const juce::Image& image, juce::Point<float> c, float r, const std::function<bool (juce::Colour)>& match)
{
    std::vector<float> middles;
    // 3600 steps around the circle, so each sample is 0.1 degree (about 0.0017 rad) from the next.
    constexpr int samples = 3600;
    int runStart = -1;

    // Starting straight down puts the seam midway in the gap between kEnd and kStart; the extra
    // pass at i == samples counts as a miss, so a run still open at the end is closed.
    for (int i = 0; i <= samples; ++i)
    {
        const auto a = 0.5f * pi + 2.0f * pi * (float) i / (float) samples;
        const auto p = c + juce::Point<float> (r * std::cos (a), r * std::sin (a));
        // Coordinates are truncated to whole pixels.
        const bool hit = i < samples && match (image.getPixelAt ((int) p.x, (int) p.y));

        if (hit && runStart < 0)
            runStart = i;
        else if (! hit && runStart >= 0)
        {
            // The run's middle sample is (runStart + i - 1) / 2; for a run over samples 10 to 19
            // (i = 20 is the first miss) that is 14.5, i.e. 0.5 pi + 2 pi * 14.5 / 3600. The
            // result can pass 2 pi, hence wrapped() in the checks.
            middles.push_back (0.5f * pi + 2.0f * pi * 0.5f * (float) (runStart + i - 1) / (float) samples);
            runStart = -1;
        }
    }

    return middles;
}

bool visible (juce::Colour c)
{
    // Anything brighter than near-black counts, so track, ticks, pointer and shadow all match on a
    // black background.
    return c.getPerceivedBrightness() > 0.08f;
}

bool reddish (juce::Colour c)
{
    // Matches the red fill while rejecting white, grey and yellow pixels.
    return c.getRed() > 150 && c.getGreen() < 60;
}

/** Angle in [0, 2 pi). */
float wrapped (float a)
{
    // std::fmod keeps the sign of its first argument, so negative angles still need 2 pi added:
    // wrapped(-0.1) is 2 pi - 0.1, and wrapped(2.25 pi) is 0.25 pi.
    a = std::fmod (a, 2.0f * pi);
    return a < 0.0f ? a + 2.0f * pi : a;
}
} // namespace

TEST_F (KnobTest, TickCountFollowsTheStepCount)
{
    const struct
    {
        double start, end, interval;
        int ticks;
    } rows[] {
        { 0, 1, 1, 2 },      { 0, 2, 1, 3 },       { 0, 3, 1, 4 },         { 0, 4, 1, 5 },   { 0, 5, 1, 6 },
        { 0, 6, 1, 12 },     { 0, 24, 0.01, 12 },  { 0, 100, 0.1, 12 },    { 0, 1, 0, 12 },
        { 0, 2.5, 1, 4 },    // 2.5 steps round away from zero to 3
        { 0, 0.5, 1, 2 },    // 0.5 steps round to 1
        { 60, 900, 1, 12 },
    };

    // 100 x 100: area 88, R 44; ticks run from R + 2.5 outwards.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.start) + " .. " + juce::String (row.end) + " step " + juce::String (row.interval));
        // The rows show up to five steps giving steps + 1 ticks, while six or more steps, or an
        // interval of 0, give 12 ticks.
        slider.setNormalisableRange ({ row.start, row.end, row.interval });
        const auto image = knob (100, 100, 0.3f);
        // Radius R + 4.25 lies inside the ticks, which begin at R + 2.5.
        const auto ticks = runsAround (image, { 50.0f, 50.0f }, 44.0f + 4.25f, visible);
        EXPECT_EQ ((int) ticks.size(), row.ticks);

        if (! ticks.empty())
        {
            // The first and last ticks sit on the arc's ends to within 0.03 rad (about 1.7
            // degrees).
            EXPECT_NEAR (wrapped (ticks.front()), wrapped (kStart), 0.03f);
            EXPECT_NEAR (wrapped (ticks.back()), wrapped (kEnd), 0.03f);
        }
    }
}

TEST_F (KnobTest, SteppedModeLightsTheNearestTickRoundingHalvesUp)
{
    slider.setColour (juce::Slider::rotarySliderFillColourId, kLitRed);

    const struct
    {
        double end;
        float pos;
        int lit;
    } rows[] {
        { 5, 0.0f, 0 }, { 5, 0.5f, 3 }, // 2.5 rounds away from zero (juce::roundToInt gives 2)
        { 5, 1.0f, 5 }, { 4, 0.6f, 2 }, { 4, 0.65f, 3 }, { 1, 0.5f, 1 }, { 2, 0.24f, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.end) + " steps at " + juce::String (row.pos));
        slider.setNormalisableRange ({ 0.0, row.end, 1.0 });
        const auto image = knob (100, 100, row.pos);
        // Radius R + 6 crosses the ticks, and exactly one reddish run must be found there.
        const auto lit = runsAround (image, { 50.0f, 50.0f }, 44.0f + 6.0f, reddish);
        ASSERT_EQ (lit.size(), 1u);
        // For example, with end 4 and pos 0.65 the value is 2.6 steps, which lights tick 3 at
        // kStart + 3 / 4 * 1.5 pi = 1.875 pi; with pos 0.6 it is 2.4 steps, so tick 2 lights.
        const auto expected = kStart + (float) row.lit / (float) row.end * (kEnd - kStart);
        EXPECT_NEAR (wrapped (lit.front()), wrapped (expected), 0.03f);
    }
}

TEST_F (KnobTest, PointerFollowsTheValue)
{
    slider.setNormalisableRange ({ 0.0, 24.0, 0.01 });

    for (const auto pos : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (pos);
        const auto image = knob (100, 100, pos);
        // The pointer is the near-white part of the drawing.
        const auto isPointer = [] (juce::Colour c) { return c.getRed() > 0xb0 && c.getGreen() > 0xb0 && c.getBlue() > 0xb0; };

        juce::Point<float> sum;
        float farthest = 0.0f;
        int count = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (isPointer (image.getPixelAt (x, y)))
                {
                    // Each pixel's centre is taken relative to the knob's centre (50, 50), so the
                    // summed offsets point along the pointer.
                    const juce::Point<float> p ((float) x + 0.5f - 50.0f, (float) y + 0.5f - 50.0f);
                    sum += p;
                    farthest = juce::jmax (farthest, p.getDistanceFromOrigin());
                    ++count;
                }

        // Enough pointer pixels for the direction of their sum to mean something.
        ASSERT_GT (count, 20);
        // For example, pos 0.5 gives 0.75 pi + 0.75 pi = 1.5 pi, which is straight up.
        const auto theta = kStart + pos * (kEnd - kStart);
        EXPECT_NEAR (wrapped (std::atan2 (sum.y, sum.x)), wrapped (theta), 0.05f);
        // The pointer's tip ends about 4.5 inside R = 44.
        EXPECT_NEAR (farthest, 44.0f - 4.5f, 1.5f);
    }

    // At 0.5 on the cards' arc the pointer stands straight up.
    const auto up = RenderProbe::boundsWhere (knob (100, 100, 0.5f), [] (juce::Colour c) { return c.getRed() > 0xb0 && c.getGreen() > 0xb0; });
    // Pixels with high red and green (white or yellow) centre on x 50 and lie entirely above the
    // centre row.
    EXPECT_NEAR (up.toFloat().getCentreX(), 50.0f, 1.0f);
    EXPECT_LT (up.getBottom(), 50);
}

TEST_F (KnobTest, ValueArcGrowsFromNothingToTheWholeTrack)
{
    const auto trackPixelBrightness = [this] (float pos, float angle)
    {
        const auto image = knob (100, 100, pos);
        // Just outside R, on the track that the value arc lights up.
        const auto r = 44.0f + 1.3f;
        return image.getPixelAt ((int) (50.0f + r * std::cos (angle)), (int) (50.0f + r * std::sin (angle))).getPerceivedBrightness();
    };
    // The arc reaches straight up at pos 0.5; nearEnd lies 0.1 rad short of where the arc
    // finishes.
    const auto top = 1.5f * pi, nearEnd = kEnd - 0.1f;

    slider.setNormalisableRange ({ 0.0, 100.0, 0.1 });
    const auto trackOnly = trackPixelBrightness (0.0f, top);
    EXPECT_LT (trackOnly, 0.15f) << "only the dim track at 0";
    EXPECT_GT (trackPixelBrightness (1.0f, top), trackOnly + 0.2f);
    EXPECT_GT (trackPixelBrightness (1.0f, nearEnd), trackOnly + 0.2f) << "the whole track at 1";
    // At pos 0.45 the arc ends at 0.75 pi + 0.675 pi = 1.425 pi, still short of the top.
    EXPECT_LT (trackPixelBrightness (0.45f, top), 0.15f) << "not yet at the top below 0.5";

    // Three steps of 1 give stepped drawing, which draws no value arc even at pos 1.
    slider.setNormalisableRange ({ 0.0, 3.0, 1.0 });
    EXPECT_LT (trackPixelBrightness (1.0f, top), 0.15f) << "no value arc in stepped mode";
}

TEST_F (KnobTest, ContinuousKnobDrawsNothingOutsideItsRectangle)
{
    slider.setNormalisableRange ({ 0.0, 24.0, 0.01 });
    // On a mid grey, a darker shadow and a lighter highlight both show up as a difference.
    const juce::Colour grey { 0xff808080 };

    // Up to a radius of 35 (82 units square) even the soft shadow stays inside.
    for (const auto& size : { juce::Point<int> (40, 40), { 64, 64 }, { 82, 82 }, { 120, 60 }, { 60, 120 } })
        for (const auto pos : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + " at " + juce::String (pos));
            // As the fixture's rows show, R is half the shorter side less 12 (100 gives 44, and 82
            // gives 35), so the smaller sizes here keep every part inside.
            const int margin = 20;
            const auto image = knob (size.x, size.y, pos, grey, margin, "bounds");
            const juce::Rectangle<int> inside { margin, margin, size.x, size.y };

            int outside = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (! inside.contains (x, y) && ! RenderProbe::near (image.getPixelAt (x, y), grey, 1))
                        ++outside;

            EXPECT_EQ (outside, 0);
        }
}

TEST_F (KnobTest, LargeKnobShadowPassesItsRectangleOnlyFaintly)
{
    // The editor's Drive card knob (112 x 117, R = 50): the shadow's soft edge reaches about
    // 0.17 R - 6 units past the bottom, where the component's own clip cuts it.
    slider.setNormalisableRange ({ 0.0, 24.0, 0.01 });
    const juce::Colour grey { 0xff808080 };
    const int margin = 20;
    const auto image = knob (112, 117, 0.5f, grey, margin, "drive-card");
    const juce::Rectangle<int> inside { margin, margin, 112, 117 };

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! inside.contains (x, y))
            {
                // Outside the rectangle nothing may differ from the grey by more than 6; anything
                // over 1 must lie below the bottom edge, where the shadow falls.
                ASSERT_TRUE (RenderProbe::near (image.getPixelAt (x, y), grey, 6)) << x << ", " << y;
                if (! RenderProbe::near (image.getPixelAt (x, y), grey, 1))
                {
                    ASSERT_GE (y, margin + 117) << "only below the rectangle";
                }
            }
}

TEST_F (KnobTest, StepTicksReachPastTheShortSideAndTheKnobIsCentred)
{
    // 200 x 60: area 188 x 48, so R 24 and a knob centred at x 100.
    slider.setNormalisableRange ({ 0.0, 24.0, 0.01 });
    const auto wide = knob (200, 60, 0.5f);
    // Since R is 24, the knob's centre stays at the rectangle's horizontal middle, x 100.
    const auto drawn = RenderProbe::boundsWhere (wide, visible);
    EXPECT_NEAR (drawn.toFloat().getCentreX(), 100.0f, 1.0f);
    EXPECT_GE (drawn.getY(), 0) << "continuous ticks end at the edge";

    slider.setNormalisableRange ({ 0.0, 4.0, 1.0 });
    const int margin = 10;
    // The margin leaves room for the stepped ticks that reach above the rectangle's top.
    const auto stepped = knob (60, 60, 0.5f, kBlack, margin, "stepped-reach");
    const auto reach = RenderProbe::boundsWhere (stepped, visible);
    // Ticks at 0.75 pi and 2.25 pi end at R + 8.5 = 32.5 from the centre along the diagonals, and the
    // tick at 1.5 pi stands straight up: 2.5 past the rectangle's top.
    EXPECT_NEAR ((float) reach.getY(), (float) margin - 2.5f, 1.0f);
}

TEST_F (KnobTest, TinyKnobsDrawOnlyWhatHasSize)
{
    for (const bool stepped : { false, true })
    {
        // Three steps of 1 draws stepped; 24 with steps of 0.01 draws continuous.
        slider.setNormalisableRange (stepped ? juce::NormalisableRange<double> (0.0, 3.0, 1.0) : juce::NormalisableRange<double> (0.0, 24.0, 0.01));

        for (const int size : { 0, 6, 12, 13 })
            for (const auto pos : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String (size) + (stepped ? " stepped" : " continuous"));
                const int margin = 16;
                // Sizes from 0 to 13 leave almost no radius, and the margin of 16 keeps the stubs
                // inside the image.
                const auto image = knob (size, size, pos, kBlack, margin, "tiny");
                // Radius 0 up to 12 units: what remains is the hub and the tick stubs around the centre.
                const auto drawn = RenderProbe::boundsWhere (image, visible);
                // Something is drawn even at size 0.
                EXPECT_FALSE (drawn.isEmpty());
                // The drawing may reach at most 10 past each side.
                EXPECT_LE (drawn.getWidth(), size + 2 * 10);
            }
    }
}
