/*
 * Tests for the per-band processor. The helper builds a band that has already settled on one
 * character curve. Each test feeds it samples through processSample to check the dry/wet mix, the
 * DC blocker, the crossfade that setMode starts between curves, and that reset skips that
 * crossfade. Several tests copy the band's own curve and DC filter and rebuild its output sample
 * by sample, so they depend on those members staying public and on the order in which
 * processSample uses them.
 */
#include "engine/BandProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using KorvaneDSP::BandProcessor;
using KorvaneDSP::CharacterMode;
using KorvaneDSP::CharacterProcessor;

namespace
{
// All sine phases and the 15 ms fade length are counted at this rate, so a 100 Hz period is 3528
// samples.
constexpr double kRate = 352800.0;
// A linear gain of 10^(24/20), about 15.85, for 24 dB of drive.
const float kDrive24dB = std::pow (10.0f, 24.0f / 20.0f);

// Setting targetMode before reset starts the band on that curve with no fade, as the reset test
// below checks; drive and mix are set only after reset.
BandProcessor preparedBand (CharacterMode mode = CharacterMode::Soft, float drive = 1.0f, float mix = 1.0f)
{
    BandProcessor b;
    b.prepare (kRate);
    b.targetMode = mode;
    b.reset();
    b.drive = drive;
    b.mix = mix;
    return b;
}

float sine (int n, double hz, float amplitude = 1.0f)
{
    // Sample n of a sine at the test rate, with zero phase at n = 0.
    return amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz * n / kRate));
}
} // namespace

TEST (BandProcessor, MixZeroIsBitIdenticalToTheInput)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int mode = 0; mode < KorvaneDSP::numCharacterModes; ++mode)
    {
        // The output is the input plus mix times the DC-blocked difference between curve and
        // input, so a zero mix must return every sample exactly, even at full drive and in every
        // mode.
        auto band = preparedBand (static_cast<CharacterMode> (mode), kDrive24dB, 0.0f);
        for (int n = 0; n < 5000; ++n)
        {
            const float xL = dist (rng), xR = dist (rng);
            float l = xL, r = xR;
            band.processSample (l, r);
            ASSERT_EQ (l, xL);
            ASSERT_EQ (r, xR);
        }
    }
}

TEST (BandProcessor, UnityDriveSoftPassesQuietSignalsUnchanged)
{
    // Unity drive and full mix: the test holds only if the Soft curve returns a 0.65 peak
    // unchanged, so the DC blocker sees a zero difference and adds nothing.
    auto band = preparedBand();
    for (int n = 0; n < 10000; ++n)
    {
        const float x = sine (n, 440.0, 0.65f);
        float l = x, r = -x;
        band.processSample (l, r);
        ASSERT_EQ (l, x);
        ASSERT_EQ (r, -x);
    }
}

TEST (BandProcessor, NoDcAfterADrivenWarmSineSettles)
{
    // Warm is asymmetric, so without the DC blocker its output would carry an offset.
    auto band = preparedBand (CharacterMode::Warm, kDrive24dB);
    const int period = 3528; // 100 Hz
    double sum = 0.0, rawSum = 0.0;
    // A separate curve fed the same driven input shows the offset the band's output would carry
    // without its DC blocker.
    CharacterProcessor rawCurve;
    rawCurve.prepare (kRate);

    // Four seconds is 1,411,200 samples; only the last ten periods, 35,280 samples, are averaged,
    // after the blocker has settled.
    for (int n = 0; n < 4 * static_cast<int> (kRate); ++n)
    {
        const float x = sine (n, 100.0, 0.5f);
        float l = x, r = x;
        band.processSample (l, r);
        const float raw = rawCurve.shape (kDrive24dB * x, CharacterMode::Warm);

        if (n >= 4 * static_cast<int> (kRate) - 10 * period)
        {
            sum += l;
            rawSum += raw;
        }
    }

    const double count = 10.0 * period;
    EXPECT_GT (std::abs (rawSum / count), 0.05);
    EXPECT_LT (std::abs (sum / count), 1.0e-4);
}

TEST (BandProcessor, ACharacterFadeMixesBothCurvesByTheFadeValueBeforeItsIncrement)
{
    auto band = preparedBand (CharacterMode::Soft, kDrive24dB);
    // Copies taken before the change hold the same state as the band's left curve and DC filter,
    // so they can reproduce its left output exactly.
    CharacterProcessor soft = band.leftCurve, vintage = band.leftCurve;
    auto dc = band.dcLeft;

    band.setMode (CharacterMode::Vintage);
    EXPECT_EQ (band.currentMode, CharacterMode::Soft);
    EXPECT_EQ (band.modeFade, 0.0f);

    int samples = 0;
    while (band.modeFade < 1.0f && samples < 10000)
    {
        const float x = sine (samples, 1000.0, 0.3f);
        // Read before processSample, because the band mixes with the fade value it held before
        // advancing it.
        const float f = band.modeFade;
        const float ys = soft.shape (kDrive24dB * x, CharacterMode::Soft);
        const float yv = vintage.shape (kDrive24dB * x, CharacterMode::Vintage);
        const float y = ys + f * (yv - ys);
        // The band's formula: input plus mix (1 here) times the DC-blocked difference between the
        // faded curve output and the input.
        const float expected = x + 1.0f * static_cast<float> (dc.process (static_cast<double> (y - x)));

        float l = x, r = x;
        band.processSample (l, r);
        ASSERT_EQ (l, expected) << samples;
        ++samples;
    }

    // 15 ms at 352.8 kHz is 5292 fade steps of 1/5292; their float sum stays just below 1 until
    // one more step, so the new curve takes over after the 5293rd sample.
    EXPECT_EQ (samples, 5293);
    EXPECT_EQ (band.currentMode, CharacterMode::Vintage);
}

