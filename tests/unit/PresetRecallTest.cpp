#include "support/AudioThread.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryFolder.h"

#include "engine/ParameterIds.h"
#include "engine/PresetManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace
{
float raw (TheKorvaneAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

using harness::completeRecall;

/** What one audio block looked like, logged by the audio thread. */
struct BlockLog
{
    // The trim value is read before and after the block: the message thread may change it while
    // the block runs, so the block used one of the two.
    float first = 0.0f, peak = 0.0f, trimBefore = 0.0f, trimAfter = 0.0f;
};

/** A host audio thread: constant input, 64-sample blocks, one log entry per block. */
class LoggedAudioThread
{
public:
    explicit LoggedAudioThread (TheKorvaneAudioProcessor& p)
        : log (400000),
          thread (
              p, 64,
              [this] (juce::AudioBuffer<float>& block)
              {
                  for (int ch = 0; ch < 2; ++ch)
                      juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 64);
                  log[count].trimBefore = trim->load();
              },
              [this] (const juce::AudioBuffer<float>& block)
              {
                  auto& entry = log[count];
                  entry.trimAfter = trim->load();
                  entry.first = block.getSample (0, 0);
                  entry.peak = block.getMagnitude (0, 64);
                  return ++count < log.size();
              }),
          trim (p.apvts.getRawParameterValue (ParameterIds::outputTrimDb))
    {
    }

    void start() { thread.start(); }
    void stop() { thread.stop(); }

    std::vector<BlockLog> entries() const { return { log.begin(), log.begin() + (long) count.load() }; }
    size_t blocks() const { return count.load(); }
    /** The peak of the latest block; safe while the thread runs, since an entry is complete before
        the count moves past it. */
    float latestPeak() const
    {
        const auto n = count.load();
        return n == 0 ? 0.0f : log[n - 1].peak;
    }

private:
    std::vector<BlockLog> log;
    std::atomic<size_t> count { 0 };
    AudioThread thread;
    std::atomic<float>* trim;
};

void runMessageLoopUntil (std::function<bool()> done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (1);
}

/** Every change of the trim value happens behind silence: each block that may have used a new
    value is silent, or starts a fade-in from near zero right after a silent block. */
void expectChangesOnlyBehindSilence (const std::vector<BlockLog>& log)
{
    int changes = 0;
    for (size_t i = 1; i < log.size(); ++i)
    {
        if (juce::exactlyEqual (log[i].trimAfter, log[i - 1].trimAfter))
            continue;
        ++changes;

        // From the first block that may have used the new value to the first that surely did.
        for (auto m = i; m < log.size(); ++m)
        {
            if (log[m].peak > 0.0f)
            {
                EXPECT_EQ (log[m - 1].peak, 0.0f) << "new value without silence before it, block " << m;
                EXPECT_LT (std::abs (log[m].first), 0.01f) << "new value without a fade-in, block " << m;
            }
            if (juce::exactlyEqual (log[m].trimBefore, log[i].trimAfter))
                break;
        }
    }
    EXPECT_GT (changes, 0);
}
} // namespace

TEST (PresetRecall, AppliesBehindSilenceWithARealAudioThread)
{
    TemporaryFolder folder;
    const auto quieter = folder.writePreset ("Quieter", { { ParameterIds::outputTrimDb, "-6" } });
    const auto louder = folder.writePreset ("Louder", { { ParameterIds::outputTrimDb, "-1" } });

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    LoggedAudioThread audio (processor);
    audio.start();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    processor.recallPresetFile (quieter);
    processor.recallPresetFile (louder); // during the fade: dropped
    runMessageLoopUntil ([&] { return processor.currentPresetName == "Quieter"; });
    // Enough audio for the fade-in and the trim's glide, however slowly a loaded machine runs it.
    const auto applied = audio.blocks();
    runMessageLoopUntil ([&] { return audio.blocks() > applied + 100; }, 20000);
    audio.stop();

    EXPECT_EQ (processor.currentPresetName, "Quieter");
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -6.0f);
    const auto log = audio.entries();
    expectChangesOnlyBehindSilence (log);
    // Never left silent: the fade came back in, to the quieter level.
    EXPECT_NEAR (log.back().peak, 0.5f * juce::Decibels::decibelsToGain (-6.0f), 0.02f);
}

