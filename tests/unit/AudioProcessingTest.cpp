/*
 * Drives the audio processor through a harness that sets parameters, prepares it at a given rate,
 * channel count and block size, and processes buffers in host-sized blocks, optionally over a
 * sub-range. The tests cover latency per rate, the bypass and host-bypass crossfades, global mix
 * and solo, input sanitising, output limiting, the peak meters and clip counters it publishes as
 * atomics, smoothness when a parameter jumps, allocation in processBlock, reset and unusable
 * rates. Exact comparisons use juce::exactlyEqual at offsets built from the reported latency and
 * from the crossfade and ramp lengths written out below, so a change to those timings must change
 * the helpers too. Parameters meant to hold from the first sample are set before prepare; ones set
 * between process calls model a change during playback.
 */
#include "engine/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A 15 ms crossfade rounded down: 720 samples at 48 kHz, 661 at 44.1 kHz (661.5 truncated).
int crossfadeLength (double sampleRate) { return (int) std::floor (0.015 * sampleRate); }
// A 20 ms mix ramp rounded down: 960 samples at 48 kHz.
int mixRampLength (double sampleRate) { return (int) std::floor (0.02 * sampleRate); }

// Counts every sample in [start, end), on each of a's channels, that differs bitwise from b; b
// must have at least a's channels and end samples.
void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    int mismatches = 0, first = -1;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
            {
                // Keeps the first mismatch in loop order, so the index comes from the lowest
                // channel that differs.
                first = first < 0 ? i : first;
                ++mismatches;
            }
    EXPECT_EQ (mismatches, 0) << "first difference at sample " << first;
}
} // namespace

