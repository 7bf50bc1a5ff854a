/*
 * Tests the engine's observable behaviour: the safety soft clipper and its clip counts, the 20 ms
 * parameter glides, Solo fades, mono against stereo, Auto Gain clamping and holding, reset,
 * non-finite parameters, mode decoding, and exact agreement between processBlock and
 * processSample. Every engine is built by preparedEngine, which sets the targets and then prepares
 * at the given rate. Inputs come from a sine tied to kRate or from noise out of a seeded
 * generator, so every run is the same. Checks read the engine's public fields directly: bands,
 * ramps, splitters, gains and clip counters.
 */
#include "engine/KorvaneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using KorvaneDSP::CharacterMode;
using KorvaneDSP::EngineParameters;
using KorvaneDSP::KorvaneEngine;

namespace
{
// Sample rate used by every engine and signal here; at this rate 20 ms is exactly 7056 samples,
// the glide length several tests count on.
constexpr double kRate = 352800.0;

// Targets are set before prepare, in that order, and the engine is returned ready for
// processSample.
KorvaneEngine preparedEngine (const EngineParameters& p = {}, double rate = kRate)
{
    KorvaneEngine e;
    e.setParameterTargets (p);
    e.prepare (rate);
    return e;
}

// The phase always uses kRate, whatever rate the engine was prepared at, so n = 0 always gives 0.
float sine (int n, double hz, float amplitude)
{
    return amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz * n / kRate));
}

// Uniform in [-amplitude, amplitude), drawn from the caller's generator so each test's seed fixes
// its whole input.
float noise (std::mt19937& rng, float amplitude)
{
    return amplitude * std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
}
} // namespace

// Each row gives an input, the expected output to 1e-7 and the clip count. The threshold passes
// unchanged, values up to ±1 are bent but not counted, and only magnitudes strictly above 1 count,
// with large ones landing on ±1.
TEST (SafetyStage, SoftClipsAboveMinus1dBAndCountsOnlyWhatExceedsFullScale)
{
    struct Case
    {
        float in, out;
        int clips;
    };

    // The smallest float above 1: its output matches that of 1.0 within the tolerance, yet it is
    // counted, so the count starts strictly past full scale.
    const float justAbove = std::nextafter (1.0f, 2.0f);
    const Case cases[] {
        { 0.5f, 0.5f, 0 },
        { KorvaneEngine::safetyThreshold, KorvaneEngine::safetyThreshold, 0 },
        { 0.9f, 0.8999812f, 0 },
        { 0.95f, 0.9448815f, 0 },
        { 1.0f, 0.9740736f, 0 },
        { justAbove, 0.9740736f, 1 },
        { -1.0f, -0.9740736f, 0 },
        { -justAbove, -0.9740736f, 1 },
        { 2.0f, 1.0f, 1 },
        { -40.0f, -1.0f, 1 },
    };

    for (const auto& c : cases)
    {
        int clips = 0;
        volatile float in = c.in; // keep the compiler from folding tanh of a constant
        const float y = KorvaneEngine::safetyStage (in, clips);
        EXPECT_NEAR (y, c.out, 1.0e-7f) << c.in;
        // For every row, the output magnitude stays within full scale.
        EXPECT_LE (std::abs (y), 1.0f);
        EXPECT_EQ (clips, c.clips) << c.in;
    }
}

// With default parameters and peaks below the knee, the output must equal the clean band sum
// exactly, with no clips and unity applied gain.
TEST (KorvaneEngine, DefaultsOnAQuietSignalGiveTheCleanSum)
{
    auto engine = preparedEngine();
    std::mt19937 rng (1);

    for (int n = 0; n < 20000; ++n)
    {
        // Band signals can overshoot the input's peak a little; they must stay below Soft's knee.
        float l = noise (rng, 0.4f), r = sine (n, 300.0, 0.5f);
        float cleanL = 0.0f, cleanR = 0.0f;
        // processSample rewrites l and r in place and writes the clean band sum to the two out
        // pointers.
        engine.processSample (l, &r, &cleanL, &cleanR);
        ASSERT_EQ (l, cleanL) << n;
        ASSERT_EQ (r, cleanR) << n;
    }
    EXPECT_EQ (engine.clipCountLeft, 0);
    EXPECT_EQ (engine.appliedGain, 1.0f);
}