TEST (PresetRecall, ManyRandomRecallsNeverSkipTheSilenceNorStaySilent)
{
    TemporaryFolder folder;
    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
        files.push_back (folder.writePreset ("P" + juce::String (i), { { ParameterIds::outputTrimDb, juce::String (-2 * (i + 1)).toRawUTF8() } }));

    const auto count = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("KORVANE_RECALL_STRESS", "200").getIntValue());
    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    LoggedAudioThread audio (processor);
    audio.start();

    std::mt19937 random (7);
    for (int i = 0; i < count; ++i)
    {
        processor.recallPresetFile (files[random() % files.size()]);
        runMessageLoopUntil ([] { return false; }, (int) (random() % 20));
    }
    // The last recall comes back in, however slowly a loaded machine runs the audio.
    runMessageLoopUntil ([] { return false; }, 100);
    runMessageLoopUntil ([&] { return audio.latestPeak() > 0.1f; }, 20000);
    audio.stop();

    const auto log = audio.entries();
    expectChangesOnlyBehindSilence (log);
    EXPECT_GT (log.back().peak, 0.1f);
}

TEST (PresetRecall, RePrepareMidFadeRestartsTheFade)
{
    TemporaryFolder folder;
    const auto file = folder.writePreset ("Quieter", { { ParameterIds::outputTrimDb, "-6" } });

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    processor.recallPresetFile (file);
    for (int i = 0; i < 3; ++i) // part of the fade-out only
        processor.processBlock (block, midi);
    harness::prepare (processor, 44100.0, 128);

    EXPECT_TRUE (completeRecall (processor, "Quieter"));
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -6.0f);

    // The output is back at full level afterwards, and a further recall is accepted.
    for (int i = 0; i < 10; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 64);
        processor.processBlock (block, midi);
    }
    EXPECT_NEAR (block.getMagnitude (0, 64), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 0.02f);
    const auto again = folder.writePreset ("Again", { { ParameterIds::outputTrimDb, "-3" } });
    processor.recallPresetFile (again);
    EXPECT_TRUE (completeRecall (processor, "Again"));
}

// Its failures are a sanitizer's reports (use after free, leaks) or a JUCE assertion.
TEST (PresetRecall, DestroyingWithARecallParkedIsCleanUnderSanitizers)
{
    TemporaryFolder folder;
    const auto file = folder.writePreset ("Parked", { { ParameterIds::midDriveDb, "6" } });
    auto processor = std::make_unique<TheKorvaneAudioProcessor>();
    harness::prepare (*processor, 48000.0, 64);
    processor->recallPresetFile (file);
    processor.reset();
    pumpMessages (10);
}

TEST (PresetRecall, UnusableFilesChangeNothing)
{
    TemporaryFolder folder;
    const auto onlyBypass = folder.writePreset ("OnlyBypass", { { ParameterIds::bypass, "1" } });
    auto foreign = folder.folder.getChildFile ("Foreign.korvanepreset");
    foreign.replaceWithText ("<OTHER><PARAM id=\"midDriveDb\" value=\"6\"/></OTHER>");

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    for (const auto& file : { onlyBypass, foreign, folder.folder.getChildFile ("Missing.korvanepreset") })
    {
        processor.recallPresetFile (file);
        EXPECT_FALSE (completeRecall (processor, file.getFileNameWithoutExtension(), 50));
        EXPECT_FALSE (processor.undoManager.canUndo());
        EXPECT_TRUE (processor.currentPresetName.isEmpty());
    }
}

// Each outermost gesture is one step, whether the parameter state's own timer writes the values
// into the tree between gestures (a host pumping messages) or nothing runs until the undo.
class UndoGroupingTest : public ::testing::TestWithParam<bool>
{
protected:
    void between() const
    {
        if (GetParam())
            pumpMessages (60);
    }
};

