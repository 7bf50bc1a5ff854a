/*
 * Tests a three-band crossover splitter through its impulse response and its internal glide state.
 * Responses are measured with a one-frequency DFT of a 65536-sample impulse response, which checks
 * a flat band sum, the −6 dB point at the low crossover and a 24 dB per octave slope at two high
 * sample rates. Other tests step a splitter sample by sample after a frequency change, to check
 * how long the glide runs, how often coefficients are rebuilt and that it ends on exactly the
 * coefficients of a fresh design. A stereo pair is checked bit for bit against two independent
 * splitters.
 */
#include "engine/CrossoverSplitter.h"
#include "engine/ExactCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using KorvaneDSP::CrossoverSplitter;

namespace
{
struct Responses
{
    std::vector<float> low, mid, high, sum;
};

CrossoverSplitter preparedSplitter (double rate, float f1, float f2)
{
    CrossoverSplitter s;
    s.prepare (rate, f1, f2);
    return s;
}

// Feeds a unit impulse followed by zeros and records each band and their sum, in the order low,
// mid, high.
Responses impulseResponses (CrossoverSplitter& s, int length)
{
    Responses r;
    for (int n = 0; n < length; ++n)
    {
        float bands[3];
        s.processSample (n == 0 ? 1.0f : 0.0f, bands);
        r.low.push_back (bands[0]);
        r.mid.push_back (bands[1]);
        r.high.push_back (bands[2]);
        r.sum.push_back ((bands[0] + bands[1]) + bands[2]);
    }
    return r;
}

// Evaluates the DFT of the recorded response at one frequency and returns power in decibels.
// 10·log10 of re²+im² equals 20·log10 of the magnitude, so 0 dB is unity gain. The response is
// truncated at its recorded length, so the result is only accurate once the tail has decayed
// within it.
double magnitudeDb (const std::vector<float>& h, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t n = 0; n < h.size(); ++n)
    {
        re += h[n] * std::cos (w * static_cast<double> (n));
        im -= h[n] * std::sin (w * static_cast<double> (n));
    }
    return 10.0 * std::log10 (re * re + im * im);
}

struct CrossoverCase
{
    double rate;
    float f1, f2;
};

class CrossoverResponse : public ::testing::TestWithParam<CrossoverCase>
{
};
} // namespace

TEST_P (CrossoverResponse, BandSumIsFlatLowIsMinus6dBAtF1AndSlopeIs24dBPerOctave)
{
    const auto c = GetParam();
    auto splitter = preparedSplitter (c.rate, c.f1, c.f2);
    const auto r = impulseResponses (splitter, 1 << 16);

    // Steps by ×1.25 from 20 Hz up to about 40 kHz, all well below half of either sample rate.
    for (double hz = 20.0; hz <= 40000.0; hz *= 1.25)
        EXPECT_NEAR (magnitudeDb (r.sum, hz, c.rate), 0.0, 0.001) << hz << " Hz";

    EXPECT_NEAR (magnitudeDb (r.sum, c.f1, c.rate), 0.0, 0.001);
    EXPECT_NEAR (magnitudeDb (r.sum, c.f2, c.rate), 0.0, 0.001);

    // Linkwitz-Riley: each side of a crossover is -6.02 dB at its frequency (Mid and High also
    // share the f1 high-pass, so there they only match each other).
    EXPECT_NEAR (magnitudeDb (r.low, c.f1, c.rate), -6.0206, 0.01);
    EXPECT_NEAR (magnitudeDb (r.mid, c.f2, c.rate), magnitudeDb (r.high, c.f2, c.rate), 0.01);

    // Far above f1 the Low band falls by 24 dB per octave (only the f2 all-pass follows).
    const double octaveDrop = magnitudeDb (r.low, 8.0 * c.f1, c.rate) - magnitudeDb (r.low, 16.0 * c.f1, c.rate);
    EXPECT_NEAR (octaveDrop, 24.0, 0.5);
}