TEST (AudioProcessing, LatencyFollowsTheOversamplingFactorOfTheRate)
{
    // The delay of the oversampling filters of each factor, written out: 8x up to 50 kHz, 4x up to
    // 100 kHz, 2x up to 200 kHz, no oversampling (and no latency) above.
    struct Case { double rate; int latency; };
    for (const auto& c : { Case { 44100.0, 59 }, Case { 48000.0, 59 }, Case { 50000.0, 59 }, Case { 88200.0, 56 },
                           Case { 96000.0, 56 }, Case { 100000.0, 56 }, Case { 176400.0, 49 }, Case { 192000.0, 49 },
                           Case { 200000.0, 49 }, Case { 250000.0, 0 } })
    {
        SCOPED_TRACE (c.rate);
        // A fresh processor for each rate, so no earlier preparation carries over.
        TheKorvaneAudioProcessor processor;
        harness::prepare (processor, c.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
    }
}

TEST (AudioProcessing, BypassSettlesOnTheLatencyDelayedInputBitForBit)
{
    struct Case { int channels; int prepared; int hostBlock; };
    // Host blocks longer than prepared (600 against 256, 512 against 128) and one-sample blocks
    // are both covered.
    for (const auto& c : { Case { 2, 256, 256 }, Case { 2, 256, 600 }, Case { 1, 128, 512 }, Case { 2, 64, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.channels << " ch, prepared " << c.prepared << ", host block " << c.hostBlock);
        constexpr double rate = 48000.0;
        TheKorvaneAudioProcessor processor;
        // Heavy drive and a non-default mode make the processed signal clearly differ from the
        // input before the switch.
        harness::set (processor, ParameterIds::midDriveDb, 20.0f);
        harness::set (processor, ParameterIds::highMode, 3.0f);
        harness::prepare (processor, rate, c.prepared, c.channels);

        const int total = 24000, switchAt = 6000;
        const auto input = harness::sines (c.channels, total, rate, 0.8f);
        auto audio = input;
        harness::process (processor, audio, c.hostBlock, 0, switchAt);
        harness::set (processor, ParameterIds::bypass, 1.0f);
        harness::process (processor, audio, c.hostBlock, switchAt, total - switchAt);

        const auto latency = processor.getLatencySamples();
        ASSERT_GT (latency, 0);
        int mismatches = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = switchAt + crossfadeLength (rate) + c.hostBlock; i < total; ++i)
                mismatches += juce::exactlyEqual (audio.getSample (ch, i), input.getSample (ch, i - latency)) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (AudioProcessing, GlobalMixAtZeroIsTheCleanSumWhateverTheSaturation)
{
    constexpr double rate = 44100.0;
    const auto input = harness::sines (2, 20000, rate, 0.9f);

    auto render = [&] (std::function<void (TheKorvaneAudioProcessor&)> setUp)
    {
        TheKorvaneAudioProcessor processor;
        // Set before prepare, so the mix is zero from the first sample with no ramp.
        harness::set (processor, ParameterIds::globalMixPct, 0.0f);
        setUp (processor);
        harness::prepare (processor, rate, 512);
        auto audio = input;
        harness::process (processor, audio, 512);
        return audio;
    };

    const auto plain = render ([] (auto&) {});
    // Full drive, mid mode 3, a -12 dB trim and auto gain: none may change the output while global
    // mix is zero.
    const auto driven = render ([] (auto& p)
                                {
                                    for (auto* id : { ParameterIds::lowDriveDb, ParameterIds::midDriveDb, ParameterIds::highDriveDb })
                                        harness::set (p, id, 24.0f);
                                    harness::set (p, ParameterIds::midMode, 3.0f);
                                    harness::set (p, ParameterIds::outputTrimDb, -12.0f);
                                    harness::set (p, ParameterIds::autoGain, 1.0f);
                                });
    // The whole buffer must match, so even the start shows no trace of the driven settings.
    expectIdentical (plain, driven, 0, input.getNumSamples());

    // Not simply the input: it went through the crossover's all-pass and both filters' delay.
    EXPECT_NE (plain.getSample (0, 5000), input.getSample (0, 5000));
}

TEST (AudioProcessing, SoloForcesFullyProcessedWithinTwentyMilliseconds)
{
    constexpr double rate = 48000.0;
    const int total = 12000, soloAt = 2048;
    const auto input = harness::sines (2, total, rate, 0.6f);

    // The two renders differ only in global mix. Once solo is on, both must be fully processed and
    // so identical after the 960-sample ramp at 48 kHz, from 2048 + 960 = 3008 on.
    auto render = [&] (float globalMix)
    {
        TheKorvaneAudioProcessor processor;
        harness::set (processor, ParameterIds::globalMixPct, globalMix);
        harness::set (processor, ParameterIds::midDriveDb, 18.0f);
        harness::prepare (processor, rate, 256);
        auto audio = input;
        harness::process (processor, audio, 256, 0, soloAt);
        harness::set (processor, ParameterIds::midSolo, 1.0f);
        harness::process (processor, audio, 256, soloAt, total - soloAt);
        return audio;
    };

    const auto dryMix = render (0.0f);
    const auto fullMix = render (100.0f);
    expectIdentical (dryMix, fullMix, soloAt + mixRampLength (rate), total);
}

TEST (AudioProcessing, InputIsSanitisedAndClipsAreCountedAtFullScale)
{
    // A sample too large for the filters is zeroed on the audio path but still shows as a clip at
    // full scale; only non-finite samples vanish without a trace.
    struct Case { float sample; int inputClips; float peak; const char* what; };
    const Case cases[] {
        { 1.0f, 0, 1.0f, "exactly full scale" },
        { std::nextafter (1.0f, 2.0f), 1, std::nextafter (1.0f, 2.0f), "just above full scale" },
        { -1.5f, 1, 1.5f, "negative over" },
        { 1.0e6f, 1, 1.0e6f, "the largest magnitude passed on" },
        { std::nextafter (1.0e6f, 2.0e6f), 1, 1.0f, "just above that" },
        { std::numeric_limits<float>::max(), 1, 1.0f, "largest finite float" },
        { -3.0e37f, 1, 1.0f, "huge negative" },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, "NaN" },
        { std::numeric_limits<float>::infinity(), 0, 0.0f, "infinity" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TheKorvaneAudioProcessor processor;
        harness::prepare (processor, 44100.0, 64);

        // One sample on the left at index 10 and silence elsewhere, so the right counters and
        // meter must stay at zero.
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        audio.setSample (0, 10, c.sample);
        harness::process (processor, audio, 64);
        // exchange (0) reads the counter and clears it in one step.
        EXPECT_EQ (processor.inputClipCountLeft.exchange (0), c.inputClips);
        EXPECT_EQ (processor.inputClipCountRight.exchange (0), 0);
        // The meter holds the peak, decayed over the 53 samples after it.
        const auto decay = std::pow (0.001f, 1.0f / (float) (0.3 * 44100.0));
        // The per-sample factor reaches 0.001 (-60 dB) after 0.3 × 44100 = 13230 samples. Index 10
        // of a 64-sample block is followed by 53 more samples, hence the 53rd power; the tolerance
        // scales with the peak.
        EXPECT_NEAR (processor.inputPeakLeft.load(), c.peak * std::pow (decay, 53.0f), c.peak * 1.0e-5f);
        EXPECT_EQ (processor.inputPeakRight.load(), 0.0f);

        // The filters must not keep anything from the bad sample: later audio is clean and finite.
        auto later = harness::sines (2, 4096, 44100.0);
        // Default-amplitude sines after the bad sample must come out finite and within full scale.
        harness::process (processor, later, 64);
        EXPECT_TRUE (harness::allFinite (later));
        EXPECT_LE (later.getMagnitude (0, later.getNumSamples()), 1.0f);
    }
}

TEST (AudioProcessing, ProcessedOutputNeverExceedsFullScaleAndCountsItsClips)
{
    TheKorvaneAudioProcessor processor;
    // A 2.0 input with +24 dB of low drive and +24 dB of trim makes clipping certain on the input
    // and on both output channels.
    harness::set (processor, ParameterIds::outputTrimDb, 24.0f);
    harness::set (processor, ParameterIds::lowDriveDb, 24.0f);
    harness::prepare (processor, 44100.0, 512);

    auto audio = harness::sines (2, 8192, 44100.0, 2.0f);
    harness::process (processor, audio, 512);
    // However hard it is driven, the output is limited to full scale.
    EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);
    EXPECT_GT (processor.outputClipCountLeft.exchange (0), 0);
    EXPECT_GT (processor.outputClipCountRight.exchange (0), 0);
    EXPECT_GT (processor.inputClipCountLeft.exchange (0), 0);
}

TEST (AudioProcessing, MonoMetersMirrorTheLeftChannel)
{
    TheKorvaneAudioProcessor processor;
    harness::set (processor, ParameterIds::outputTrimDb, 24.0f);
    // Prepared with one channel.
    harness::prepare (processor, 48000.0, 256, 1);

    auto audio = harness::sines (1, 4096, 48000.0, 1.5f);
    harness::process (processor, audio, 256);

    EXPECT_GT (processor.inputPeakLeft.load(), 1.0f);
    // With one channel the right meters and counters copy the left rather than reading zero.
    EXPECT_EQ (processor.inputPeakRight.load(), processor.inputPeakLeft.load());
    EXPECT_EQ (processor.outputPeakRight.load(), processor.outputPeakLeft.load());
    const auto inL = processor.inputClipCountLeft.exchange (0), inR = processor.inputClipCountRight.exchange (0);
    const auto outL = processor.outputClipCountLeft.exchange (0), outR = processor.outputClipCountRight.exchange (0);
    EXPECT_GT (inL, 0);
    EXPECT_EQ (inR, inL);
    EXPECT_GT (outL, 0);
    EXPECT_EQ (outR, outL);
}

TEST (AudioProcessing, AutoGainCompensationIsPublishedInDecibels)
{
    TheKorvaneAudioProcessor processor;
    for (auto* id : { ParameterIds::lowDriveDb, ParameterIds::midDriveDb, ParameterIds::highDriveDb })
        harness::set (processor, id, 24.0f);
    // Full drive on all three bands with auto gain on must lead to a cut of more than 3 dB but no
    // more than 24 dB.
    harness::set (processor, ParameterIds::autoGain, 1.0f);
    harness::prepare (processor, 48000.0, 512);

    auto audio = harness::sines (2, 48000, 48000.0, 0.5f);
    harness::process (processor, audio, 512);
    const auto db = processor.autoGainCompensationDb.load();
    EXPECT_LT (db, -3.0f);
    EXPECT_GE (db, -24.0f);
}

namespace
{
// mode indexes characterModeNames, which also names each instance.
struct SweepCase
{
    int mode;
    int channels;
    double rate;
    int hostBlock;
};

class ParameterJumpSweep : public ::testing::TestWithParam<SweepCase>
{
};

// from is set before prepare and to after the first segment.
struct Jump
{
    const char* id;
    float from, to;
};

// Each entry moves one parameter across much of its range, switches and modes included; each runs
// on its own processor.
const Jump kJumps[] {
    { ParameterIds::lowDriveDb, 0.0f, 24.0f }, { ParameterIds::midMixPct, 100.0f, 0.0f }, { ParameterIds::highDriveDb, 24.0f, 0.0f },
    { ParameterIds::outputTrimDb, 0.0f, -24.0f }, { ParameterIds::globalMixPct, 100.0f, 0.0f }, { ParameterIds::midSolo, 0.0f, 1.0f },
    { ParameterIds::crossoverLowMidHz, 60.0f, 900.0f }, { ParameterIds::crossoverMidHighHz, 12000.0f, 1100.0f }, { ParameterIds::bypass, 0.0f, 1.0f },
    { ParameterIds::autoGain, 0.0f, 1.0f }, { ParameterIds::lowMode, 0.0f, 3.0f }, { ParameterIds::highMode, 3.0f, 1.0f },
};
} // namespace

TEST_P (ParameterJumpSweep, OutputStaysFiniteBoundedAndClickFree)
{
    const auto c = GetParam();
    constexpr int prepared = 512;
    // 0.12 s per segment: 5292 samples at 44.1 kHz, 23040 at 192 kHz.
    const auto segment = (int) (0.12 * c.rate);

    for (const auto& jump : kJumps)
    {
        SCOPED_TRACE (jump.id);
        TheKorvaneAudioProcessor processor;
        for (auto* id : { ParameterIds::lowMode, ParameterIds::midMode, ParameterIds::highMode })
            harness::set (processor, id, (float) c.mode);
        harness::set (processor, ParameterIds::midDriveDb, 12.0f);
        harness::set (processor, jump.id, jump.from);
        harness::prepare (processor, c.rate, prepared, c.channels);

        auto audio = harness::sines (c.channels, 3 * segment, c.rate, 0.5f);
        harness::process (processor, audio, c.hostBlock, 0, segment);
        harness::set (processor, jump.id, jump.to);
        // Starts at segment and runs 2 × segment samples, which covers the rest of the
        // three-segment buffer.
        harness::process (processor, audio, c.hostBlock, segment, 2 * segment);

        ASSERT_TRUE (harness::allFinite (audio));
        EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);

        // A click is a step larger than the settled signal makes on either side of the change.
        const auto latencyAndSettle = processor.getLatencySamples() + 64;
        const auto before = harness::largestStep (audio, latencyAndSettle, segment);
        const auto after = harness::largestStep (audio, 2 * segment, 3 * segment);
        const auto during = harness::largestStep (audio, segment, 2 * segment);
        // The step during the change may exceed the larger settled step by 25% plus 0.01: with
        // before 0.02 and after 0.03, up to 1.25 × 0.03 + 0.01 = 0.0475.
        EXPECT_LE (during, 1.25f * juce::jmax (before, after) + 0.01f) << "before " << before << ", after " << after;
    }
}

TEST_P (ParameterJumpSweep, NoDcBurstAtTheStart)
{
    const auto c = GetParam();
    TheKorvaneAudioProcessor processor;
    for (auto* id : { ParameterIds::lowMode, ParameterIds::midMode, ParameterIds::highMode })
        harness::set (processor, id, (float) c.mode);
    for (auto* id : { ParameterIds::lowDriveDb, ParameterIds::midDriveDb, ParameterIds::highDriveDb })
        harness::set (processor, id, 24.0f);
    // Full drive on every band is the case most likely to turn silence into an offset.
    harness::prepare (processor, c.rate, 512, c.channels);

    // Silence stays silence, even through the most driven curves.
    juce::AudioBuffer<float> audio (c.channels, (int) (0.05 * c.rate));
    // 50 ms of zeros must stay below 1e-6 in every mode, rate and block size.
    audio.clear();
    harness::process (processor, audio, c.hostBlock);
    EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.0e-6f);
}

