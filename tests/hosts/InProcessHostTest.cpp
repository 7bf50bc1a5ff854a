// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, in this process, and checks
// what a host sees: the parameters, the latency, and audio identical to the processor driven directly.

#include "FloatWav.h"
#include "Spectrum.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kNumSamples = 48000;

const char* const kParameterNames[] {
    "LOW Mode", "LOW Drive", "LOW Mix", "MID Mode", "MID Drive", "MID Mix", "HIGH Mode", "HIGH Drive", "HIGH Mix",
    "Output Trim", "Global Mix", "Low Solo", "Mid Solo", "High Solo", "Low/Mid Crossover", "Mid/High Crossover",
    "Bypass", "Auto Gain"
};

struct HostedFormat
{
    const char* name;
    const char* bundle;
    bool ordered; // whether the host keeps the plug-in's parameter order
    // JUCE's LV2 host re-creates the plug-in on every prepare and hands it the parameter values
    // with the first block after that, where the VST3 host has set them before the prepare.
    bool parametersArriveAfterPrepare;
    // JUCE's LV2 wrapper sets the bypass parameter from the host's "enabled" port on every block,
    // and JUCE's own LV2 host never lowers that port, so Bypass can't be reached through it.
    bool canBypass;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
};

void PrintTo (const HostedFormat& format, std::ostream* os)
{
    *os << format.name;
}

// Silence with an isolated impulse per channel, then sines (and a little noise on the left).
constexpr int kImpulseAt = 1000;
constexpr float kImpulse[] { 0.9f, -0.7f };
constexpr int kSinesFrom = 4800;
constexpr float kRightHz = 2500.0f; // a pure sine: its harmonics are the processing's

juce::AudioBuffer<float> makeTestSignal()
{
    juce::AudioBuffer<float> signal (2, kNumSamples);
    signal.clear();
    juce::Random random (42);
    for (int i = kSinesFrom; i < kNumSamples; ++i)
    {
        const auto t = (float) (i - kSinesFrom) / (float) kSampleRate;
        signal.setSample (0, i, 0.4f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t) + 0.05f * (random.nextFloat() - 0.5f));
        signal.setSample (1, i, 0.3f * std::sin (juce::MathConstants<float>::twoPi * kRightHz * t));
    }
    for (int ch = 0; ch < 2; ++ch)
        signal.setSample (ch, kImpulseAt, kImpulse[ch]);
    return signal;
}

/** The latency at each rate, in samples: the delay of the oversampling filters (8x up to 50 kHz,
    4x up to 100 kHz, 2x up to 200 kHz, none above), written out rather than taken from the code. */
struct RateLatency
{
    double rate;
    int latency;
};
constexpr RateLatency kLatencies[] { { 44100.0, 59 }, { 48000.0, 59 }, { 96000.0, 56 }, { 192000.0, 49 }, { 250000.0, 0 } };
constexpr int kLatencyAt48k = 59;

