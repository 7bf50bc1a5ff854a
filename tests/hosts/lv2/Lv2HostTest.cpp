#include "Lv2Host.h"
#include "engine/ParameterIds.h"

#include <gtest/gtest.h>
#include <lv2/patch/patch.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int block = 256;
constexpr int crossfade = 720; // 15 ms at 48 kHz

const std::string pluginUri = KORVANE_LV2_URI;
std::string parameterUri (const char* id) { return pluginUri + ":" + id; }

using Channels = std::vector<std::vector<float>>;

Channels sines (int numSamples)
{
    Channels audio (2, std::vector<float> ((size_t) numSamples));
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < audio[ch].size(); ++i)
        {
            const auto t = (double) i / rate;
            audio[ch][i] = (float) (0.35 * std::sin (2.0 * M_PI * (110.0 + 37.0 * (double) ch) * t)
                                    + 0.15 * std::sin (2.0 * M_PI * (1750.0 + 90.0 * (double) ch) * t));
        }
    return audio;
}

/** What the host does before a block starts: port values and parameter messages. */
struct Event
{
    int block;
    float enabled;         // the `enabled` port from this block on; NaN leaves it
    const char* parameter; // a parameter ID to set through patch:Set, or null
    float value;
};

/** Runs the signal through a fresh instance in host blocks, applying the events on the way. */
Channels render (const Channels& input, const std::vector<Event>& events, int& latency)
{
    Lv2Host host (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
    EXPECT_TRUE (host.isReady()) << host.error();
    EXPECT_TRUE (host.hasEnabledPort());
    if (! host.isReady())
        return {};

    auto output = input;
    const auto numSamples = (int) input[0].size();

    // Drive the mid band hard, so that the processed signal is far from the input.
    host.setParameter (parameterUri (ParameterIds::midDriveDb), 18.0f);
    host.setParameter (parameterUri (ParameterIds::midMode), 3.0f);

    for (int start = 0, index = 0; start < numSamples; start += block, ++index)
    {
        for (const auto& e : events)
        {
            if (e.block != index)
                continue;
            if (! std::isnan (e.enabled))
                host.setEnabled (e.enabled);
            if (e.parameter != nullptr)
                host.setParameter (parameterUri (e.parameter), e.value);
        }

        const auto n = std::min (block, numSamples - start);
        host.run ({ output[0].data() + start, output[1].data() + start }, n);
    }

    latency = host.reportedLatency();
    return output;
}

/** Number of samples in [from, to) where a differs from b shifted by `delay`. */
int mismatches (const Channels& a, const Channels& b, int from, int to, int delay = 0)
{
    int count = 0;
    for (size_t ch = 0; ch < a.size(); ++ch)
        for (int i = from; i < to; ++i)
            count += std::equal_to<float>() (a[ch][(size_t) i], b[ch][(size_t) (i - delay)]) ? 0 : 1;
    return count;
}

float largestStep (const Channels& a, int from, int to, int delay = 0)
{
    float largest = 0.0f;
    for (const auto& channel : a)
        for (int i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (channel[(size_t) (i - delay)] - channel[(size_t) (i - delay - 1)]));
    return largest;
}

void writeArtefact (const std::string& name, const Channels& audio)
{
    if (const auto* dir = std::getenv ("KORVANE_TEST_ARTEFACTS"))
    {
        const auto folder = std::filesystem::path (dir) / "lv2host";
        std::filesystem::create_directories (folder);
        writeFloatWavFile ((folder / name).string(), audio, rate);
    }
}
} // namespace