namespace
{
// 4 modes × 2 channel counts × 3 rates × 4 host blocks = 96 cases. Block 700 is not a power of
// two, and 4096 is longer than the 512 prepared.
std::vector<SweepCase> sweepCases()
{
    std::vector<SweepCase> cases;
    for (int mode = 0; mode < 4; ++mode)
        for (int channels : { 1, 2 })
            for (double rate : { 44100.0, 96000.0, 192000.0 })
                for (int block : { 1, 64, 4096, 700 })
                    cases.push_back ({ mode, channels, rate, block });
    return cases;
}
} // namespace

// Builds names such as <mode>_stereo_96000_block700; gtest accepts only letters, digits and
// underscores in them, so the mode names must keep to those.
INSTANTIATE_TEST_SUITE_P (CharacterChannelsRateBlock, ParameterJumpSweep, ::testing::ValuesIn (sweepCases()),
                          [] (const auto& testInfo)
                          {
                              const auto& c = testInfo.param;
                              return std::string (KorvaneDSP::characterModeNames[c.mode]) + (c.channels == 1 ? "_mono_" : "_stereo_")
                                     + std::to_string ((int) c.rate) + "_block" + std::to_string (c.hostBlock);
                          });

TEST (AudioProcessing, ProcessBlockNeverAllocatesNorFrees)
{
    TemporaryFolder folder;
    // A preset with low drive 6, whose name shows when its recall has landed.
    const auto preset = folder.writePreset ("Recalled", { { ParameterIds::lowDriveDb, "6" } });

    for (int channels : { 1, 2 })
        for (double rate : { 44100.0, 96000.0, 192000.0, 250000.0 })
        {
            SCOPED_TRACE (testing::Message() << channels << " ch at " << rate);
            TheKorvaneAudioProcessor processor;
            harness::prepare (processor, rate, 256, channels);
            // Amplitude 1.2 makes clip counting run, and the NaN makes sanitising run, inside
            // counted blocks.
            auto audio = harness::sines (channels, 16384, rate, 1.2f);
            audio.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());

            int allocations = 0, frees = 0;
            auto processCounting = [&] (int hostBlock, int start, int length)
            {
                // The counter covers only the processing, not the parameter writes between calls.
                ScopedAllocationCounter counter;
                harness::process (processor, audio, hostBlock, start, length);
                allocations += counter.count();
                frees += counter.frees();
            };

            processCounting (256, 0, 2048);
            harness::set (processor, ParameterIds::bypass, 1.0f);
            harness::set (processor, ParameterIds::midSolo, 1.0f);
            // Several changes at once, so the handling of each runs inside the next counted
            // blocks.
            harness::set (processor, ParameterIds::crossoverLowMidHz, 800.0f);
            harness::set (processor, ParameterIds::highMode, 2.0f);
            harness::set (processor, ParameterIds::autoGain, 1.0f);
            harness::set (processor, ParameterIds::globalMixPct, 30.0f);
            processCounting (1000, 2048, 4096); // longer than prepared
            harness::set (processor, ParameterIds::bypass, 0.0f);
            processCounting (1, 6144, 2048);

            // A preset recall: fade-out, silence and fade-in, the message thread working in between.
            // Blocks go on, over the same stretch of input, until the recall has landed and faded back
            // in: a loaded machine may run the message thread late.
            processor.recallPresetFile (preset);
            // At most 4000 blocks bound the wait. The offset 8192 + (block % 32) × 256 cycles from
            // 8192 to 16128, so each 256-sample read ends by 16384, the buffer's length.
            for (int block = 0, blocksSinceRecall = 0; blocksSinceRecall < 16 && block < 4000; ++block)
            {
                processCounting (256, 8192 + (block % 32) * 256, 256);
                // Lets the message thread do its part of the recall between blocks.
                pumpMessages (1);
                if (processor.getPresetIdentity().name == "Recalled")
                    ++blocksSinceRecall;
            }
            EXPECT_EQ (processor.getPresetIdentity().name, "Recalled");

            // And after a host reset.
            processor.reset();
            processCounting (256, 0, 4096);

            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (frees, 0);
        }
}