// The pairs cover wide and narrow spacings, down to 900 and 1100 Hz only 200 Hz apart, at both
// rates.
INSTANTIATE_TEST_SUITE_P (Crossovers, CrossoverResponse,
                          ::testing::Values (CrossoverCase { 352800.0, 250.0f, 3000.0f }, CrossoverCase { 352800.0, 60.0f, 1100.0f },
                                             CrossoverCase { 352800.0, 900.0f, 1100.0f }, CrossoverCase { 352800.0, 900.0f, 12000.0f },
                                             CrossoverCase { 384000.0, 250.0f, 3000.0f }, CrossoverCase { 384000.0, 60.0f, 1100.0f },
                                             CrossoverCase { 384000.0, 900.0f, 1100.0f }, CrossoverCase { 384000.0, 900.0f, 12000.0f }));

namespace
{
// Compares all five coefficients of every section with no tolerance, because the glide test
// expects identical values.
bool sameCoefficients (const CrossoverSplitter& a, const CrossoverSplitter& b)
{
    for (int i = 0; i < CrossoverSplitter::numSections; ++i)
    {
        const auto& x = a.sections[i];
        const auto& y = b.sections[i];
        if (! (std::equal_to<double>() (x.b0, y.b0) && std::equal_to<double>() (x.b1, y.b1) && std::equal_to<double>() (x.b2, y.b2)
               && std::equal_to<double>() (x.a1, y.a1) && std::equal_to<double>() (x.a2, y.a2)))
            return false;
    }
    return true;
}
} // namespace

TEST (CrossoverGlide, OneOctaveLandsExactlyOnAFreshDesignAtTheLastSample)
{
    constexpr double rate = 352800.0;
    auto splitter = preparedSplitter (rate, 250.0f, 3000.0f);
    const auto target = preparedSplitter (rate, 250.0f, 6000.0f);

    splitter.setFrequencies (250.0f, 6000.0f);
    // 5292 samples is 15 ms at 352.8 kHz. The second glide test shows the same 5292 for a
    // different distance, so only the per-sample step depends on the distance.
    ASSERT_EQ (splitter.rampRemaining, 5292);

    int updates = 0;
    double lastMidHigh = splitter.midHighAtUpdate;
    float bands[3];

    // Starting at 1 runs every sample of the glide but the last.
    for (int n = 1; n < 5292; ++n)
    {
        splitter.processSample (0.0f, bands);
        // midHighAtUpdate moves only when coefficients are rebuilt, so each change counts as one
        // rebuild and must be at least 1/256 octave past the previous one.
        if (! std::equal_to<double>() (splitter.midHighAtUpdate, lastMidHigh))
        {
            ++updates;
            EXPECT_GE (splitter.midHighAtUpdate - lastMidHigh, 1.0 / 256.0);
            lastMidHigh = splitter.midHighAtUpdate;
        }
    }

    // A recompute every 1/256 octave, not every sample.
    EXPECT_GE (updates, 250);
    EXPECT_LE (updates, 256);
    // Before the last sample the glide has not yet landed.
    EXPECT_FALSE (sameCoefficients (splitter, target));

    // The final sample sets both log2 frequencies exactly to their targets and rebuilds
    // coefficients that match a fresh design bit for bit.
    splitter.processSample (0.0f, bands);
    EXPECT_EQ (splitter.rampRemaining, 0);
    EXPECT_EQ (splitter.midHighLog2, std::log2 (6000.0));
    EXPECT_EQ (splitter.lowMidLog2, std::log2 (250.0));
    EXPECT_TRUE (sameCoefficients (splitter, target));
}

TEST (CrossoverGlide, SameTargetDoesNotRestartAndAChangeRestartsFromWhereItIs)
{
    auto splitter = preparedSplitter (352800.0, 250.0f, 3000.0f);
    float bands[3];

    splitter.setFrequencies (500.0f, 3000.0f);
    for (int n = 0; n < 1000; ++n)
        splitter.processSample (0.1f, bands);

    splitter.setFrequencies (500.0f, 3000.0f);
    // Repeating the same target leaves the count running: 5292 − 1000 = 4292.
    EXPECT_EQ (splitter.rampRemaining, 5292 - 1000);

    const double reached = splitter.lowMidLog2;
    // A new target restarts a full 5292-sample glide from the current log2 position. The low/mid
    // step then covers only what is left, from reached up to log2(500), one octave above
    // log2(250).
    splitter.setFrequencies (500.0f, 4000.0f);
    EXPECT_EQ (splitter.rampRemaining, 5292);
    EXPECT_EQ (splitter.lowMidLog2, reached);
    EXPECT_DOUBLE_EQ (splitter.lowMidStep * 5292.0, 1.0 - (reached - std::log2 (250.0)));
}