TEST (KorvaneEngine, RampsLandOnTheirTargetsAfter20Milliseconds)
{
    auto engine = preparedEngine();
    EngineParameters p;
    p.driveDb[1] = 12.0f;
    p.mixPct[2] = 40.0f;
    p.outputTrimDb = -6.0f;
    engine.setParameterTargets (p);

    // 0.02 * 352800 = 7056 exactly, so the floor changes nothing here.
    const int length = 7056; // floor (0.02 * 352800)
    for (int n = 0; n < length; ++n)
    {
        float l = 0.1f;
        engine.processSample (l, nullptr, nullptr, nullptr);
        // After sample length - 2, length - 1 samples have run: the drive must still be short of
        // its target, so the glide really takes the whole length.
        if (n == length - 2)
        {
            // 12 dB is about 3.98 in linear terms; the comparison is exact, so the glide has to
            // land on the same float that pow gives.
            ASSERT_NE (engine.bands[1].drive, std::pow (10.0f, 12.0f / 20.0f));
        }
    }

    // After the last sample every glide sits exactly on its target and the trim ramp has no steps
    // left.
    EXPECT_EQ (engine.bands[1].drive, std::pow (10.0f, 12.0f / 20.0f));
    EXPECT_EQ (engine.bands[2].mix, 0.4f);
    EXPECT_EQ (engine.trimRamp.current, std::pow (10.0f, -6.0f / 20.0f));
    EXPECT_EQ (engine.trimRamp.remaining, 0);
}

TEST (KorvaneEngine, SoloingLowFadesTheOthersOutOfOutputAndReferenceButNotTheCleanSum)
{
    auto engine = preparedEngine();
    KorvaneDSP::CrossoverSplitter reference;
    // A separate splitter at 250 Hz and 3000 Hz gives the expected bands; the test treats these as
    // the engine's default crossover points.
    reference.prepare (kRate, 250.0f, 3000.0f);

    EngineParameters p;
    p.soloRaw[0] = 1.0f;
    engine.setParameterTargets (p);

    std::mt19937 rng (2);
    for (int n = 0; n < 7056 + 100; ++n)
    {
        const float x = noise (rng, 0.3f);
        float bands[3];
        reference.processSample (x, bands);

        float l = x, cleanL = 0.0f;
        engine.processSample (l, nullptr, &cleanL, nullptr);
        // Compared bit for bit, so the clean sum must be added in this order: (low + mid) + high.
        ASSERT_EQ (cleanL, (bands[0] + bands[1]) + bands[2]);

        // From sample 7056 on the Solo glide is over and only the low band is heard.
        if (n >= 7056)
        {
            ASSERT_EQ (l, bands[0]) << n;
        }
        else
        {
            // Still gliding: the other bands are heard at the ramp's gain, 20 ms of straight line.
            const auto others = 1.0f - (float) (n + 1) / 7056.0f;
            ASSERT_NEAR (l, bands[0] + others * (bands[1] + bands[2]), 1.0e-4f) << n;
        }
    }
}

TEST (KorvaneEngine, MonoWritesOnlyTheLeftSideAndCountsOnlyLeftClips)
{
    EngineParameters p;
    // +24 dB is about 15.8 times, so a 0.5 sine is driven far past full scale and the left side
    // clips.
    p.outputTrimDb = 24.0f;
    auto engine = preparedEngine (p);

    // Preset to 5 so the check below shows the engine writes 0 to cleanR even though no right
    // input is given.
    float cleanR = 5.0f;
    for (int n = 0; n < 2000; ++n)
    {
        float l = sine (n, 1000.0, 0.5f), cleanL = 0.0f;
        engine.processSample (l, nullptr, &cleanL, &cleanR);
        ASSERT_LE (std::abs (l), 1.0f);
    }

    EXPECT_EQ (cleanR, 0.0f);
    EXPECT_GT (engine.clipCountLeft, 0);
    EXPECT_EQ (engine.clipCountRight, 0);
    // The right splitter's first section still holds zero state, so the right path never ran.
    EXPECT_EQ (engine.splitterRight.sections[0].s1, 0.0);
}