TEST_P (UndoGroupingTest, EachOutermostGestureIsOneStep)
{
    TheKorvaneAudioProcessor processor;

    harness::gesture (processor, ParameterIds::lowDriveDb, { 3.0f });
    between();
    harness::gesture (processor, ParameterIds::midDriveDb, { 6.0f });
    between();
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::lowDriveDb), 3.0f);

    // Overlapping gestures on two parameters form one step.
    auto* trim = processor.apvts.getParameter (ParameterIds::outputTrimDb);
    auto* mix = processor.apvts.getParameter (ParameterIds::globalMixPct);
    trim->beginChangeGesture();
    mix->beginChangeGesture();
    harness::set (processor, ParameterIds::outputTrimDb, -5.0f);
    trim->endChangeGesture();
    between();
    harness::set (processor, ParameterIds::globalMixPct, 40.0f);
    mix->endChangeGesture();
    between();
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::globalMixPct), 100.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::lowDriveDb), 3.0f);

    // An end without a start leaves the depth at zero: the next gesture is still its own step.
    // (A debug build of JUCE asserts on an unmatched end, so it is sent only where a host could.)
   #if ! (JUCE_DEBUG && ! JUCE_DISABLE_AUDIOPROCESSOR_BEGIN_END_GESTURE_CHECKING)
    trim->endChangeGesture();
   #endif
    harness::gesture (processor, ParameterIds::highDriveDb, { 9.0f });
    between();
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::highDriveDb), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::lowDriveDb), 3.0f);
}

TEST_P (UndoGroupingTest, QuickSuccessiveGesturesStaySeparate)
{
    // Two gestures before anything reaches the tree, the second on a parameter the tree writes
    // first ("high…" sorts before "mid…"): still two steps, each undone on its own.
    TheKorvaneAudioProcessor processor;
    harness::gesture (processor, ParameterIds::midDriveDb, { 6.0f });
    harness::gesture (processor, ParameterIds::highDriveDb, { 9.0f });
    harness::gesture (processor, ParameterIds::midMixPct, { 50.0f });
    between();

    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midMixPct), 100.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::highDriveDb), 9.0f);
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::highDriveDb), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 6.0f);
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 0.0f);
    EXPECT_FALSE (processor.canUndo());

    ASSERT_TRUE (processor.redo());
    ASSERT_TRUE (processor.redo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 6.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::highDriveDb), 9.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midMixPct), 100.0f);
}

INSTANTIATE_TEST_SUITE_P (MessageLoop, UndoGroupingTest, ::testing::Values (false, true),
                          [] (const auto& param) { return param.param ? "Pumped" : "NotRunning"; });

TEST (UndoGrouping, ARecallIsOneNamedStepThatRestoresValuesAndIdentity)
{
    TemporaryFolder folder;
    const auto first = folder.writePreset ("First", { { ParameterIds::midDriveDb, "4" } });
    const auto second = folder.writePreset ("Second", { { ParameterIds::midDriveDb, "12" }, { ParameterIds::lowMode, "2" } });

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    processor.recallPresetFile (first);
    ASSERT_TRUE (completeRecall (processor, "First"));
    processor.recallPresetFile (second);
    ASSERT_TRUE (completeRecall (processor, "Second"));

    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Recall preset");
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 4.0f);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::lowMode), 0.0f);
    EXPECT_EQ (processor.currentPresetName, "First");
    EXPECT_EQ (processor.currentPresetKey, first.getFullPathName());
}

TEST (UndoGrouping, AdoptingAnIdentityIsNotUndoable)
{
    TemporaryFolder folder;
    TheKorvaneAudioProcessor processor;
    harness::gesture (processor, ParameterIds::midDriveDb, { 5.0f });
    const auto saved = folder.writePreset ("Saved", { { ParameterIds::midDriveDb, "5" } });
    processor.adoptPresetIdentity (saved);

    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 0.0f);
    EXPECT_EQ (processor.getPresetIdentity().name, "Saved");
}