TEST (AudioProcessing, UnpreparedOrEmptyBlocksAreLeftAlone)
{
    TheKorvaneAudioProcessor processor;
    auto audio = harness::sines (2, 256, 44100.0);
    const auto original = audio;
    // An unprepared processor must leave the buffer exactly as it was.
    harness::process (processor, audio, 256);
    expectIdentical (audio, original, 0, 256);

    // A prepared block size of 0, then a zero-length buffer and one-sample blocks: none may fail
    // or produce non-finite output.
    harness::prepare (processor, 44100.0, 0);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    harness::process (processor, audio, 1);
    EXPECT_TRUE (harness::allFinite (audio));
}

TEST (AudioProcessing, UnusableSampleRatesLeaveItUnpreparedUntilAUsableOne)
{
    const auto input = harness::sines (2, 2048, 48000.0, 0.9f);
    juce::AudioBuffer<float> reference;
    {
        TheKorvaneAudioProcessor processor;
        harness::set (processor, ParameterIds::lowMode, 3.0f); // Vintage: its curve depends on the rate
        harness::set (processor, ParameterIds::lowDriveDb, 12.0f);
        harness::prepare (processor, 48000.0, 256);
        reference = input;
        harness::process (processor, reference, 256);
    }

    // Zero, negative, NaN and both infinities are all refused.
    for (const double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (rate);
        TheKorvaneAudioProcessor processor;
        harness::set (processor, ParameterIds::lowMode, 3.0f);
        harness::set (processor, ParameterIds::lowDriveDb, 12.0f);

        // Straight after construction, and after a good rate was replaced by a bad one.
        for (const bool preparedBefore : { false, true })
        {
            if (preparedBefore)
                harness::prepare (processor, 48000.0, 256);
            // A bad rate must undo any earlier preparation: latency 0 and audio passed through bit
            // for bit.
            processor.prepareToPlay (rate, 256);
            EXPECT_EQ (processor.getLatencySamples(), 0);

            auto audio = input;
            harness::process (processor, audio, 256);
            expectIdentical (audio, input, 0, audio.getNumSamples());
        }

        // The next usable rate prepares as if nothing had happened.
        harness::prepare (processor, 48000.0, 256);
        auto audio = input;
        harness::process (processor, audio, 256);
        EXPECT_TRUE (harness::allFinite (audio));
        // Matching the reference shows that nothing left by the bad rates changes the
        // rate-dependent curve.
        expectIdentical (audio, reference, 0, audio.getNumSamples());
    }
}