// The host's `enabled` port and the plug-in's own Bypass parameter each bypass by themselves;
// neither overrides the other, and every switch is the same click-free, latency-aligned crossfade.
TEST (Lv2HostBypass, EnabledPortAndBypassParameterBothWork)
{
    const auto input = sines (4 * rate);
    const int offBlock = rate / block, bothBlock = 2 * rate / block, backBlock = 3 * rate / block;
    const auto off = offBlock * block, both = bothBlock * block, back = backBlock * block;

    int latency = -1, referenceLatency = -1;
    const auto reference = render (input, {}, referenceLatency);
    const auto output = render (input,
                                {
                                    { offBlock, 0.0f, nullptr, 0.0f },        // host bypasses
                                    { bothBlock, 1.0f, ParameterIds::bypass, 1.0f },      // host lets go, our Bypass holds it
                                    { backBlock, NAN, ParameterIds::bypass, 0.0f },       // our Bypass off: processing again
                                },
                                latency);
    ASSERT_FALSE (output.empty());
    writeArtefact ("input.wav", input);
    writeArtefact ("reference.wav", reference);
    writeArtefact ("switched.wav", output);

    ASSERT_GT (latency, 0);
    EXPECT_EQ (latency, referenceLatency);
    // The processed signal really differs from the delayed input, so the checks below tell them apart.
    EXPECT_GT (mismatches (reference, input, off, back, latency), (back - off) / 2);

    EXPECT_EQ (mismatches (output, reference, 0, off), 0) << "before the host bypasses";
    EXPECT_EQ (mismatches (output, input, off + crossfade, both, latency), 0) << "host bypass: the delayed input";
    EXPECT_EQ (mismatches (output, input, both, back, latency), 0) << "our Bypass alone: still the delayed input";
    EXPECT_EQ (mismatches (output, reference, back + crossfade, (int) input[0].size()), 0) << "both off: processed again";

    // No click: across each switch the signal moves no faster than the two signals being blended.
    for (const auto at : { off, back })
    {
        const auto from = at - 64, to = at + crossfade + 64;
        const auto bound = std::max (largestStep (reference, from, to), largestStep (input, from, to, latency)) + 0.01f;
        EXPECT_LE (largestStep (output, from, to), bound) << "switch at sample " << at;
    }
}

// Hosts hand over the block lengths at the width of their own variables. The plug-in loads with a
// 4-byte atom:Int, Audacity's 8-byte atom:Int and an atom:Long, and still refuses one it can't read:
// 8 bytes are an integer only when typed as one.
TEST (Lv2HostOptions, InstantiatesWithEveryIntegerWidthAndRefusesAnUnreadableOne)
{
    const struct
    {
        const char* shape;
        Lv2IntegerOptions options;
        bool loads;
    } cases[] {
        { "atom:Int, 4 bytes", { "http://lv2plug.in/ns/ext/atom#Int", 4 }, true },
        { "atom:Int, 8 bytes (Audacity)", { "http://lv2plug.in/ns/ext/atom#Int", 8 }, true },
        { "atom:Long, 8 bytes", { "http://lv2plug.in/ns/ext/atom#Long", 8 }, true },
        { "atom:Int, 2 bytes", { "http://lv2plug.in/ns/ext/atom#Int", 2 }, false },
        { "atom:String, 4 bytes", { "http://lv2plug.in/ns/ext/atom#String", 4 }, false },
        { "atom:String, 8 bytes", { "http://lv2plug.in/ns/ext/atom#String", 8 }, false },
        { "atom:Bool, 8 bytes", { "http://lv2plug.in/ns/ext/atom#Bool", 8 }, false },
    };

    const auto input = sines (block);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        Lv2Host host (KORVANE_LV2_BUNDLE, pluginUri, rate, block, c.options);
        EXPECT_EQ (host.isReady(), c.loads) << host.error();
        if (! host.isReady())
            continue;

        // A full block runs and comes out processed.
        auto output = input;
        host.setParameter (parameterUri (ParameterIds::midDriveDb), 18.0f);
        host.run ({ output[0].data(), output[1].data() }, block);
        EXPECT_GT (host.reportedLatency(), 0);
        EXPECT_GT (mismatches (output, input, 0, block), block);
    }
}