TEST (BandProcessor, AfterAResetTheTargetCurveRunsWithoutAFade)
{
    auto band = preparedBand();
    // reset lands on the target at once: the fade jumps to 1 and the current mode becomes Punchy.
    band.setMode (CharacterMode::Punchy);
    band.reset();
    EXPECT_EQ (band.currentMode, CharacterMode::Punchy);
    EXPECT_EQ (band.modeFade, 1.0f);

    // With mix zero the output equals the input, yet the curve still runs, so its state shows
    // which curve handled the sample: Punchy's fast detector moves while Vintage's tone state
    // stays at zero.
    band.mix = 0.0f;
    float l = 0.9f, r = 0.9f;
    band.processSample (l, r);
    EXPECT_GT (band.leftCurve.punchFast, 0.0f);
    EXPECT_EQ (band.leftCurve.vintageTone, 0.0f);
}

namespace
{
// Largest sample-to-sample step of a band's output for a 24 dB-driven sine, with the Mode
// changed at the given sample indices.
float largestStep (const std::vector<std::pair<int, CharacterMode>>& changes, int length, CharacterMode start)
{
    // Left gets the sine and right its negative; only the left output is measured.
    auto band = preparedBand (start, kDrive24dB);
    size_t next = 0;
    float previous = 0.0f, largest = 0.0f;

    for (int n = 0; n < length; ++n)
    {
        // Applies every change listed for this index before the sample, in list order.
        while (next < changes.size() && changes[next].first == n)
            band.setMode (changes[next++].second);

        const float x = sine (n, 50.0, 0.9f);
        float l = x, r = -x;
        band.processSample (l, r);
        EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));

        if (n > 0)
            largest = std::max (largest, std::abs (l - previous));
        previous = l;
    }
    return largest;
}
} // namespace

TEST (BandProcessor, RapidCharacterChangesNeverClick)
{
    constexpr int length = 40000;
    // The worst step each curve makes on its own, with no changes, is the limit that every run of
    // changes must keep to, within the margin.
    float curvesAlone = 0.0f;
    for (int mode = 0; mode < KorvaneDSP::numCharacterModes; ++mode)
        curvesAlone = std::max (curvesAlone, largestStep ({}, length, static_cast<CharacterMode> (mode)));

    // Away and back, to a third curve mid-fade, and a random storm of changes every few hundred samples.
    std::vector<std::pair<int, CharacterMode>> backAndForth { { 1000, CharacterMode::Vintage }, { 3000, CharacterMode::Soft },
                                                              { 3500, CharacterMode::Vintage }, { 3600, CharacterMode::Soft } };
    std::vector<std::pair<int, CharacterMode>> third { { 1000, CharacterMode::Vintage }, { 3000, CharacterMode::Warm },
                                                       { 5000, CharacterMode::Punchy }, { 6000, CharacterMode::Soft } };
    std::vector<std::pair<int, CharacterMode>> storm;
    std::mt19937 rng (11);
    // Gaps of 100 to 1599 samples, each one to a random one of the four modes.
    for (int n = 500; n < length; n += 100 + static_cast<int> (rng() % 1500))
        storm.push_back ({ n, static_cast<CharacterMode> (rng() % 4) });

    const float margin = 0.01f;
    EXPECT_LE (largestStep (backAndForth, length, CharacterMode::Soft), curvesAlone + margin);
    EXPECT_LE (largestStep (third, length, CharacterMode::Soft), curvesAlone + margin);
    EXPECT_LE (largestStep (storm, length, CharacterMode::Warm), curvesAlone + margin);
}

TEST (BandProcessor, ChangingBackRunsTheFadeBackwardsFromWhereItStands)
{
    auto band = preparedBand (CharacterMode::Soft);
    band.setMode (CharacterMode::Warm);

    float l = 0.2f, r = 0.2f;
    for (int n = 0; n < 1000; ++n)
        band.processSample (l = 0.2f, r = 0.2f);

    const float reached = band.modeFade;
    // Reversing mid-fade swaps current and target and restarts the fade at 1 minus what was
    // reached, so the way back takes about as many samples as have already run: 1000 here.
    band.setMode (CharacterMode::Soft);
    EXPECT_EQ (band.currentMode, CharacterMode::Warm);
    EXPECT_EQ (band.targetMode, CharacterMode::Soft);
    EXPECT_EQ (band.modeFade, 1.0f - reached);

    int samples = 0;
    while (band.modeFade < 1.0f)
    {
        band.processSample (l = 0.2f, r = 0.2f);
        ++samples;
    }
    EXPECT_NEAR (samples, 1000, 1);
    EXPECT_EQ (band.currentMode, CharacterMode::Soft);

    // A change back before the fade has produced a sample simply cancels it.
    band.setMode (CharacterMode::Punchy);
    band.setMode (CharacterMode::Soft);
    EXPECT_EQ (band.currentMode, CharacterMode::Soft);
    EXPECT_EQ (band.modeFade, 1.0f);
}