TEST (AudioProcessing, ClipCountersStopAtTheLargestIntInsteadOfWrapping)
{
    constexpr auto most = std::numeric_limits<int>::max();
    constexpr double rate = 44100.0;
    const auto loud = harness::sines (2, 256, rate, 2.5f);
    int clipsPerBlock = 0;
    // Counts the samples beyond 1.0 on the left input, which is what the input counter should add.
    for (int i = 0; i < loud.getNumSamples(); ++i)
        clipsPerBlock += std::abs (loud.getSample (0, i)) > 1.0f ? 1 : 0;
    ASSERT_GT (clipsPerBlock, 0);

    // Seeded counters stand in for hours of clipping that no editor took.
    for (const auto seeded : { 0, most - clipsPerBlock, most - clipsPerBlock + 1, most - 1, most })
    {
        SCOPED_TRACE (seeded);
        TheKorvaneAudioProcessor processor;
        harness::set (processor, ParameterIds::outputTrimDb, 24.0f);
        harness::prepare (processor, rate, 256);

        for (auto* counter : { &processor.inputClipCountLeft, &processor.inputClipCountRight,
                               &processor.outputClipCountLeft, &processor.outputClipCountRight })
            counter->store (seeded);

        auto audio = loud;
        harness::process (processor, audio, 256);

        // Saturating sum in 64 bits: with seeded = most - clipsPerBlock + 1, the sum would be most
        // + 1, so the expectation is most.
        const auto expected = (int) std::min ((long long) most, (long long) seeded + clipsPerBlock);
        EXPECT_EQ (processor.inputClipCountLeft.load(), expected);
        // The output's clips per block are not computed here, so the test only requires that each
        // counter grew, or stayed at most when seeded there, and never went negative.
        for (auto* counter : { &processor.outputClipCountLeft, &processor.outputClipCountRight })
        {
            EXPECT_GT (counter->load(), seeded == most ? most - 1 : seeded);
            EXPECT_GT (counter->load(), 0);
        }
    }
}