/** A folder of its own for each run: the formats' tests run side by side. */
juce::File artefactFolder (const juce::String& name)
{
    auto dir = juce::File (juce::SystemStats::getEnvironmentVariable ("KORVANE_TEST_ARTEFACTS",
                                                                      juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()))
                   .getChildFile ("in-process-host")
                   .getChildFile (name);
    dir.createDirectory();
    return dir;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

/** The processor's own output for the same input, parameters and block size, and its latency. */
struct Reference
{
    juce::AudioBuffer<float> audio;
    int latency = -1;
};

Reference renderReference (const juce::String& name, const juce::AudioBuffer<float>& input, const juce::StringArray& params,
                           bool paramsAfterPrepare)
{
    const auto dir = artefactFolder (name);
    const auto in = dir.getChildFile ("input.wav");
    const auto out = dir.getChildFile ("reference.wav");
    if (! writeFloatWav (in, input, kSampleRate))
        return {};

    juce::StringArray command { KORVANE_RENDER_TOOL, "--input", in.getFullPathName(), "--output", out.getFullPathName(),
                                "--block", juce::String (kBlockSize), "--params-after-prepare", paramsAfterPrepare ? "1" : "0" };
    for (const auto& p : params)
        command.addArray (juce::StringArray { "--param", p });

    juce::ChildProcess child;
    if (! child.start (command))
        return {};
    const auto text = child.readAllProcessOutput();
    if (child.getExitCode() != 0)
        return {};

    return { readWav (out), text.fromFirstOccurrenceOf ("latency ", false, false).getIntValue() };
}

std::unique_ptr<juce::AudioPluginInstance> load (const HostedFormat& format)
{
    auto pluginFormat = format.create();
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, format.bundle);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = pluginFormat->createInstanceFromDescription (*found[0], kSampleRate, kBlockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Sets the plug-in's own parameter of that name: the last one, since JUCE's LV2 host lists a
    "Bypass" of its own first. */
void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    juce::AudioProcessorParameter* found = nullptr;
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            found = p;

    if (found == nullptr)
        ADD_FAILURE() << "no parameter " << name;
    else
        found->setValueNotifyingHost (normalised);
}

juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    plugin.setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    juce::MidiBuffer midi;

    // Some formats hand parameter changes to the plug-in only with the next block. One silent block
    // delivers them; preparing again then starts from those values, as the reference does.
    plugin.prepareToPlay (kSampleRate, kBlockSize);
    juce::AudioBuffer<float> silence (2, kBlockSize);
    silence.clear();
    plugin.processBlock (silence, midi);
    plugin.releaseResources();
    plugin.prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> audio (input);
    for (int start = 0; start < kNumSamples; start += kBlockSize)
    {
        const auto length = juce::jmin (kBlockSize, kNumSamples - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin.processBlock (block, midi);
    }
    plugin.releaseResources();
    return audio;
}

/** Loads the plug-in, sets its parameters by name (normalised values) and processes the input; an
    empty buffer when it can't be loaded. */
juce::AudioBuffer<float> loadAndProcess (const HostedFormat& format, const juce::AudioBuffer<float>& input,
                                         std::initializer_list<std::pair<const char*, float>> params, int* latency = nullptr)
{
    auto plugin = load (format);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "could not load " << format.bundle;
        return {};
    }
    for (const auto& [name, value] : params)
        setParameter (*plugin, name, value);
    auto output = process (*plugin, input);
    if (latency != nullptr)
        *latency = plugin->getLatencySamples();
    return output;
}

class InProcessHost : public ::testing::TestWithParam<HostedFormat>
{
};
} // namespace

TEST_P (InProcessHost, ListsTheEighteenParametersByName)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr) << "could not load " << GetParam().bundle;

    EXPECT_EQ (plugin->getName(), "The Korvane");

    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));

    const juce::StringArray expected (kParameterNames, (int) std::size (kParameterNames));
    if (GetParam().ordered)
    {
        EXPECT_EQ (names, expected);
        return;
    }

    // JUCE's LV2 host lists parameters by symbol and puts a bypass control of its own first.
    ASSERT_EQ (names[0], "Bypass");
    names.remove (0);
    names.sort (false);
    auto sortedExpected = expected;
    sortedExpected.sort (false);
    EXPECT_EQ (names, sortedExpected);
}

TEST_P (InProcessHost, ReportsTheVersionOfTheVersionFile)
{
    auto pluginFormat = GetParam().create();
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, GetParam().bundle);
    ASSERT_FALSE (found.isEmpty());

    const auto version = juce::File (KORVANE_VERSION_FILE).loadFileAsString().trim();

    // JUCE's LV2 host reads no version; an LV2 host finds it in the bundle's metadata.
    if (juce::String (GetParam().name) == "LV2")
        EXPECT_TRUE (juce::File (GetParam().bundle).getChildFile ("dsp.ttl").loadFileAsString().contains ("doap:revision \"" + version + "\""));
    else
        EXPECT_EQ (found[0]->version, version);
}