namespace
{
/** Every parameter's plain value, as the plug-in's patch:Set messages carry them. */
std::map<std::string, float> defaultValues()
{
    using namespace ParameterIds;
    std::map<std::string, float> values;
    for (const auto& band : bands)
    {
        values[parameterUri (band.mode)] = 0.0f;
        values[parameterUri (band.driveDb)] = ParameterDefaults::driveDb;
        values[parameterUri (band.mixPct)] = ParameterDefaults::mixPct;
        values[parameterUri (band.solo)] = 0.0f;
    }
    values[parameterUri (outputTrimDb)] = ParameterDefaults::outputTrimDb;
    values[parameterUri (globalMixPct)] = ParameterDefaults::globalMixPct;
    values[parameterUri (crossoverLowMidHz)] = ParameterDefaults::crossoverLowMidHz;
    values[parameterUri (crossoverMidHighHz)] = ParameterDefaults::crossoverMidHighHz;
    values[parameterUri (bypass)] = 0.0f;
    values[parameterUri (autoGain)] = 0.0f;
    return values;
}

/** The last block's patch:Set messages: each parameter once, each with the expected value. */
void expectEveryValueReported (const Lv2Host& host, const std::map<std::string, float>& expected)
{
    const auto& reported = host.reportedParameters();
    EXPECT_EQ (reported.size(), expected.size());

    std::map<std::string, float> values;
    for (const auto& [uri, value] : reported)
        EXPECT_TRUE (values.emplace (uri, value).second) << uri << " reported twice";

    for (const auto& [uri, value] : expected)
    {
        const auto found = values.find (uri);
        if (found == values.end())
            ADD_FAILURE() << uri << " not reported";
        else
            EXPECT_NEAR (found->second, value, 1.0e-3f) << uri;
    }
}
} // namespace