// Where the host has a bypass of its own (LV2's `enabled` port), it comes in through
// processBlockBypassed and sounds exactly like our Bypass parameter, without touching it.
TEST (AudioProcessing, HostBypassCrossfadesLikeTheBypassParameter)
{
    constexpr double rate = 48000.0;
    // switchOn = 40 × 256 = 10240, switchOff = 110 × 256 = 28160, and total is 188 blocks.
    constexpr int block = 256, total = 48128, switchOn = 40 * block, switchOff = 110 * block;
    const auto input = harness::sines (2, total, rate, 0.8f);

    const auto run = [&] (bool viaHost)
    {
        TheKorvaneAudioProcessor processor;
        harness::set (processor, ParameterIds::midDriveDb, 20.0f);
        harness::prepare (processor, rate, block);
        auto audio = input;
        juce::MidiBuffer midi;
        for (int offset = 0; offset < total; offset += block)
        {
            const auto bypassed = offset >= switchOn && offset < switchOff;
            if (! viaHost)
                harness::set (processor, ParameterIds::bypass, bypassed ? 1.0f : 0.0f);

            // A view onto audio's own channel pointers at offset, so each block is processed in
            // place.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, offset, block);
            if (viaHost && bypassed)
                processor.processBlockBypassed (view, midi);
            else
                processor.processBlock (view, midi);
        }
        // In both runs the parameter ends at 0: host bypass never writes it, and the parameter run
        // clears it after switchOff.
        EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::bypass)->load(), 0.0f);
        return audio;
    };

    const auto viaParameter = run (false);
    const auto viaHost = run (true);
    expectIdentical (viaHost, viaParameter, 0, total);

    // A separate processor prepared the same way gives the latency.
    TheKorvaneAudioProcessor probe;
    harness::prepare (probe, rate, block);
    const auto latency = probe.getLatencySamples();
    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = switchOn + crossfadeLength (rate); i < switchOff; ++i)
            mismatches += juce::exactlyEqual (viaHost.getSample (ch, i), input.getSample (ch, i - latency)) ? 0 : 1;
    EXPECT_EQ (mismatches, 0);
}