TEST (CrossoverSplitterState, WithoutARateFrequenciesJumpButCoefficientsStayAndBelow1HzIs1Hz)
{
    CrossoverSplitter s;
    // Default-constructed, the splitter starts at 250 Hz and 3 kHz.
    EXPECT_EQ (s.lowMidLog2, std::log2 (250.0));
    EXPECT_EQ (s.midHighLog2, std::log2 (3000.0));

    // With no prepare call, setFrequencies jumps with no glide, and 0.25 Hz is raised to 1 Hz,
    // whose log2 is 0.
    s.setFrequencies (0.25f, 5000.0f);
    EXPECT_EQ (s.lowMidLog2, 0.0);
    EXPECT_EQ (s.midHighLog2, std::log2 (5000.0));
    EXPECT_EQ (s.rampRemaining, 0);

    // Every section keeps b0 at 1, b1 at 0 and a1 at 0 after the jump.
    for (const auto& section : s.sections)
    {
        EXPECT_EQ (section.b0, 1.0);
        EXPECT_EQ (section.b1, 0.0);
        EXPECT_EQ (section.a1, 0.0);
    }
}

// The stereo pair must be two splitters in all but speed: through glides (which recompute the
// coefficients part way), a stretch of mono samples on the left splitter alone, and a reset.
TEST (StereoCrossover, EverySampleMatchesTwoSplittersOnTheirOwn)
{
    constexpr double rate = 352800.0;
    auto pairedLeft = preparedSplitter (rate, 250.0f, 3000.0f);
    auto pairedRight = preparedSplitter (rate, 250.0f, 3000.0f);
    auto soloLeft = preparedSplitter (rate, 250.0f, 3000.0f);
    auto soloRight = preparedSplitter (rate, 250.0f, 3000.0f);
    // The pair object drives pairedLeft and pairedRight together, while soloLeft and soloRight run
    // alone as the reference.
    KorvaneDSP::StereoCrossover pair;

    int differences = 0;
    for (int n = 0; n < 30000; ++n)
    {
        // Glides start at 1000 and 9000 on all four splitters alike.
        if (n == 1000 || n == 9000)
            for (auto* s : { &pairedLeft, &pairedRight, &soloLeft, &soloRight })
                s->setFrequencies (n == 1000 ? 900.0f : 120.0f, n == 1000 ? 6000.0f : 15000.0f);
        if (n == 20000)
        {
            for (auto* s : { &pairedLeft, &pairedRight, &soloLeft, &soloRight })
                s->reset();
            // Resetting the splitters goes together with discard on the pair object.
            pair.discard();
        }

        const auto xL = 0.6f * std::sin (0.013f * (float) n) + 0.3f * std::sin (0.31f * (float) n);
        const auto xR = 0.5f * std::sin (0.007f * (float) n) - 0.2f * std::sin (0.53f * (float) n);
        // A 600-sample mono run and a single mono sample at 12000 make the pair leave and re-enter
        // paired processing.
        const bool mono = (n >= 5000 && n < 5600) || (n >= 12000 && n < 12001);
        float l[3], r[3], expectedL[3], expectedR[3];

        soloLeft.processSample (xL, expectedL);
        if (mono)
        {
            // In a mono sample, release is called before the left splitter processes on its own,
            // and neither right splitter advances.
            pair.release (pairedLeft, pairedRight);
            pairedLeft.processSample (xL, l);
            for (int b = 0; b < 3; ++b)
                differences += KorvaneDSP::exactlyEqual (l[b], expectedL[b]) ? 0 : 1;
            continue;
        }

        soloRight.processSample (xR, expectedR);
        pair.process (pairedLeft, pairedRight, xL, xR, l, r);
        for (int b = 0; b < 3; ++b)
            differences += (KorvaneDSP::exactlyEqual (l[b], expectedL[b]) ? 0 : 1) + (KorvaneDSP::exactlyEqual (r[b], expectedR[b]) ? 0 : 1);
    }

    // Every band of every sample must match exactly.
    EXPECT_EQ (differences, 0);
}