TEST (KorvaneEngine, EachStereoChannelMatchesAMonoEngineSampleForSample)
{
    // Left and right run side by side in the stereo path; neither may see the other. Auto Gain
    // stays off because its estimate rightly pools both channels.
    EngineParameters p;
    for (int b = 0; b < 3; ++b)
    {
        // Band b gets mode b + 1, drive of 24, 18 and 12 dB and mix of 100, 80 and 60 percent.
        p.modeRaw[b] = static_cast<float> (b + 1);
        p.driveDb[b] = 24.0f - 6.0f * b;
        p.mixPct[b] = 100.0f - 20.0f * b;
    }
    p.outputTrimDb = 6.0f;

    auto stereo = preparedEngine (p);
    auto monoLeft = preparedEngine (p);
    auto monoRight = preparedEngine (p);
    std::mt19937 rng (4);

    for (int n = 0; n < 60000; ++n)
    {
        // Every 3000 samples the modes are redrawn from 0 to 3 and the mid/high point from 2000 to
        // 7999 Hz, the same for all three engines.
        if (n % 3000 == 0)
        {
            for (auto& mode : p.modeRaw)
                mode = static_cast<float> (rng() % 4);
            p.midHighHz = 2000.0f + static_cast<float> (rng() % 6000);
            for (auto* e : { &stereo, &monoLeft, &monoRight })
                e->setParameterTargets (p);
        }

        const float xL = noise (rng, 0.7f), xR = sine (n, 440.0, 0.9f);
        float l = xL, r = xR, ml = xL, mr = xR;
        float cleanL, cleanR, monoCleanL, monoCleanR;
        stereo.processSample (l, &r, &cleanL, &cleanR);
        monoLeft.processSample (ml, nullptr, &monoCleanL, nullptr);
        monoRight.processSample (mr, nullptr, &monoCleanR, nullptr);

        ASSERT_EQ (l, ml) << n;
        ASSERT_EQ (r, mr) << n;
        ASSERT_EQ (cleanL, monoCleanL) << n;
        ASSERT_EQ (cleanR, monoCleanR) << n;
    }

    EXPECT_EQ (stereo.clipCountLeft, monoLeft.clipCountLeft);
    // A mono engine only counts left, so the stereo right count is compared with the left count of
    // the engine fed the right signal.
    EXPECT_EQ (stereo.clipCountRight, monoRight.clipCountLeft);
}