TEST (AudioProcessing, ResetStartsOverLikeAFreshlyPreparedProcessor)
{
    // After a reset nothing of the earlier audio may be heard: not in the filters, the engine's
    // curves and followers, nor the Bypass ring.
    struct Case { const char* what; std::vector<std::pair<const char*, float>> params; };
    const Case cases[] {
        { "driven curves", { { ParameterIds::lowDriveDb, 24.0f }, { ParameterIds::lowMode, 2.0f }, { ParameterIds::midDriveDb, 18.0f }, { ParameterIds::midMode, 3.0f }, { ParameterIds::highMode, 1.0f } } },
        { "global mix", { { ParameterIds::midDriveDb, 12.0f }, { ParameterIds::globalMixPct, 40.0f } } },
        { "bypassed", { { ParameterIds::bypass, 1.0f } } },
        { "auto gain", { { ParameterIds::autoGain, 1.0f }, { ParameterIds::lowDriveDb, 24.0f }, { ParameterIds::highDriveDb, 24.0f } } },
    };

    constexpr double rate = 48000.0;
    const auto loud = harness::sines (2, 12000, rate, 0.95f);
    const auto quiet = harness::sines (2, 6000, rate, 0.2f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both processors get the same parameters before prepare, so they differ only in what they
        // have processed.
        auto makeProcessor = [&]
        {
            auto p = std::make_unique<TheKorvaneAudioProcessor>();
            for (const auto& [id, value] : c.params)
                harness::set (*p, id, value);
            harness::prepare (*p, rate, 256);
            return p;
        };

        auto used = makeProcessor();
        auto scratch = loud;
        harness::process (*used, scratch, 256);
        used->reset();
        auto afterReset = quiet;
        harness::process (*used, afterReset, 256);

        auto fresh = makeProcessor();
        auto expected = quiet;
        harness::process (*fresh, expected, 256);

        // The whole quiet render must match, from its first sample.
        expectIdentical (afterReset, expected, 0, quiet.getNumSamples());
    }
}

