// The processor's three output fades (Global Mix, Bypass, preset recall) measured from the audio
// itself: each is a linear blend of two renders that can be made on their own, so the blend weight
// can be read back sample by sample and compared with a straight line of the fade's length, on
// both sides of its end.

#include "engine/ParameterIds.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kTotal = 9600;
constexpr int kSwitchAt = 3200; // a block boundary

using SetUp = std::function<void (TheKorvaneAudioProcessor&)>;

juce::AudioBuffer<float> testInput() { return harness::sines (2, kTotal, kRate, 0.5f); }

/** Renders the input with `before` applied ahead of prepare and `change` at kSwitchAt. */
juce::AudioBuffer<float> render (const SetUp& before, const SetUp& change = {})
{
    TheKorvaneAudioProcessor processor;
    harness::set (processor, ParameterIds::midDriveDb, 18.0f);
    harness::set (processor, ParameterIds::lowDriveDb, 12.0f);
    if (before)
        before (processor);
    harness::prepare (processor, kRate, kBlock);

    auto audio = testInput();
    harness::process (processor, audio, kBlock, 0, kSwitchAt);
    if (change)
        change (processor);
    harness::process (processor, audio, kBlock, kSwitchAt, kTotal - kSwitchAt);
    return audio;
}

/** A linear fade of `length` steps from `from` to `to` whose first step lands on sample `start`. */
struct LinearFade
{
    int start, length;
    float from, to;

    float at (int i) const
    {
        const auto steps = juce::jlimit (0, length, i - start + 1);
        return from + (to - from) * (float) steps / (float) length;
    }
};

/** Where `blend` = a + w (b - a), checks w against the fade at every sample where a and b differ
    enough to tell, from `before` samples before the fade to `settled` samples after its end. */
void expectBlendFollows (const juce::AudioBuffer<float>& blend, const juce::AudioBuffer<float>& a,
                         const juce::AudioBuffer<float>& b, const LinearFade& fade, int settled = 400, int before = 200)
{
    int checked = 0, wrong = 0, firstWrong = -1;
    float wrongWeight = 0.0f;
    for (int ch = 0; ch < blend.getNumChannels(); ++ch)
        for (int i = juce::jmax (0, fade.start - before); i < juce::jmin (blend.getNumSamples(), fade.start + fade.length + settled); ++i)
        {
            const auto span = b.getSample (ch, i) - a.getSample (ch, i);
            if (std::abs (span) < 0.05f)
                continue;

            const auto w = (blend.getSample (ch, i) - a.getSample (ch, i)) / span;
            ++checked;
            if (std::abs (w - fade.at (i)) > 0.005f)
            {
                if (firstWrong < 0)
                {
                    firstWrong = i;
                    wrongWeight = w;
                }
                ++wrong;
            }
        }

    EXPECT_GT (checked, fade.length / 2);
    EXPECT_EQ (wrong, 0) << "first at sample " << firstWrong << " (" << firstWrong - fade.start << " into the fade): weight "
                         << wrongWeight << ", expected " << fade.at (firstWrong);
}

/** The values the preset holds, set and playing up to kSwitchAt, and then its recall asked for:
    the recall changes nothing but the level. */
struct RecallOfTheSameValues
{
    TheKorvaneAudioProcessor processor;
    juce::AudioBuffer<float> audio = testInput();

    explicit RecallOfTheSameValues (const juce::File& preset)
    {
        harness::set (processor, ParameterIds::midDriveDb, 18.0f);
        harness::set (processor, ParameterIds::lowDriveDb, 12.0f);
        harness::prepare (processor, kRate, kBlock);
        harness::process (processor, audio, kBlock, 0, kSwitchAt);
        processor.recallPresetFile (preset);
    }
};
} // namespace