TEST (PresetDirtyCheck, ComparesEligibleValuesWithinTheirTolerance)
{
    TemporaryFolder folder;
    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    const auto file = folder.writePreset ("Base", { { ParameterIds::midDriveDb, "3.1415927" }, { ParameterIds::crossoverMidHighHz, "3000" },
                                              { ParameterIds::highDriveDb, "30" }, { ParameterIds::lowMode, "2.4" }, { ParameterIds::globalMixPct, "nan" } });
    processor.recallPresetFile (file);
    ASSERT_TRUE (completeRecall (processor, "Base"));

    // Values the parameters had to clamp or snap, and float round-off, are not changes.
    EXPECT_FALSE (processor.isPresetDirty());

    struct Case { const char* id; float value; bool dirty; };
    const Case cases[] {
        { ParameterIds::midDriveDb, 3.15f, true },         // one step of 0.01 dB
        { ParameterIds::midDriveDb, 3.1415927f, false },   // back again
        { ParameterIds::bypass, 1.0f, false },             // never part of a preset
        { ParameterIds::crossoverMidHighHz, 3010.0f, true },
        { ParameterIds::crossoverMidHighHz, 3000.0f, false },
        { ParameterIds::lowMode, 3.0f, true },
        { ParameterIds::lowMode, 2.0f, false },
    };
    for (const auto& c : cases)
    {
        harness::set (processor, c.id, c.value);
        EXPECT_EQ (processor.isPresetDirty(), c.dirty) << c.id << " = " << c.value;
    }

    // A preset whose file has gone away can no longer look modified.
    harness::set (processor, ParameterIds::midDriveDb, 10.0f);
    EXPECT_TRUE (processor.isPresetDirty());
    file.deleteFile();
    processor.resyncPresetIdentityFromState();
    EXPECT_EQ (processor.currentPresetName, "Base");
    EXPECT_FALSE (processor.isPresetDirty());
}

//==============================================================================
// Without audio (an app with no audio device, a host that suspends idle plug-ins) no block ever
// acknowledges the fade-out: the recall must still happen, soon, as the same single step.

namespace
{
/** Blocks of constant input; returns the last one. */
juce::AudioBuffer<float> constantBlocks (TheKorvaneAudioProcessor& p, int count, float level = 0.5f)
{
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, 64);
        p.processBlock (block, midi);
    }
    return block;
}

bool recalledWithoutAudio (TheKorvaneAudioProcessor& p, const juce::File& file)
{
    p.recallPresetFile (file);
    runMessageLoopUntil ([&] { return p.getPresetIdentity().name == file.getFileNameWithoutExtension(); });
    return p.getPresetIdentity().name == file.getFileNameWithoutExtension();
}
} // namespace

TEST (PresetRecall, CompletesWithoutAudioAsOneNamedStep)
{
    TemporaryFolder folder;
    const auto file = folder.writePreset ("Quieter", { { ParameterIds::outputTrimDb, "-6" }, { ParameterIds::midDriveDb, "9" } });

    for (const bool prepared : { false, true })
    {
        SCOPED_TRACE (prepared ? "prepared, but no block comes" : "never prepared");
        TheKorvaneAudioProcessor processor;
        if (prepared)
            harness::prepare (processor, 48000.0, 64);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (recalledWithoutAudio (processor, file)) << "the recall waits for audio that never comes";
        std::cout << "recalled without audio after " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms\n";

        EXPECT_EQ (processor.getPresetIdentity().key, file.getFullPathName());
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -6.0f);
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 9.0f);
        EXPECT_FALSE (processor.isPresetDirty());

        EXPECT_EQ (processor.undoManager.getUndoDescription(), "Recall preset");
        ASSERT_TRUE (processor.undo());
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), 0.0f);
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 0.0f);
        EXPECT_TRUE (processor.getPresetIdentity().name.isEmpty());
        EXPECT_FALSE (processor.canUndo());
    }
}