TEST (KorvaneEngine, AutoGainClampsAt24dBAndHoldsInSilence)
{
    EngineParameters p;
    p.autoGainRaw = 1.0f;
    auto engine = preparedEngine (p);

    // Freeze the estimator on a saturated signal 30 dB louder than the clean one.
    engine.autoGainCoeff = 0.0f;
    engine.referencePower = 1.0f;
    // A power ratio of 1000 is the 30 dB excess the comment names; compensating it fully would
    // need -30 dB.
    engine.wetPower = 1000.0f;

    for (int n = 0; n < 88200; ++n)
    {
        float l = 0.01f;
        engine.processSample (l, nullptr, nullptr, nullptr);
    }

    // -30 dB lies past the clamp, so after 88200 samples both the measured and the applied gain
    // sit at minGain.
    EXPECT_EQ (engine.measuredGain, engine.minGain);
    EXPECT_EQ (engine.appliedGain, engine.minGain);

    // In silence nothing is measured: the applied factor keeps its value.
    engine.referencePower = 1.0e-7f;
    engine.wetPower = 1.0e-9f;
    for (int n = 0; n < 10000; ++n)
    {
        float l = 0.0f;
        engine.processSample (l, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ (engine.appliedGain, engine.minGain);
}

TEST (KorvaneEngine, AutoGainOnHeavySaturationSettlesWithinItsRange)
{
    EngineParameters p;
    for (int b = 0; b < 3; ++b)
    {
        p.modeRaw[b] = 3.0f;
        p.driveDb[b] = 24.0f;
    }
    p.autoGainRaw = 1.0f;
    auto engine = preparedEngine (p);

    float early = 0.0f;
    // Three seconds of quiet stereo sines; at every sample the output must be finite and the
    // applied gain inside [minGain, maxGain].
    for (int n = 0; n < 3 * static_cast<int> (kRate); ++n)
    {
        float l = sine (n, 220.0, 0.05f), r = sine (n, 330.0, 0.05f);
        engine.processSample (l, &r, nullptr, nullptr);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        ASSERT_GE (engine.appliedGain, engine.minGain);
        ASSERT_LE (engine.appliedGain, engine.maxGain);
        // The gain at two seconds is kept so the final check can require the last second to move
        // it by under 5 percent.
        if (n == 2 * static_cast<int> (kRate))
            early = engine.appliedGain;
    }

    // 24 dB of drive on a quiet signal is about 24 dB louder, so the compensation approaches -24 dB.
    EXPECT_LT (engine.appliedGain, 0.12f);
    EXPECT_NEAR (engine.appliedGain, early, 0.05f * early);
}

TEST (KorvaneEngine, AutoGainOffKeepsEstimatingAndGlidesBackToUnity)
{
    EngineParameters p;
    p.driveDb[0] = p.driveDb[1] = p.driveDb[2] = 12.0f;
    p.autoGainRaw = 1.0f;
    auto engine = preparedEngine (p);

    auto run = [&engine] (int samples)
    {
        for (int n = 0; n < samples; ++n)
        {
            float l = sine (n, 500.0, 0.1f);
            engine.processSample (l, nullptr, nullptr, nullptr);
        }
    };

    // One second at 12 dB of drive takes the compensation below 0.5, about -6 dB.
    run (static_cast<int> (kRate));
    const float compensated = engine.appliedGain;
    EXPECT_LT (compensated, 0.5f);

    p.autoGainRaw = 0.0f;
    engine.setParameterTargets (p);
    // With Auto Gain off the applied gain glides back to exactly 1 within 88200 samples, while the
    // estimate keeps running and stays below 0.5.
    run (88200);
    EXPECT_EQ (engine.appliedGain, 1.0f);
    EXPECT_LT (engine.measuredGain, 0.5f);

    p.autoGainRaw = 1.0f;
    engine.setParameterTargets (p);
    // Switching on again aims the applied-gain ramp straight at the estimate kept while off.
    EXPECT_EQ (engine.appliedGainRamp.target, engine.measuredGain);
}

TEST (KorvaneEngine, AfterResetTheFirstSampleUsesEveryTarget)
{
    auto engine = preparedEngine();
    EngineParameters p;
    // Raw mode 2 decodes to Punchy.
    p.modeRaw[1] = 2.0f;
    p.driveDb[1] = 24.0f;
    p.mixPct[1] = 50.0f;
    p.autoGainRaw = 1.0f;
    engine.setParameterTargets (p);
    // reset comes after the new targets, so the first sample must show them reached rather than
    // gliding.
    engine.reset();

    float l = 0.2f;
    engine.processSample (l, nullptr, nullptr, nullptr);
    EXPECT_EQ (engine.bands[1].drive, std::pow (10.0f, 24.0f / 20.0f));
    EXPECT_EQ (engine.bands[1].mix, 0.5f);
    EXPECT_EQ (engine.bands[1].currentMode, CharacterMode::Punchy);
    EXPECT_EQ (engine.bands[1].modeFade, 1.0f);
    // Applied gain is still 1 on that first sample although Auto Gain is on.
    EXPECT_EQ (engine.appliedGain, 1.0f);
}

TEST (KorvaneEngine, NonFiniteParameterValuesCountAsTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    EngineParameters bad;
    for (int b = 0; b < 3; ++b)
    {
        // Band 0 gets NaN, band 1 +inf and band 2 -inf, so each non-finite kind is tried as a
        // mode.
        bad.modeRaw[b] = b == 0 ? nan : (b == 1 ? inf : -inf);
        bad.driveDb[b] = nan;
        bad.mixPct[b] = inf;
        bad.soloRaw[b] = nan;
    }
    bad.outputTrimDb = -inf;
    bad.lowMidHz = nan;
    bad.midHighHz = inf;
    bad.autoGainRaw = nan;

    auto engine = preparedEngine (bad);
    // An engine with default parameters supplies the expected targets, so the defaults need not be
    // restated here.
    const auto defaults = preparedEngine();

    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ (engine.bands[b].targetMode, CharacterMode::Soft);
        EXPECT_EQ (engine.driveRamps[b].target, defaults.driveRamps[b].target);
        EXPECT_EQ (engine.mixRamps[b].target, defaults.mixRamps[b].target);
        // Solo falls back to off, which leaves every band fully audible.
        EXPECT_EQ (engine.audibleRamps[b].target, 1.0f);
    }
    EXPECT_EQ (engine.trimRamp.target, 1.0f);
    EXPECT_EQ (engine.splitterLeft.lowMidLog2, defaults.splitterLeft.lowMidLog2);
    EXPECT_EQ (engine.splitterRight.midHighLog2, defaults.splitterRight.midHighLog2);
    // A NaN Auto Gain switch counts as off.
    EXPECT_FALSE (engine.autoGainOn);

    std::mt19937 rng (9);
    // With the sanitised targets, a thousand samples of stereo noise must come out finite.
    for (int n = 0; n < 1000; ++n)
    {
        float l = noise (rng, 0.5f), r = l;
        engine.processSample (l, &r, nullptr, nullptr);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

// Finite values truncate and clamp into 0 to 3, so 2.99 is Punchy and 1e30 Vintage, while NaN and
// +infinity fall back to Soft instead of clamping.
TEST (CharacterModeFromRaw, TruncatesAndKeepsCorruptValuesInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, CharacterMode> cases[] {
        { 0.0f, CharacterMode::Soft },     { 1.0f, CharacterMode::Warm },     { 2.99f, CharacterMode::Punchy },
        { 3.0f, CharacterMode::Vintage },  { nan, CharacterMode::Soft },      { std::numeric_limits<float>::infinity(), CharacterMode::Soft },
        { 1.0e30f, CharacterMode::Vintage }, { -1.0e30f, CharacterMode::Soft }, { 7.0f, CharacterMode::Vintage },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KorvaneDSP::characterModeFromRaw (c.first), c.second) << c.first;
}

// The processor hands the engine whole oversampled blocks; processBlock takes them in runs, stage by
// stage. Every sample must be that of processSample, bit for bit, through character fades that end
// inside a run, fades interrupted by their way back and by a third curve, Solo, glides and Auto Gain.
class EngineBlocks : public ::testing::TestWithParam<bool>
{
};

TEST_P (EngineBlocks, ProcessBlockGivesProcessSampleResultsBitForBit)
{
    // True runs the stereo path, false passes nullptr for the right input.
    const bool stereo = GetParam();
    EngineParameters p;
    p.driveDb[0] = 18.0f;
    p.driveDb[1] = 24.0f;
    p.driveDb[2] = 9.0f;
    p.modeRaw[0] = 3.0f;
    p.modeRaw[1] = 1.0f;
    p.modeRaw[2] = 2.0f;
    p.mixPct[2] = 65.0f;
    p.autoGainRaw = 1.0f;
    auto bySample = preparedEngine (p);
    auto byBlock = preparedEngine (p);

    // Block lengths below, at and above the engine's run length, cycled.
    const size_t lengths[] { 1, 7, 64, 65, 130, 3, 200, 63 };
    std::mt19937 rng (7);
    int n = 0;

    for (int block = 0; block < 160; ++block)
    {
        // A change every few blocks; each curve in turn, with fades that turn back or move on.
        switch (block % 20)
        {
            // Once per 20-block cycle band 0's mode moves on: block 2 gives 0, block 22 gives 1,
            // block 42 gives 2 and so on.
            case 2:  p.modeRaw[0] = (float) ((block / 20) % 4); break;
            case 3:  p.modeRaw[1] = 3.0f; break;
            case 5:  p.modeRaw[1] = 1.0f; break; // back to where the fade came from
            case 6:  p.modeRaw[2] = 3.0f; break;
            case 7:  p.modeRaw[2] = 0.0f; break; // a third curve: a fade from a blend
            // Band 1's Solo alternates between cycles: off at block 9, on at block 29.
            case 9:  p.soloRaw[1] = (float) (block / 20 % 2); break;
            // block % 40 tells the two halves of a 40-block period apart, so each of these
            // settings switches between its two values every 20 blocks.
            case 11: p.driveDb[0] = block % 40 == 11 ? 3.0f : 24.0f; break;
            case 13: p.lowMidHz = block % 40 == 13 ? 600.0f : 180.0f; break;
            case 15: p.autoGainRaw = block % 40 == 15 ? 0.0f : 1.0f; break;
            case 17: p.mixPct[0] = block % 40 == 17 ? 30.0f : 100.0f; break;
            default: break;
        }
        // Both engines get the same targets before each block, so any difference can only come
        // from how the samples are run.
        bySample.setParameterTargets (p);
        byBlock.setParameterTargets (p);

        // Block length cycles through the table, one entry per block.
        const auto length = lengths[(size_t) block % std::size (lengths)];
        std::vector<float> left (length), right (length), cleanL (length), cleanR (length);
        for (size_t i = 0; i < length; ++i, ++n)
        {
            // A 7 Hz swell between 0.2 and 1.4 times moves the signals in and out of clipping.
            const float swell = 0.2f + 1.2f * std::abs (sine (n, 7.0, 1.0f));
            left[i] = swell * (sine (n, 110.0, 0.6f) + sine (n, 4100.0, 0.3f)) + noise (rng, 0.05f);
            right[i] = swell * sine (n, 2300.0, 0.8f) + noise (rng, 0.05f);
        }

        // processBlock overwrites left and right in place, so the per-sample engine works on
        // copies of the same input.
        auto expectedL = left, expectedR = right;
        std::vector<float> expectedCleanL (length), expectedCleanR (length);
        for (size_t i = 0; i < length; ++i)
            bySample.processSample (expectedL[i], stereo ? &expectedR[i] : nullptr, &expectedCleanL[i], &expectedCleanR[i]);

        byBlock.processBlock (left.data(), stereo ? right.data() : nullptr, cleanL.data(), cleanR.data(), (int) length);

        for (const auto& [got, expected] : { std::pair (&left, &expectedL), std::pair (&right, &expectedR),
                                             std::pair (&cleanL, &expectedCleanL), std::pair (&cleanR, &expectedCleanR) })
            ASSERT_EQ (std::memcmp (got->data(), expected->data(), length * sizeof (float)), 0) << "block " << block;

        ASSERT_EQ (byBlock.clipCountLeft, bySample.clipCountLeft) << "block " << block;
        ASSERT_EQ (byBlock.clipCountRight, bySample.clipCountRight) << "block " << block;
        // Clip counts and the applied gain must also agree after every block, not only the
        // samples.
        ASSERT_EQ (byBlock.appliedGain, bySample.appliedGain) << "block " << block;
    }

    // The schedule reached every path it is there for.
    EXPECT_GT (bySample.clipCountLeft, 0);
}

// Runs the suite once with a right channel and once without, naming the runs Stereo and Mono.
INSTANTIATE_TEST_SUITE_P (MonoAndStereo, EngineBlocks, ::testing::Bool(),
                          [] (const auto& param) { return param.param ? std::string ("Stereo") : std::string ("Mono"); });