TEST_P (InProcessHost, OutputMatchesTheProcessorDrivenDirectly)
{
    struct Case
    {
        const char* what;
        bool bypasses;
        juce::StringArray referenceParams;
        std::vector<std::pair<const char*, float>> hostParams; // normalised values
    };

    const Case cases[] {
        { "defaults", false, {}, {} },
        { "driven", false, { "midDriveDb=18", "midMode=3", "lowDriveDb=12" }, { { "MID Drive", 0.75f }, { "MID Mode", 1.0f }, { "LOW Drive", 0.5f } } },
        { "bypassed", true, { "bypass=1", "highDriveDb=24" }, { { "Bypass", 1.0f }, { "HIGH Drive", 1.0f } } },
    };

    const auto input = makeTestSignal();

    for (const auto& c : cases)
    {
        if (c.bypasses && ! GetParam().canBypass)
            continue;

        SCOPED_TRACE (c.what);
        auto plugin = load (GetParam());
        ASSERT_NE (plugin, nullptr);

        for (const auto& [name, value] : c.hostParams)
            setParameter (*plugin, name, value);

        const auto reference = renderReference (juce::String (GetParam().name) + "-" + c.what, input, c.referenceParams,
                                                GetParam().parametersArriveAfterPrepare);
        ASSERT_EQ (reference.audio.getNumSamples(), kNumSamples);

        const auto output = process (*plugin, input);
        EXPECT_EQ (plugin->getLatencySamples(), reference.latency);

        int mismatches = 0, firstMismatch = -1;
        float largestDifference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kNumSamples; ++i)
            {
                const auto difference = std::abs (output.getSample (ch, i) - reference.audio.getSample (ch, i));
                if (difference > 0.0f)
                {
                    firstMismatch = firstMismatch < 0 ? i : juce::jmin (firstMismatch, i);
                    ++mismatches;
                }
                largestDifference = juce::jmax (largestDifference, difference);
            }
        EXPECT_EQ (mismatches, 0) << "first at " << firstMismatch << ", largest difference " << largestDifference;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, InProcessHost,
                          ::testing::Values (HostedFormat { "VST3", KORVANE_VST3_BUNDLE, true, false, true, [] { return std::make_unique<juce::VST3PluginFormat>(); } },
                                             HostedFormat { "LV2", KORVANE_LV2_BUNDLE, false, true, false, [] { return std::make_unique<juce::LV2PluginFormat>(); } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_P (InProcessHost, ReportsTheLatencyOfEachRate)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    for (const auto& [rate, latency] : kLatencies)
    {
        SCOPED_TRACE (rate);
        plugin->setPlayConfigDetails (2, 2, rate, kBlockSize);
        plugin->prepareToPlay (rate, kBlockSize);
        // Some formats learn the latency only from the first block.
        juce::AudioBuffer<float> silence (2, kBlockSize);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (silence, midi);
        EXPECT_EQ (plugin->getLatencySamples(), latency);
        plugin->releaseResources();
    }
}

// What the host's output must be whatever the processor's code says.
TEST_P (InProcessHost, OutputMeetsExpectationsOfItsOwn)
{
    const auto input = makeTestSignal();
    const juce::Range<int> steady (kSinesFrom + 4800, kNumSamples - 2400);

    {
        SCOPED_TRACE ("defaults: the input, delayed by the latency, with its magnitude and level");
        int latency = -1;
        const auto output = loadAndProcess (GetParam(), input, {}, &latency);
        ASSERT_EQ (output.getNumSamples(), kNumSamples);
        EXPECT_EQ (latency, kLatencyAt48k);
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto* out = output.getReadPointer (ch);
            const auto* in = input.getReadPointer (ch);
            EXPECT_NEAR (spectrum::measuredDelay (out, kImpulseAt, kSampleRate), kLatencyAt48k, 0.99);
            EXPECT_LT (spectrum::largestResponseDeviationDb (out, kImpulseAt + kLatencyAt48k, kImpulse[ch], kSampleRate), 0.1);
            EXPECT_NEAR (spectrum::rmsDb (out + steady.getStart(), steady.getLength()),
                         spectrum::rmsDb (in + steady.getStart(), steady.getLength()), 0.1);
        }
    }

    {
        SCOPED_TRACE ("driven: harmonics the input lacks");
        const auto output = loadAndProcess (GetParam(), input, { { "MID Drive", 0.75f }, { "MID Mode", 1.0f } });
        ASSERT_EQ (output.getNumSamples(), kNumSamples);
        auto thirdRe = [&] (const juce::AudioBuffer<float>& b)
        {
            const auto* p = b.getReadPointer (1) + steady.getStart();
            return spectrum::toneDb (p, steady.getLength(), 3.0 * kRightHz, kSampleRate)
                   - spectrum::toneDb (p, steady.getLength(), kRightHz, kSampleRate);
        };
        EXPECT_LT (thirdRe (input), -90.0);
        EXPECT_GT (thirdRe (output), -40.0);
    }

    if (GetParam().canBypass)
    {
        SCOPED_TRACE ("bypassed: the input delayed by the latency, sample for sample");
        const auto output = loadAndProcess (GetParam(), input, { { "Bypass", 1.0f }, { "HIGH Drive", 1.0f } });
        ASSERT_EQ (output.getNumSamples(), kNumSamples);
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kNumSamples; ++i)
                mismatches += juce::exactlyEqual (output.getSample (ch, i), i < kLatencyAt48k ? 0.0f : input.getSample (ch, i - kLatencyAt48k)) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}