TEST (PresetRecall, CompletesWhenBlocksStopMidRecallAndFadesInWhenTheyResume)
{
    TemporaryFolder folder;
    const auto quieter = folder.writePreset ("Quieter", { { ParameterIds::outputTrimDb, "-6" } });
    const auto louder = folder.writePreset ("Louder", { { ParameterIds::outputTrimDb, "-1" } });

    // 64-sample blocks at 48 kHz: the 12 ms fade-out takes 9 blocks, the 10th acknowledges it.
    struct Case { const char* when; int blocksBeforeStop; };
    for (const auto& c : { Case { "before the fade-out starts", 0 }, Case { "during the fade-out", 3 },
                           Case { "at silence, unacknowledged", 9 } })
    {
        SCOPED_TRACE (c.when);
        TheKorvaneAudioProcessor processor;
        harness::prepare (processor, 48000.0, 64);
        constantBlocks (processor, 20);

        processor.recallPresetFile (quieter);
        constantBlocks (processor, c.blocksBeforeStop);
        runMessageLoopUntil ([&] { return processor.getPresetIdentity().name == "Quieter"; });
        ASSERT_EQ (processor.getPresetIdentity().name, "Quieter");
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -6.0f);
        EXPECT_EQ (processor.undoManager.getUndoDescription(), "Recall preset");

        // Still without audio, the next recall is not dropped for the fade the audio left behind.
        ASSERT_TRUE (recalledWithoutAudio (processor, louder));
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -1.0f);

        // Audio resumes: from silence, fading in, to the recalled level.
        const auto first = constantBlocks (processor, 1);
        EXPECT_LT (std::abs (first.getSample (0, 0)), 0.01f);
        const auto settled = constantBlocks (processor, 40);
        EXPECT_NEAR (settled.getMagnitude (0, 64), 0.5f * juce::Decibels::decibelsToGain (-1.0f), 0.02f);

        ASSERT_TRUE (processor.undo());
        EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -6.0f);
        EXPECT_EQ (processor.getPresetIdentity().name, "Quieter");
    }
}

TEST (PresetRecall, ABlockDuringAnUnfadedRecallIsSilent)
{
    // Audio that starts while the recall sets its values one by one would play part of a preset:
    // it is held silent instead, and fades in once the whole preset is set. The block runs from
    // inside the recall, right after its first value is set.
    TemporaryFolder folder;
    const auto file = folder.writePreset ("Changed", { { ParameterIds::highDriveDb, "6" }, { ParameterIds::outputTrimDb, "-6" } });

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    constantBlocks (processor, 20);

    struct MidRecallBlock : juce::AudioProcessorParameter::Listener
    {
        TheKorvaneAudioProcessor& p;
        std::optional<juce::AudioBuffer<float>> block;
        float trimWhenRun = 0.0f;
        explicit MidRecallBlock (TheKorvaneAudioProcessor& processor) : p (processor) {}
        void parameterValueChanged (int, float) override
        {
            if (block)
                return;
            trimWhenRun = raw (p, ParameterIds::outputTrimDb);
            block = constantBlocks (p, 1);
        }
        void parameterGestureChanged (int, bool) override {}
    } midRecall (processor);

    auto* first = processor.apvts.getParameter (ParameterIds::highDriveDb);
    first->addListener (&midRecall);
    const auto recalled = recalledWithoutAudio (processor, file);
    first->removeListener (&midRecall);
    ASSERT_TRUE (recalled);

    ASSERT_TRUE (midRecall.block.has_value());
    EXPECT_FLOAT_EQ (midRecall.trimWhenRun, 0.0f) << "the block did not run part-way through the recall";
    EXPECT_EQ (midRecall.block->getMagnitude (0, 64), 0.0f) << "a block heard part of a preset";

    EXPECT_LT (std::abs (constantBlocks (processor, 1).getSample (0, 0)), 0.01f);
    EXPECT_NEAR (constantBlocks (processor, 40).getMagnitude (0, 64), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 0.02f);
}