TEST (AudioProcessing, PeakMetersFallSixtyDecibelsIn300Milliseconds)
{
    constexpr double rate = 48000.0;
    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, rate, 480);

    // A full-scale impulse, then silence: the input meter holds 1.0 and then falls by the same
    // factor every sample, to -60 dB 300 ms later (14400 samples).
    juce::AudioBuffer<float> audio (2, 14400 + 480);
    audio.clear();
    // The impulse is the last sample of the first 480-sample block, so the reading after block k
    // is exactly 480 × k samples after it.
    audio.setSample (0, 479, 1.0f);
    audio.setSample (1, 479, 1.0f);

    struct Reading { int samplesAfter; float level; };
    std::vector<Reading> readings;
    for (int start = 0; start < audio.getNumSamples(); start += 480)
    {
        harness::process (processor, audio, 480, start, 480);
        readings.push_back ({ start, processor.inputPeakLeft.load() });
    }

    EXPECT_EQ (readings[0].level, 1.0f);
    // 7200 samples is 150 ms, half of 300, so the level is -30 dB, 0.0316; 2400 samples is 50 ms,
    // or -10 dB, 0.316.
    const struct { int samples; float level; } expected[] { { 7200, 0.031622777f }, { 14400, 0.001f }, { 2400, 0.31622777f } };
    for (const auto& e : expected)
    {
        // The reading index is samples / 480: 7200 gives index 15.
        const auto& r = readings[(size_t) e.samples / 480];
        ASSERT_EQ (r.samplesAfter, e.samples);
        EXPECT_NEAR (r.level, e.level, 0.01f * e.level) << e.samples << " samples after the impulse";
    }
    EXPECT_EQ (processor.inputPeakRight.load(), processor.inputPeakLeft.load());

    // The output meter falls at the same rate once the filters' ringing has died away.
    harness::set (processor, ParameterIds::bypass, 1.0f);
    auto tone = harness::sines (2, 9600, rate, 0.5f);
    harness::process (processor, tone, 480);
    juce::AudioBuffer<float> silence (2, 480);
    std::vector<float> outputLevels;
    // 60 silent blocks of 480 are 600 ms. Index 9 ends 4800 samples (100 ms) into the silence and
    // index 39 ends 19200 (400 ms), which are the two levels compared.
    for (int block = 0; block < 60; ++block)
    {
        silence.clear();
        harness::process (processor, silence, 480);
        outputLevels.push_back (processor.outputPeakLeft.load());
    }
    // From 100 ms to 400 ms after the tone: 300 ms, a factor of 1000.
    EXPECT_NEAR (outputLevels[39] / outputLevels[9], 0.001f, 0.00002f);
}

TEST (AudioProcessing, OutputClipsCountEverySampleBeyondFullScale)
{
    constexpr double rate = 48000.0;

    // soloBand -1 leaves every band unsoloed; otherwise that band is soloed and driven by 24 dB.
    auto run = [&] (float globalMix, float inputAmplitude, float trimDb, int soloBand, float hz)
    {
        TheKorvaneAudioProcessor processor;
        harness::set (processor, ParameterIds::globalMixPct, globalMix);
        harness::set (processor, ParameterIds::outputTrimDb, trimDb);
        if (soloBand >= 0)
        {
            harness::set (processor, ParameterIds::bands[soloBand].solo, 1.0f);
            harness::set (processor, ParameterIds::bands[soloBand].driveDb, 24.0f);
        }
        harness::prepare (processor, rate, 256);

        juce::AudioBuffer<float> audio (2, 9600);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, inputAmplitude * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / (float) rate));
        harness::process (processor, audio, 256);

        struct Result { int counted, beyond, atFullScale; float peak; };
        // counted is the processor's left count; beyond and atFullScale are counted on the left
        // output channel.
        Result r { processor.outputClipCountLeft.load(), 0, 0, audio.getMagnitude (0, 0, audio.getNumSamples()) };
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto v = std::abs (audio.getSample (0, i));
            r.beyond += v > 1.0f ? 1 : 0;
            r.atFullScale += juce::exactlyEqual (v, 1.0f) ? 1 : 0;
        }
        return r;
    };

    {
        SCOPED_TRACE ("dry mix above full scale: counted, not limited");
        // The processed side is 24 dB down, so every over is the dry signal's.
        const auto r = run (0.0f, 1.3f, -24.0f, -1, 100.0f);
        EXPECT_GT (r.peak, 1.2f);
        EXPECT_GT (r.beyond, 1000);
        // The dry path is not limited, so every sample beyond full scale is counted once.
        EXPECT_EQ (r.counted, r.beyond);
    }
    {
        SCOPED_TRACE ("processed path ringing past full scale: limited and counted");
        // One soloed, hard-driven band, trimmed so that the engine itself stays below full scale;
        // the square wave's edges ring past it in the downsampling filters.
        const auto r = run (100.0f, 0.9f, -0.5f, 1, 1000.0f);
        EXPECT_LE (r.peak, 1.0f);
        EXPECT_GT (r.atFullScale, 10);
        // Limited samples land exactly on 1.0, and each of them is counted.
        EXPECT_EQ (r.counted, r.atFullScale);
    }
}