TEST (ProcessorFades, GlobalMixGlidesOverTwentyMilliseconds)
{
    struct Case { float from, to; };
    for (const auto& c : { Case { 100.0f, 0.0f }, Case { 0.0f, 100.0f }, Case { 100.0f, 40.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.from << " % to " << c.to << " %");
        const auto dry = render ([] (auto& p) { harness::set (p, ParameterIds::globalMixPct, 0.0f); });
        const auto processed = render ([] (auto& p) { harness::set (p, ParameterIds::globalMixPct, 100.0f); });
        const auto gliding = render ([&] (auto& p) { harness::set (p, ParameterIds::globalMixPct, c.from); },
                                     [&] (auto& p) { harness::set (p, ParameterIds::globalMixPct, c.to); });

        // 20 ms at 48 kHz.
        expectBlendFollows (gliding, dry, processed, { kSwitchAt, 960, c.from / 100.0f, c.to / 100.0f });
    }
}

TEST (ProcessorFades, BypassCrossfadesOverFifteenMilliseconds)
{
    const auto input = testInput();
    const auto processed = render ({});

    for (const bool engage : { true, false })
    {
        SCOPED_TRACE (engage ? "engaging" : "releasing");
        const auto crossfaded = render ([&] (auto& p) { harness::set (p, ParameterIds::bypass, engage ? 0.0f : 1.0f); },
                                        [&] (auto& p) { harness::set (p, ParameterIds::bypass, engage ? 1.0f : 0.0f); });

        // The dry side is the input delayed by the reported latency: 59 samples at 48 kHz.
        juce::AudioBuffer<float> delayed (2, kTotal);
        delayed.clear();
        for (int ch = 0; ch < 2; ++ch)
            delayed.copyFrom (ch, 59, input, ch, 0, kTotal - 59);

        // 15 ms at 48 kHz; the weight is that of the processed signal.
        expectBlendFollows (crossfaded, delayed, processed, { kSwitchAt, 720, engage ? 1.0f : 0.0f, engage ? 0.0f : 1.0f });
    }
}

TEST (ProcessorFades, PresetRecallFadesOutAndBackInOverTwelveMilliseconds)
{
    // A preset of the values already set: the recall changes nothing but the level, so the output
    // is the undisturbed render times the fade gain.
    TemporaryFolder folder;
    const auto preset = folder.writePreset ("Same", { { ParameterIds::midDriveDb, "18" }, { ParameterIds::lowDriveDb, "12" } });
    const auto steady = render ({});

    RecallOfTheSameValues recall (preset);
    auto& processor = recall.processor;
    auto& audio = recall.audio;
    for (int start = kSwitchAt; start < kTotal; start += kBlock)
    {
        harness::process (processor, audio, kBlock, start, kBlock);
        pumpMessages (1); // the message thread applies the recall once the audio is silent
    }
    ASSERT_EQ (processor.getPresetIdentity().name, "Same");

    auto gainAt = [&] (int i) { return audio.getSample (0, i) / steady.getSample (0, i); };
    auto readable = [&] (int i) { return std::abs (steady.getSample (0, i)) > 0.05f; };

    // Fade-out: 12 ms at 48 kHz, from the first block after the request.
    const LinearFade fadeOut { kSwitchAt, 576, 1.0f, 0.0f };
    juce::AudioBuffer<float> silence (2, kTotal);
    silence.clear();

    // Silent for at least one block, then a fade-in of the same length; where it starts depends on
    // when the message thread answered, so it is read from the first audible sample.
    int firstAudible = kSwitchAt + 576;
    while (firstAudible < kTotal && ! (readable (firstAudible) && gainAt (firstAudible) > 0.0f))
        ++firstAudible;
    ASSERT_LT (firstAudible, kTotal - 1200) << "the recall never faded back in";

    const auto fadeInStart = firstAudible + 1 - juce::roundToInt (gainAt (firstAudible) * 576.0f);
    EXPECT_GE (fadeInStart - (kSwitchAt + 576), kBlock) << "not silent for a whole block";
    expectBlendFollows (audio, silence, steady, fadeOut, fadeInStart - (kSwitchAt + 576));
    expectBlendFollows (audio, silence, steady, { fadeInStart, 576, 0.0f, 1.0f }, 400, fadeInStart - (kSwitchAt + 576));
}

TEST (ProcessorFades, AfterARecallWithoutAudioTheOutputFadesInOverTwelveMilliseconds)
{
    // The blocks stop after the recall is asked for, before or during its fade-out; the recall is
    // applied without them. When they resume, the first block is silent and the next fades in.
    TemporaryFolder folder;
    const auto preset = folder.writePreset ("Same", { { ParameterIds::midDriveDb, "18" }, { ParameterIds::lowDriveDb, "12" } });
    const auto steady = render ({});
    juce::AudioBuffer<float> silence (2, kTotal);
    silence.clear();

    for (const int blocksBeforeStop : { 0, 3 })
    {
        SCOPED_TRACE (testing::Message() << blocksBeforeStop << " blocks before the audio stops");
        RecallOfTheSameValues recall (preset);
        auto& processor = recall.processor;
        auto& audio = recall.audio;
        const auto resumeAt = kSwitchAt + blocksBeforeStop * kBlock;
        harness::process (processor, audio, kBlock, kSwitchAt, resumeAt - kSwitchAt);

        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (processor.getPresetIdentity().name != "Same" && juce::Time::getMillisecondCounter() < end)
            pumpMessages (1);
        ASSERT_EQ (processor.getPresetIdentity().name, "Same") << "the recall waits for audio that never comes";

        harness::process (processor, audio, kBlock, resumeAt, kTotal - resumeAt);
        expectBlendFollows (audio, silence, steady, { resumeAt + kBlock, 576, 0.0f, 1.0f }, 400, kBlock);
    }
}

TEST (ProcessorFades, TheBlockThatTakesTheFadeInAfterARecallIsSilentAndTheNextRisesFromZero)
{
    // Its parameters were read before the fade-in was asked for, so that block may still hold the
    // old values: it stays silent, and the fade-in starts with the block after it.
    TemporaryFolder folder;
    const auto preset = folder.writePreset ("Same", { { ParameterIds::midDriveDb, "18" }, { ParameterIds::lowDriveDb, "12" } });
    const auto steady = render ({});
    juce::AudioBuffer<float> silence (2, kTotal);
    silence.clear();

    RecallOfTheSameValues recall (preset);
    auto& processor = recall.processor;
    auto& audio = recall.audio;

    // One block at a time, the message thread answering between blocks, until the recall is applied.
    auto next = kSwitchAt;
    while (next < kTotal && processor.getPresetIdentity().name != "Same")
    {
        harness::process (processor, audio, kBlock, next, kBlock);
        next += kBlock;
        pumpMessages (1);
    }
    ASSERT_EQ (processor.getPresetIdentity().name, "Same") << "the recall was never applied";
    ASSERT_LE (next + kBlock + 576 + 400, kTotal);

    harness::process (processor, audio, kBlock, next, kTotal - next);
    EXPECT_EQ (audio.getMagnitude (next, kBlock), 0.0f) << "the block that took the fade-in was heard";
    expectBlendFollows (audio, silence, steady, { next + kBlock, 576, 0.0f, 1.0f }, 400, kBlock);
}