// A host knows a parameter's value only from the plug-in's patch:Set messages. Every value is
// reported after instantiation and in answer to a patch:Get; blocks in between stay quiet.
TEST (Lv2HostParameters, EveryValueIsReportedAtTheStartAndOnPatchGet)
{
    Lv2Host host (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
    ASSERT_TRUE (host.isReady()) << host.error();
    auto expected = defaultValues();
    ASSERT_EQ (expected.size(), 18u);

    host.runSilence (block);
    {
        SCOPED_TRACE ("first block");
        expectEveryValueReported (host, expected);
    }

    host.runSilence (block);
    EXPECT_TRUE (host.reportedParameters().empty()) << "nothing changed, yet values were reported again";

    host.setParameter (parameterUri (ParameterIds::lowMixPct), 40.0f);
    host.setParameter (parameterUri (ParameterIds::crossoverLowMidHz), 500.0f);
    host.runSilence (block);
    expected[parameterUri (ParameterIds::lowMixPct)] = 40.0f;
    expected[parameterUri (ParameterIds::crossoverLowMidHz)] = 500.0f;

    host.requestParameters();
    host.runSilence (block);
    SCOPED_TRACE ("patch:Get");
    expectEveryValueReported (host, expected);
}

// Only a patch:Get for the plug-in brings every value. The host's own patch:Set of one parameter
// comes back as that value at most, and no other object sent to the plug-in brings them all.
TEST (Lv2HostParameters, OnlyAPatchGetForThePluginBringsEveryValue)
{
    Lv2Host host (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
    ASSERT_TRUE (host.isReady()) << host.error();
    auto expected = defaultValues();

    host.runSilence (block);
    ASSERT_EQ (host.reportedParameters().size(), expected.size()) << "the start-up announcement";
    host.runSilence (block);
    ASSERT_TRUE (host.reportedParameters().empty());

    const auto lowMix = parameterUri (ParameterIds::lowMixPct), crossover = parameterUri (ParameterIds::crossoverMidHighHz);
    const struct
    {
        const char* name;
        std::function<void()> send;
        std::string mayReport; // the one parameter that may come back, if any
    } cases[] {
        { "patch:Set of one parameter", [&] { host.setParameter (lowMix, 40.0f); }, lowMix },
        { "patch:Set of another parameter", [&] { host.setParameter (crossover, 3000.0f); }, crossover },
        { "patch:Get for another subject", [&] { host.sendObject (LV2_PATCH__Get, "urn:korvane:test:another-plugin"); }, {} },
        { "patch:Put for the plug-in", [&] { host.sendObject (LV2_PATCH__Put, pluginUri); }, {} },
        { "an object of an unrelated type", [&] { host.sendObject ("urn:korvane:test:Unrelated"); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.send();
        host.runSilence (block);
        const auto& reported = host.reportedParameters();
        std::string others;
        for (const auto& [uri, value] : reported)
            if (uri != c.mayReport)
                others += "\n  " + uri;
        EXPECT_LE (reported.size(), c.mayReport.empty() ? 0u : 1u);
        EXPECT_TRUE (others.empty()) << "values the host did not ask for:" << others;

        host.runSilence (block);
        EXPECT_TRUE (host.reportedParameters().empty()) << "values came a block later";
    }

    // The plug-in named as the subject is a patch:Get for it all the same.
    expected[lowMix] = 40.0f;
    expected[crossover] = 3000.0f;
    host.sendObject (LV2_PATCH__Get, pluginUri);
    host.runSilence (block);
    SCOPED_TRACE ("patch:Get naming the plug-in");
    expectEveryValueReported (host, expected);
}

// After the host restores a state (a session reopened), every value of the state is reported, not
// only those that differ from what the plug-in held before.
TEST (Lv2HostParameters, EveryValueIsReportedAfterAStateLoad)
{
    auto expected = defaultValues();
    std::vector<Lv2Host::StateProperty> state;
    {
        Lv2Host source (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
        ASSERT_TRUE (source.isReady()) << source.error();
        for (const auto& [id, value] : { std::pair { ParameterIds::midDriveDb, 12.0f }, { ParameterIds::highMixPct, 30.0f },
                                         { ParameterIds::crossoverMidHighHz, 4000.0f } })
        {
            source.setParameter (parameterUri (id), value);
            expected[parameterUri (id)] = value;
        }
        source.runSilence (block);
        state = source.saveState();
        ASSERT_FALSE (state.empty());
    }

    Lv2Host host (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
    ASSERT_TRUE (host.isReady()) << host.error();
    host.runSilence (block);
    host.runSilence (block);
    ASSERT_TRUE (host.reportedParameters().empty());

    ASSERT_TRUE (host.restoreState (state));
    host.runSilence (block);
    expectEveryValueReported (host, expected);
}

// A host may free the plug-in straight after it restores a state (a session closed while it loads, a
// host checking states), with or without a block in between. The part of the load the plug-in
// finishes later on its message thread must neither run on a freed plug-in nor hold the free up.
// The race is narrow, so it runs many times in one process, the way such a host would.
TEST (Lv2HostLifetime, FreeingRightAfterAStateRestoreIsSafe)
{
    auto expected = defaultValues();
    std::vector<Lv2Host::StateProperty> other;
    {
        Lv2Host source (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
        ASSERT_TRUE (source.isReady()) << source.error();
        for (const auto& [id, value] : { std::pair { ParameterIds::lowDriveDb, 9.0f }, { ParameterIds::globalMixPct, 70.0f } })
        {
            source.setParameter (parameterUri (id), value);
            expected[parameterUri (id)] = value;
        }
        source.runSilence (block);
        other = source.saveState();
        ASSERT_FALSE (other.empty());
    }

    struct Variant
    {
        const char* name;
        bool restoreOwnState, blockAfterRestore;
    };
    constexpr Variant variants[] { { "own state, block, free", true, true },
                                   { "own state, free at once", true, false },
                                   { "other state, block, free", false, true },
                                   { "other state, free at once", false, false } };

    constexpr int rounds = 400;
    for (int round = 0; round < rounds; ++round)
    {
        const auto& variant = variants[(size_t) round % std::size (variants)];
        SCOPED_TRACE (std::string (variant.name) + ", round " + std::to_string (round));

        Lv2Host host (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
        ASSERT_TRUE (host.isReady()) << host.error();
        host.runSilence (block);

        const auto own = host.saveState();
        ASSERT_FALSE (own.empty());
        ASSERT_TRUE (host.restoreState (variant.restoreOwnState ? own : other));

        if (variant.blockAfterRestore)
        {
            host.runSilence (block);
            expectEveryValueReported (host, variant.restoreOwnState ? defaultValues() : expected);
        }

        if (::testing::Test::HasFailure())
            break;
    }
}

// A DAW's life for the plug-in: several instances at once, each running blocks in real time for a
// short while as values move (automation, a knob) and sometimes saving and restoring its state, then
// freed, over and over. The parameter state writes moved values into its tree on the message thread
// meanwhile, so the host's thread often frees an instance while that runs.
TEST (Lv2HostLifetime, FreeingWhileValuesMoveIsSafe)
{
    struct Range
    {
        const char* id;
        float low, high;
    };
    constexpr Range moving[] { { ParameterIds::lowDriveDb, 0.0f, 24.0f },     { ParameterIds::midMixPct, 0.0f, 100.0f },
                               { ParameterIds::highDriveDb, 0.0f, 24.0f },    { ParameterIds::globalMixPct, 0.0f, 100.0f },
                               { ParameterIds::outputTrimDb, -12.0f, 12.0f }, { ParameterIds::midMode, 0.0f, 3.0f },
                               { ParameterIds::crossoverLowMidHz, 80.0f, 500.0f } };

    constexpr int instancesAtOnce = 6, lifetimesEach = 1000;
    // Bounded in time too: a slow machine (or a sanitizer build) runs fewer lifetimes, not longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (90);
    std::atomic<int> lifetimes { 0 };
    std::atomic<bool> failed { false };
    std::mutex sessionThread;

    std::vector<std::thread> hosts;
    for (int h = 0; h < instancesAtOnce; ++h)
        hosts.emplace_back ([&, seed = (unsigned) h + 1]
                            {
                                std::mt19937 random (seed);
                                const auto between = [&] (int low, int high) { return std::uniform_int_distribution (low, high) (random); };

                                for (int life = 0; life < lifetimesEach && ! failed && std::chrono::steady_clock::now() < deadline; ++life)
                                {
                                    // One at a time, as a DAW makes and frees plug-ins on its session thread.
                                    std::unique_lock session (sessionThread);
                                    auto instance = std::make_unique<Lv2Host> (KORVANE_LV2_BUNDLE, pluginUri, rate, block);
                                    session.unlock();
                                    auto& host = *instance;
                                    if (! host.isReady())
                                    {
                                        failed = true;
                                        return;
                                    }

                                    const auto blocks = between (4, 40);
                                    const auto restoreAt = between (0, 3) == 0 ? between (1, blocks - 1) : -1;
                                    for (int b = 0; b < blocks; ++b)
                                    {
                                        for (int moves = between (-1, 3); moves > 0; --moves)
                                        {
                                            const auto& range = moving[(size_t) between (0, (int) std::size (moving) - 1)];
                                            host.setParameter (parameterUri (range.id), std::uniform_real_distribution (range.low, range.high) (random));
                                        }
                                        if (b == restoreAt && ! host.restoreState (host.saveState()))
                                            failed = true;
                                        host.runSilence (block);
                                        std::this_thread::sleep_for (std::chrono::milliseconds (between (1, 3)));
                                    }

                                    session.lock();
                                    instance.reset();
                                    session.unlock();
                                    ++lifetimes;
                                }
                            });

    for (auto& host : hosts)
        host.join();

    EXPECT_FALSE (failed);
    std::printf ("%d lifetimes\n", lifetimes.load());
    ::testing::Test::RecordProperty ("lifetimes", lifetimes.load());
}
