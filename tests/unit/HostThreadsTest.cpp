// The processor under the threads a Linux host really uses: state calls on the host's own thread,
// automation (with touch gestures) on the audio thread, and a person working the window on the
// message thread, which is this test's own thread.

#include "engine/MessageThreadGate.h"
#include "engine/ParameterIds.h"
#include "engine/StateNames.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace
{
/** Ends the run with a message instead of letting a deadlock hang the test suite. */
class Watchdog
{
public:
    Watchdog (int seconds, std::string what)
        : thread ([this, seconds, what = std::move (what)]
                  {
                      std::unique_lock<std::mutex> lock (mutex);
                      if (! woken.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
                      {
                          std::fprintf (stderr, "watchdog: %s did not finish within %d s (deadlock)\n", what.c_str(), seconds);
                          std::abort();
                      }
                  })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;
};

struct PresetFolder
{
    juce::File dir = juce::File::createTempFile ("korvane-threads");

    PresetFolder() { dir.createDirectory(); }
    ~PresetFolder() { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, std::initializer_list<std::pair<const char*, float>> values) const
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMETERS>\r\n";
        for (const auto& [id, value] : values)
            xml << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\r\n";
        xml << "</PARAMETERS>\r\n";
        auto file = dir.getChildFile (name + ".korvanepreset");
        file.replaceWithText (xml);
        return file;
    }
};

float raw (const TheKorvaneAudioProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

juce::MemoryBlock save (TheKorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (TheKorvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A host state whose live slot carries the given values and, optionally, a preset identity. */
juce::MemoryBlock hostState (std::initializer_list<std::pair<const char*, float>> values, const juce::File& preset = {},
                             bool switchToB = false)
{
    TheKorvaneAudioProcessor source;
    if (switchToB)
        source.doSwitchSlot();
    for (const auto& [id, value] : values)
        harness::set (source, id, value);
    if (preset != juce::File())
        source.adoptPresetIdentity (preset);
    return save (source);
}

using harness::runAudioAndMessagesUntil;

/** The loudest output sample of a block of steady sine after the processor has settled. */
float settledLevel (TheKorvaneAudioProcessor& p)
{
    auto audio = harness::sines (2, 48000 / 4, 48000.0);
    harness::process (p, audio, 128);
    return audio.getMagnitude (audio.getNumSamples() - 1024, 1024);
}

/** Everything the editor and a save see agrees with the parameter tree. */
void expectConsistent (TheKorvaneAudioProcessor& p)
{
    const auto tree = p.apvts.copyState();
    const auto identity = p.getPresetIdentity();
    EXPECT_EQ (identity.origin, tree.getProperty (StateNames::presetOrigin).toString());
    EXPECT_EQ (identity.key, tree.getProperty (StateNames::presetKey).toString());
    EXPECT_EQ (identity.name, tree.getProperty (StateNames::presetName).toString());

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto child = tree.getChildWithProperty (StateNames::id, ranged->paramID);
        ASSERT_TRUE (child.isValid()) << ranged->paramID;
        EXPECT_EQ ((float) (double) child.getProperty (StateNames::value), raw (p, ranged->paramID)) << ranged->paramID;
    }

    // A save reloads into a fresh processor with the same values, identity and slot.
    TheKorvaneAudioProcessor copy;
    load (copy, save (p));
    EXPECT_EQ (copy.isSlotAActive(), p.isSlotAActive());
    EXPECT_EQ (copy.getPresetIdentity().name, identity.name);
    for (const auto& id : p.getPresetEligibleParameterIDs())
        EXPECT_EQ (raw (copy, id), raw (p, id)) << id;

    // Undo and redo still work, one step per gesture.
    const auto before = raw (p, ParameterIds::highMixPct);
    harness::gesture (p, ParameterIds::highMixPct, { 12.0f, 13.0f });
    pumpMessages (40);
    harness::gesture (p, ParameterIds::lowMixPct, { 21.0f });
    ASSERT_TRUE (p.undo());
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (raw (p, ParameterIds::highMixPct), before);
    ASSERT_TRUE (p.redo());
    EXPECT_EQ (raw (p, ParameterIds::highMixPct), 13.0f);
}

struct Scenario
{
    const char* name;
    bool hostLoads;      // the host thread also loads states, not only saves
    bool touchAutomation; // the audio thread automates inside begin/end gestures, on the dragged parameter
    bool recallsAndSwitches;
};

class HostThreads : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (HostThreads, NoDeadlockCrashOrLostStateUnderRealThreads)
{
    const auto scenario = GetParam();
    Watchdog watchdog (120, scenario.name);

    PresetFolder folder;
    const auto warm = folder.write ("Warm", { { ParameterIds::lowMode, 1.0f }, { ParameterIds::midDriveDb, 6.0f } });
    const auto vintage = folder.write ("Vintage", { { ParameterIds::highMode, 3.0f }, { ParameterIds::outputTrimDb, -3.0f } });
    const std::vector<juce::MemoryBlock> states { hostState ({ { ParameterIds::midDriveDb, 12.0f }, { ParameterIds::lowSolo, 1.0f } }, warm),
                                                  hostState ({ { ParameterIds::globalMixPct, 40.0f } }, {}, true),
                                                  hostState ({ { ParameterIds::crossoverLowMidHz, 400.0f } }, vintage) };

    TheKorvaneAudioProcessor p;
    harness::prepare (p, 48000.0, 128);

    std::atomic<bool> stop { false }, nonFinite { false }, badBlock { false };
    std::atomic<int> audioBlocks { 0 }, hostCalls { 0 };

    std::thread audio ([&]
                       {
                           juce::ScopedNoDenormals noDenormals;
                           std::minstd_rand random (7);
                           std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                           juce::AudioBuffer<float> buffer (2, 128);
                           juce::MidiBuffer midi;
                           auto* touched = p.apvts.getParameter (ParameterIds::midDriveDb);
                           auto* automated = p.apvts.getParameter (ParameterIds::outputTrimDb);

                           while (! stop.load())
                           {
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < buffer.getNumSamples(); ++i)
                                       buffer.setSample (ch, i, unit (random) - 0.5f);
                               p.processBlock (buffer, midi);
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < buffer.getNumSamples(); ++i)
                                       if (! std::isfinite (buffer.getSample (ch, i)))
                                           nonFinite = true;

                               if (scenario.touchAutomation)
                               {
                                   touched->beginChangeGesture();
                                   touched->setValueNotifyingHost (unit (random));
                                   touched->endChangeGesture();
                               }
                               automated->setValueNotifyingHost (unit (random));
                               ++audioBlocks;
                           }
                       });

    std::thread host ([&]
                      {
                          juce::MemoryBlock block;
                          for (size_t i = 0; ! stop.load(); ++i)
                          {
                              p.getStateInformation (block);
                              if (block.getSize() < 9 || juce::ByteOrder::littleEndianInt (block.getData()) != 0x21324356)
                                  badBlock = true;
                              if (scenario.hostLoads && i % 2 == 0)
                                  load (p, states[i / 2 % states.size()]);
                              ++hostCalls;
                          }
                      });

    std::minstd_rand random (11);
    const juce::StringArray dragged { ParameterIds::midDriveDb, ParameterIds::lowDriveDb, ParameterIds::globalMixPct, ParameterIds::crossoverMidHighHz };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);

    while (std::chrono::steady_clock::now() < end)
    {
        switch (random() % (scenario.recallsAndSwitches ? 7 : 4))
        {
            case 0:
            case 1:
            {
                auto* param = p.apvts.getParameter (dragged[(int) (random() % (unsigned) dragged.size())]);
                param->beginChangeGesture();
                for (int step = 0; step < 4; ++step)
                    param->setValueNotifyingHost ((float) (random() % 1000) / 1000.0f);
                param->endChangeGesture();
                break;
            }
            case 2: (void) p.undo(); break;
            case 3: (void) p.redo(); break;
            case 4: p.doSwitchSlot(); break;
            case 5: p.recallPresetFile (random() % 2 == 0 ? warm : vintage); break;
            default: (void) p.isPresetDirty(); (void) p.getPresetIdentity(); break;
        }
        pumpMessages (1);
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (audioBlocks.load(), 10);
    EXPECT_GT (hostCalls.load(), 10);
    EXPECT_FALSE (nonFinite.load());
    EXPECT_FALSE (badBlock.load());

    // Let a recall or load that was under way finish, with audio flowing as a host's would.
    pumpMessages (50);
    runAudioAndMessagesUntil (p, [] { return false; }, 40);
    expectConsistent (p);

    // The recall handshake is not stuck: a new recall completes and the output is not held silent.
    const auto fresh = folder.write ("Fresh", { { ParameterIds::highDriveDb, 3.0f } });
    p.recallPresetFile (fresh);
    EXPECT_TRUE (runAudioAndMessagesUntil (p, [&] { return p.getPresetIdentity().name == "Fresh"; }));
    // The preset leaves the Output Trim and Solos where the threads left them (down to -24 dB and one
    // band alone): a host puts them back first, so only a held-silent output can stay below this.
    for (const auto& [id, plain] : { std::pair { ParameterIds::outputTrimDb, 0.0f }, { ParameterIds::lowSolo, 0.0f }, { ParameterIds::midSolo, 0.0f }, { ParameterIds::highSolo, 0.0f } })
        harness::set (p, id, plain);
    EXPECT_GT (settledLevel (p), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Scenarios, HostThreads,
                          ::testing::Values (Scenario { "HostSavesWhileAPersonEdits", false, false, false },
                                             Scenario { "HostLoadsDuringTouchAutomation", true, true, false },
                                             Scenario { "HostLoadsDuringRecallsAndSwitches", true, true, true }),
                          [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
TEST (HostLoad, FromAnotherThreadIsReadBackAtOnceAndClearsUndoOnTheMessageThread)
{
    PresetFolder folder;
    const auto warm = folder.write ("Warm", { { ParameterIds::midDriveDb, 12.0f } });
    const auto state = hostState ({ { ParameterIds::midDriveDb, 12.0f }, { ParameterIds::highMode, 2.0f } }, warm);

    TheKorvaneAudioProcessor p;
    harness::gesture (p, ParameterIds::lowDriveDb, { 3.0f });
    ASSERT_TRUE (p.canUndo());

    std::thread ([&] { load (p, state); }).join();

    // What the host reads back straight after its call.
    EXPECT_EQ (raw (p, ParameterIds::midDriveDb), 12.0f);
    EXPECT_EQ (raw (p, ParameterIds::highMode), 2.0f);
    EXPECT_EQ (raw (p, ParameterIds::lowDriveDb), 0.0f);
    EXPECT_EQ (p.getPresetIdentity().name, "Warm");
    EXPECT_FALSE (p.isPresetDirty());

    // An undo before the message loop ran must not reach back past the load.
    EXPECT_FALSE (p.undo());
    EXPECT_EQ (raw (p, ParameterIds::midDriveDb), 12.0f);
    EXPECT_EQ (raw (p, ParameterIds::lowDriveDb), 0.0f);

    pumpMessages (20);
    EXPECT_FALSE (p.canUndo());
    expectConsistent (p);
}

TEST (HostLoad, ChangesMadeRightAfterALoadStand)
{
    // A host that loads a project on its own thread and then at once sets a parameter (automation,
    // or its own control) before the message loop has run.
    const auto state = hostState ({ { ParameterIds::midDriveDb, 12.0f } });

    TheKorvaneAudioProcessor p;
    std::thread ([&]
                 {
                     load (p, state);
                     harness::set (p, ParameterIds::lowMixPct, 50.0f);
                     harness::set (p, ParameterIds::midDriveDb, 3.0f);
                 })
        .join();

    pumpMessages (20);
    EXPECT_EQ (raw (p, ParameterIds::lowMixPct), 50.0f);
    EXPECT_EQ (raw (p, ParameterIds::midDriveDb), 3.0f);
    expectConsistent (p);
}

/** A recall parked while no audio runs, then a load or an A/B switch: the later action stands. */
class ParkedRecall : public ::testing::TestWithParam<bool>
{
};

TEST_P (ParkedRecall, NeverOverwritesALaterLoadOrSwitch)
{
    const bool viaSwitch = GetParam();
    PresetFolder folder;
    const auto parked = folder.write ("Parked", { { ParameterIds::midDriveDb, 6.0f }, { ParameterIds::lowMode, 3.0f } });
    const auto loaded = folder.write ("Loaded", { { ParameterIds::midDriveDb, 12.0f } });

    TheKorvaneAudioProcessor p;
    harness::prepare (p, 48000.0, 128);

    if (viaSwitch)
    {
        // Slot B carries the values that should stand.
        p.doSwitchSlot();
        harness::set (p, ParameterIds::midDriveDb, 12.0f);
        p.adoptPresetIdentity (loaded);
        p.doSwitchSlot();
    }

    // No audio runs; for its first moments the recall still waits for silence (it goes ahead
    // without a fade only once the audio has been still for a while).
    p.recallPresetFile (parked);
    pumpMessages (20);
    ASSERT_TRUE (p.getPresetIdentity().name.isEmpty());

    if (viaSwitch)
        p.doSwitchSlot();
    else
        std::thread ([&] { load (p, hostState ({ { ParameterIds::midDriveDb, 12.0f } }, loaded)); }).join();

    // Audio starts: the parked recall must not apply over what was loaded.
    runAudioAndMessagesUntil (p, [] { return false; }, 100);
    EXPECT_EQ (raw (p, ParameterIds::midDriveDb), 12.0f);
    EXPECT_EQ (raw (p, ParameterIds::lowMode), 0.0f);
    EXPECT_EQ (p.getPresetIdentity().name, "Loaded");
    EXPECT_FALSE (p.canUndo());
    EXPECT_GT (settledLevel (p), 0.05f); // not left faded out

    // And recall works again afterwards.
    p.recallPresetFile (parked);
    EXPECT_TRUE (runAudioAndMessagesUntil (p, [&] { return p.getPresetIdentity().name == "Parked"; }));
    EXPECT_EQ (raw (p, ParameterIds::lowMode), 3.0f);
}

INSTANTIATE_TEST_SUITE_P (ThenA, ParkedRecall, ::testing::Values (false, true),
                          [] (const auto& param) { return param.param ? "Switch" : "HostLoad"; });

TEST (ParkedRecall, CancelledAfterTheFadeOutStartedFadesBackIn)
{
    PresetFolder folder;
    const auto parked = folder.write ("Parked", { { ParameterIds::midDriveDb, 6.0f } });

    TheKorvaneAudioProcessor p;
    harness::prepare (p, 48000.0, 128);
    p.recallPresetFile (parked);

    // The audio thread takes the fade-out and holds silence, but the message loop never applies it.
    juce::AudioBuffer<float> block (2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        block.clear();
        p.processBlock (block, midi);
    }

    load (p, hostState ({ { ParameterIds::globalMixPct, 50.0f } }));
    EXPECT_GT (settledLevel (p), 0.05f);
    pumpMessages (20);
    EXPECT_EQ (raw (p, ParameterIds::midDriveDb), 0.0f);
    EXPECT_EQ (raw (p, ParameterIds::globalMixPct), 50.0f);
}

//==============================================================================
// A host's load that lands at one exact point inside other work: a recall, an undo, an earlier load
// still setting its values, or the message thread installing an earlier load's tree. The load wins
// over work it overtook, so once the threads are quiet the window, a save and the tree all hold the
// last load: its preset, its values and its slot.

class LoadRace;

struct LoadRaceCase
{
    const char* name;
    std::function<void (LoadRace&)> race; // runs on the message thread; has the last load land
};

void PrintTo (const LoadRaceCase& race, std::ostream* out) { *out << race.name; }

/** The points a case can have the last load land at; each fires once, when armed. */
struct LoadLanding : TheKorvaneAudioProcessor::StateRaceProbe, juce::ValueTree::Listener
{
    std::function<void()> identityFollowsTree, aLoadSetsAValue, treeInstalled;
    std::atomic<bool> identityArmed { false }, valueArmed { false }, treeArmed { false };

    void identityAboutToFollowTree() override { fire (identityArmed, identityFollowsTree); }
    void loadAboutToSetAValue() override { fire (valueArmed, aLoadSetsAValue); }
    void valueTreeRedirected (juce::ValueTree&) override { fire (treeArmed, treeInstalled); }

    static void fire (std::atomic<bool>& armed, const std::function<void()>& fn)
    {
        if (armed.exchange (false))
            fn();
    }
};

class LoadRace : public ::testing::TestWithParam<LoadRaceCase>
{
public:
    PresetFolder folder;
    const juce::File warm = folder.write ("Warm", { { ParameterIds::lowMode, 1.0f }, { ParameterIds::midDriveDb, 12.0f } });
    const juce::File vintage = folder.write ("Vintage", { { ParameterIds::highMode, 3.0f }, { ParameterIds::outputTrimDb, -3.0f } });
    const juce::File recalled = folder.write ("Recalled", { { ParameterIds::lowDriveDb, 6.0f }, { ParameterIds::midMode, 2.0f } });
    const juce::MemoryBlock earlier = hostState ({ { ParameterIds::lowMode, 1.0f }, { ParameterIds::midDriveDb, 12.0f } }, warm);
    const juce::MemoryBlock last = hostState ({ { ParameterIds::highMode, 3.0f }, { ParameterIds::outputTrimDb, -3.0f } }, vintage, true);

    LoadLanding landing;
    TheKorvaneAudioProcessor p;
    std::atomic<bool> landed { false };

    /** A host's load on its own thread, as a host makes it; returns once the host's call has. */
    void hostLoad (const juce::MemoryBlock& state)
    {
        std::thread ([&] { load (p, state); }).join();
    }

    void landLastLoad()
    {
        landed = true;
        hostLoad (last);
    }

    /** Arms the points the case has set. */
    void arm()
    {
        landing.identityArmed = landing.identityFollowsTree != nullptr;
        landing.valueArmed = landing.aLoadSetsAValue != nullptr;
        landing.treeArmed = landing.treeInstalled != nullptr;
        p.apvts.state.addListener (&landing);
        p.stateRaceProbe = &landing;
    }

    /** After the race: a point that never fired must not fire later, on what the case has left. */
    void disarm()
    {
        p.stateRaceProbe = nullptr;
        p.apvts.state.removeListener (&landing);
        landing.identityArmed = landing.valueArmed = landing.treeArmed = false;
    }

    void TearDown() override { disarm(); }
};

TEST_P (LoadRace, TheLastLoadStandsEverywhere)
{
    Watchdog watchdog (60, GetParam().name);
    GetParam().race (*this);
    disarm();
    ASSERT_TRUE (landed.load()) << "the load did not land where the case puts it";

    // The posted rest of each load runs; nothing here brings the tree up to date by hand.
    pumpMessages (50);

    // The tree's own properties, read on the message thread without flushing anything into it.
    const auto& tree = p.apvts.state;
    const auto identity = p.getPresetIdentity();
    EXPECT_EQ (identity.name, "Vintage");
    EXPECT_EQ (identity.key, vintage.getFullPathName());
    EXPECT_EQ (tree.getProperty (StateNames::presetName).toString(), "Vintage");
    EXPECT_EQ (tree.getProperty (StateNames::presetKey).toString(), vintage.getFullPathName());
    EXPECT_FALSE (p.isPresetDirty()) << "the modified mark compares against another preset";
    EXPECT_FALSE (p.isSlotAActive());

    TheKorvaneAudioProcessor reference;
    load (reference, last);
    for (const auto& id : p.getPresetEligibleParameterIDs())
        EXPECT_EQ (raw (p, id), raw (reference, id)) << id;

    EXPECT_FALSE (p.canUndo()) << "undo reaches back past the load";
    expectConsistent (p);
}

const LoadRaceCase loadRaces[] {
        LoadRaceCase { "RecallBetweenItsTreeAndItsIdentity",
                       [] (LoadRace& t)
                       {
                           t.landing.identityFollowsTree = [&t] { t.landLastLoad(); };
                           t.arm();
                           t.p.recallPresetFile (t.recalled);
                           EXPECT_TRUE (pumpUntil ([&] { return t.landed.load(); }));
                       } },
        LoadRaceCase { "UndoBetweenItsTreeReadAndItsIdentity",
                       [] (LoadRace& t)
                       {
                           // Undo takes the recall back to no preset at all.
                           t.p.recallPresetFile (t.recalled);
                           ASSERT_TRUE (pumpUntil ([&] { return t.p.getPresetIdentity().name == "Recalled"; }));
                           t.landing.identityFollowsTree = [&t] { t.landLastLoad(); };
                           t.arm();
                           EXPECT_TRUE (t.p.undo());
                       } },
        LoadRaceCase { "EarlierLoadSettingValuesWhileItsTreeIsInstalled",
                       [] (LoadRace& t)
                       {
                           // The earlier load stops before one of its values; a person's undo then
                           // installs that load's tree, and the last load lands inside the install.
                           std::mutex mutex;
                           std::condition_variable changed;
                           bool paused = false, released = false;
                           t.landing.aLoadSetsAValue = [&]
                           {
                               std::unique_lock lock (mutex);
                               paused = true;
                               changed.notify_all();
                               changed.wait_for (lock, std::chrono::seconds (20), [&] { return released; });
                           };
                           t.landing.treeInstalled = [&t] { t.landLastLoad(); };
                           t.arm();

                           std::thread earlier ([&] { load (t.p, t.earlier); });
                           {
                               std::unique_lock lock (mutex);
                               EXPECT_TRUE (changed.wait_for (lock, std::chrono::seconds (20), [&] { return paused; }));
                           }
                           (void) t.p.undo();
                           {
                               const std::lock_guard lock (mutex);
                               released = true;
                           }
                           changed.notify_all();
                           earlier.join();
                       } },
        LoadRaceCase { "SecondLoadInsideThePostedInstallOfTheFirst",
                       [] (LoadRace& t)
                       {
                           // The install has taken the first load; the second must get an install
                           // of its own.
                           t.landing.treeInstalled = [&t] { t.landLastLoad(); };
                           t.arm();
                           t.hostLoad (t.earlier);
                           EXPECT_TRUE (pumpUntil ([&] { return t.landed.load(); }));
                       } },
};

INSTANTIATE_TEST_SUITE_P (At, LoadRace, ::testing::ValuesIn (loadRaces), [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
// A host may free the plug-in while work it posted to the message thread waits there or runs: the
// LV2 wrapper frees it on the host's own thread, VST3 and the Standalone app on the message thread.

enum class Posted
{
    load,   // a load from the host's thread: the tree and undo work follow on the message thread
    recall, // a preset recall: applied from the message thread's timer
    flush,  // a value the host set (automation): the parameter state's timer writes it into the tree
};

/** Posts the work; the file is the preset a recall reads. */
void post (TheKorvaneAudioProcessor& p, Posted what, const juce::File& preset)
{
    if (what == Posted::load)
        std::thread ([&] { load (p, hostState ({ { ParameterIds::midDriveDb, 12.0f } })); }).join();
    else if (what == Posted::recall)
        p.recallPresetFile (preset);
    else
        std::thread ([&] { p.apvts.getParameter (ParameterIds::lowDriveDb)->setValueNotifyingHost (0.75f); }).join();
}

struct PendingCase
{
    const char* name;
    Posted posted;
    bool freedOnMessageThread;
};

class PostedWorkWhenFreed : public ::testing::TestWithParam<PendingCase>
{
};

// Freed before the message loop came to it: nothing runs afterwards (under AddressSanitizer it
// would read freed memory), and the free neither hangs nor waits on itself.
TEST_P (PostedWorkWhenFreed, PendingWorkNeverRuns)
{
    PresetFolder folder;
    const auto preset = folder.write ("Pending", { { ParameterIds::lowDriveDb, 6.0f } });

    auto* p = new TheKorvaneAudioProcessor();
    post (*p, GetParam().posted, preset);
    {
        Watchdog watchdog (30, "freeing the processor");
        if (GetParam().freedOnMessageThread)
            delete p;
        else
            std::thread ([p] { delete p; }).join();
    }

    // Long enough for the recall's timer and any posted call to come due.
    pumpMessages (50);

    // The message loop still works for a new instance.
    TheKorvaneAudioProcessor next;
    next.recallPresetFile (preset);
    EXPECT_TRUE (runAudioAndMessagesUntil (next, [&] { return next.getPresetIdentity().name == "Pending"; }));
}

INSTANTIATE_TEST_SUITE_P (Cases, PostedWorkWhenFreed,
                          ::testing::Values (PendingCase { "LoadFreedOnHostThread", Posted::load, false },
                                             PendingCase { "LoadFreedOnMessageThread", Posted::load, true },
                                             PendingCase { "RecallFreedOnHostThread", Posted::recall, false },
                                             PendingCase { "RecallFreedOnMessageThread", Posted::recall, true }),
                          [] (const auto& param) { return std::string (param.param.name); });

/** Calls back once, from inside the work: from the tree's replacement (a load), from the preset
    name's change (a recall), or from a value reaching the tree (the parameter state's flush). */
struct InsidePostedWork : juce::ValueTree::Listener
{
    std::function<void()> onInside;
    juce::Identifier property = StateNames::presetName;

    void valueTreeRedirected (juce::ValueTree&) override { once(); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == property)
            once();
    }

    void once()
    {
        if (auto fn = std::exchange (onInside, nullptr))
            fn();
    }
};

/** Something a host's thread does (freeing the processor, stopping a timer) while the message
    thread is inside work that it must wait for. */
class HostThreadAct
{
public:
    ~HostThreadAct() { join(); }

    /** From inside the work: starts act on a thread of its own, and says whether it ended while the
        work still ran. One that doesn't wait ends within microseconds; one that waits can't end. */
    bool startAndSeeIfItEndsWhileInside (std::function<void()> act)
    {
        thread = std::thread ([this, act = std::move (act)]
                              {
                                  set (started);
                                  act();
                                  set (ended);
                              });

        std::unique_lock lock (mutex);
        changed.wait_for (lock, std::chrono::seconds (10), [this] { return started; });
        changed.wait_for (lock, std::chrono::milliseconds (200), [this] { return ended; });
        return ended;
    }

    bool hasEnded()
    {
        const std::lock_guard lock (mutex);
        return ended;
    }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    void set (bool& flag)
    {
        {
            const std::lock_guard lock (mutex);
            flag = true;
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, ended = false;
    std::thread thread;
};

class PostedWorkWhileFreed : public ::testing::TestWithParam<Posted>
{
};

// The host's thread frees the processor while the posted work runs on the message thread: the free
// waits for it to finish (a free that doesn't leaves the work carrying on in freed memory).
TEST_P (PostedWorkWhileFreed, RunningWorkFinishesBeforeTheFree)
{
    PresetFolder folder;
    const auto preset = folder.write ("Running", { { ParameterIds::lowDriveDb, 6.0f } });

    auto* p = new TheKorvaneAudioProcessor();
    HostThreadAct freeing;
    bool freedWhileInside = false, insideRan = false;

    InsidePostedWork inside;
    inside.onInside = [&]
    {
        insideRan = true;
        freedWhileInside = freeing.startAndSeeIfItEndsWhileInside ([p] { delete p; });
    };
    if (GetParam() == Posted::flush)
        inside.property = StateNames::value;
    p->apvts.state.addListener (&inside);

    Watchdog watchdog (60, "freeing the processor while its posted work runs");
    post (*p, GetParam(), preset);
    EXPECT_TRUE (pumpUntil ([&] { return freeing.hasEnded(); }));
    freeing.join();

    EXPECT_TRUE (insideRan);
    EXPECT_FALSE (freedWhileInside) << "the processor was freed while its posted work ran";
}

INSTANTIATE_TEST_SUITE_P (Cases, PostedWorkWhileFreed, ::testing::Values (Posted::load, Posted::recall, Posted::flush),
                          [] (const auto& param)
                          {
                              return param.param == Posted::load ? "Load" : param.param == Posted::recall ? "Recall" : "ParameterStateFlush";
                          });

//==============================================================================
// The gate's own thread: work that frees the processor from inside the gate (a host that closes
// the plug-in from a call of ours, on the message thread) must not wait for itself.

enum class Inside
{
    postedWork,
    timer,
};

class MessageThreadGateOnItsOwnThread : public ::testing::TestWithParam<Inside>
{
};

TEST_P (MessageThreadGateOnItsOwnThread, CloseFromInsideReturns)
{
    Watchdog watchdog (30, "closing the gate from inside itself");
    bool finished = false, ranAfterClose = false;
    std::unique_ptr<MessageThreadGate> gate;

    const auto closeFromInside = [&]
    {
        gate->close();
        gate->post ([&] { ranAfterClose = true; });
        finished = true;
    };

    if (GetParam() == Inside::postedWork)
    {
        gate = std::make_unique<MessageThreadGate> ([] {});
        ASSERT_TRUE (gate->post (closeFromInside));
    }
    else
    {
        gate = std::make_unique<MessageThreadGate> ([&] { if (! finished) closeFromInside(); });
        gate->startTimer (1);
    }

    EXPECT_TRUE (pumpUntil ([&] { return finished; }));
    pumpMessages (20);
    EXPECT_FALSE (ranAfterClose);

    // Freed on the message thread, as VST3 and the Standalone free the processor.
    gate.reset();
    pumpMessages (20);
}

INSTANTIATE_TEST_SUITE_P (Cases, MessageThreadGateOnItsOwnThread, ::testing::Values (Inside::postedWork, Inside::timer),
                          [] (const auto& param) { return param.param == Inside::postedWork ? "PostedWork" : "Timer"; });

//==============================================================================
// Every timer the processor owns (the parameter state's first) is stopped by its owner's
// destructor, often on a host's thread. The stop waits for a callback that runs on the message
// thread, and the callback can't start the timer again behind it.

/** Runs a test's hook from inside its callback once, then starts itself again, as the parameter
    state's timer does after each flush. */
struct RestartingTimer final : juce::Timer
{
    std::function<void()> onCallback;
    std::atomic<int> calls { 0 };

    ~RestartingTimer() override { stopTimer(); }

    void timerCallback() override
    {
        ++calls;
        if (auto fn = std::exchange (onCallback, nullptr))
            fn();
        startTimer (1);
    }
};

TEST (TimerStoppedFromAnotherThread, WaitsForTheRunningCallbackAndStaysStopped)
{
    Watchdog watchdog (60, "stopping a timer while its callback runs");
    RestartingTimer timer;
    HostThreadAct stopping;
    bool stoppedWhileInside = false;

    timer.onCallback = [&] { stoppedWhileInside = stopping.startAndSeeIfItEndsWhileInside ([&] { timer.stopTimer(); }); };

    timer.startTimer (1);
    EXPECT_TRUE (pumpUntil ([&] { return stopping.hasEnded(); }));
    stopping.join();

    const auto calls = timer.calls.load();
    pumpMessages (50);

    EXPECT_FALSE (stoppedWhileInside) << "the stop returned while the callback ran";
    EXPECT_FALSE (timer.isTimerRunning()) << "the callback's restart outlived the stop";
    EXPECT_EQ (timer.calls.load(), calls);
}
} // namespace