TEST (PresetRecall, AChunkThatReadTheValuesBeforeAnUnfadedRecallAndEndsAfterItIsSilent)
{
    // The recall finds the audio stalled; a block starts right then and reads every value before
    // the recall sets any, and the recall runs to its end while that block still runs. Nothing is
    // held at the block's start or end: only the count of unfaded recalls, changed under it, tells.
    TemporaryFolder folder;
    const auto file = folder.writePreset ("Changed", { { ParameterIds::outputTrimDb, "-6" } });

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    constantBlocks (processor, 20);

    struct Probe : TheKorvaneAudioProcessor::RecallRaceProbe
    {
        std::atomic<float>* trim = nullptr;
        std::mutex lock;
        std::condition_variable changed;
        bool blockMayStart = false, blockHasRead = false, blockMayGoOn = false;
        float trimTheBlockRead = 0.0f;

        bool waitFor (std::unique_lock<std::mutex>& held, const bool& flag)
        {
            return changed.wait_for (held, std::chrono::seconds (20), [&flag] { return flag; });
        }

        void unfadedRecallAboutToApply() override
        {
            std::unique_lock<std::mutex> held (lock);
            blockMayStart = true;
            changed.notify_all();
            waitFor (held, blockHasRead);
        }

        void chunkHasReadParameters() override
        {
            std::unique_lock<std::mutex> held (lock);
            if (blockHasRead)
                return;
            trimTheBlockRead = trim->load();
            blockHasRead = true;
            changed.notify_all();
            waitFor (held, blockMayGoOn);
        }
    } probe;
    probe.trim = processor.apvts.getRawParameterValue (ParameterIds::outputTrimDb);

    std::optional<juce::AudioBuffer<float>> straddling;
    std::thread audio ([&]
    {
        {
            std::unique_lock<std::mutex> held (probe.lock);
            if (! probe.waitFor (held, probe.blockMayStart))
                return;
        }
        straddling = constantBlocks (processor, 1);
    });

    processor.recallRaceProbe = &probe;
    const auto recalled = recalledWithoutAudio (processor, file);
    {
        const std::lock_guard<std::mutex> held (probe.lock);
        probe.blockMayGoOn = true;
        probe.changed.notify_all();
    }
    audio.join();
    processor.recallRaceProbe = nullptr;

    ASSERT_TRUE (recalled);
    ASSERT_TRUE (straddling.has_value()) << "no block ran inside the recall";
    EXPECT_FLOAT_EQ (probe.trimTheBlockRead, 0.0f) << "the block read the values after the recall began";
    EXPECT_EQ (straddling->getMagnitude (0, 64), 0.0f) << "a block that read the values before the recall was heard";

    // The recalled values come in from silence, fading in.
    auto next = constantBlocks (processor, 1);
    for (int silent = 1; silent < 4 && next.getMagnitude (0, 64) <= 0.0f; ++silent)
        next = constantBlocks (processor, 1);
    const auto recalledLevel = 0.5f * juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_GT (next.getMagnitude (0, 64), 0.0f) << "left silent after the recall";
    EXPECT_LT (std::abs (next.getSample (0, 0)), 0.01f) << "the recall came in without a fade-in";
    EXPECT_LT (next.getMagnitude (0, 64), 0.5f * recalledLevel) << "the fade-in is over within one block";
    EXPECT_NEAR (constantBlocks (processor, 40).getMagnitude (0, 64), recalledLevel, 0.02f);
}

TEST (PresetRecall, ARecallAskedForBeforeTheFadeInOfAnUnfadedOneStillLands)
{
    // The first recall is applied without audio and leaves its fade-in waiting for the next block;
    // the second is asked for before that block comes. Were the waiting fade-in taken together
    // with the second's fade-out, the fade-out would never reach silence and nothing would land.
    TemporaryFolder folder;
    const auto first = folder.writePreset ("First", { { ParameterIds::outputTrimDb, "-6" } });
    const auto second = folder.writePreset ("Second", { { ParameterIds::outputTrimDb, "-3" } });
    const auto third = folder.writePreset ("Third", { { ParameterIds::outputTrimDb, "-1" } });

    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 64);
    ASSERT_TRUE (recalledWithoutAudio (processor, first));

    processor.recallPresetFile (second);
    ASSERT_TRUE (completeRecall (processor, "Second")) << "the second recall never landed";
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -3.0f);
    EXPECT_NEAR (constantBlocks (processor, 40).getMagnitude (0, 64), 0.5f * juce::Decibels::decibelsToGain (-3.0f), 0.02f)
        << "left silent after the second recall";

    processor.recallPresetFile (third);
    ASSERT_TRUE (completeRecall (processor, "Third")) << "a later recall never landed";
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::outputTrimDb), -1.0f);
}
