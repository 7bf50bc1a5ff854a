#include "engine/KorvaneEngine.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

// One oversampled stereo sample through the engine at 8x of 44.1 kHz. A second of 44.1 kHz stereo
// audio is 352800 such samples, so its CPU cost in milliseconds is ns/sample x 0.3528.
namespace
{
constexpr double kOversampledRate = 8 * 44100.0;

struct Signal
{
    std::vector<float> left, right;

    Signal()
    {
        std::mt19937 rng (42);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int n = 0; n < 1 << 15; ++n)
        {
            const double t = n / kOversampledRate;
            left.push_back (static_cast<float> (0.3 * std::sin (2.0 * M_PI * 110.0 * t) + 0.2 * std::sin (2.0 * M_PI * 1750.0 * t)) + 0.05f * noise (rng));
            right.push_back (static_cast<float> (0.3 * std::sin (2.0 * M_PI * 165.0 * t) + 0.2 * std::sin (2.0 * M_PI * 5200.0 * t)) + 0.05f * noise (rng));
        }
    }
};

const Signal& signal()
{
    static const Signal s;
    return s;
}

KorvaneDSP::EngineParameters worstCase()
{
    KorvaneDSP::EngineParameters p;
    for (int b = 0; b < 3; ++b)
    {
        p.modeRaw[b] = 3.0f;
        p.driveDb[b] = 24.0f;
    }
    p.autoGainRaw = 1.0f;
    return p;
}

void reportRate (benchmark::State& state, int samplesPerIteration = 1)
{
    const auto samples = state.iterations() * samplesPerIteration;
    state.SetItemsProcessed (samples);
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (samples),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename BeforeSample>
void run (benchmark::State& state, KorvaneDSP::KorvaneEngine& engine, BeforeSample&& beforeSample, bool silent = false)
{
    const auto& s = signal();
    const size_t mask = s.left.size() - 1;
    size_t i = 0;
    float clean[2];

    for (auto _ : state)
    {
        beforeSample (engine);
        float l = silent ? 0.0f : s.left[i];
        float r = silent ? 0.0f : s.right[i];
        engine.processSample (l, &r, clean, clean + 1);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        i = (i + 1) & mask;
    }

    reportRate (state);
}

/** The same signal through processBlock, as the processor runs the engine: one iteration is a run
    of 64 oversampled samples, and the figure is again per sample. */
template <typename BeforeBlock>
void runInBlocks (benchmark::State& state, KorvaneDSP::KorvaneEngine& engine, BeforeBlock&& beforeBlock)
{
    constexpr size_t block = 64;
    const auto& s = signal();
    const size_t mask = s.left.size() - 1;
    size_t i = 0;
    float left[block], right[block], cleanLeft[block], cleanRight[block];

    for (auto _ : state)
    {
        beforeBlock (engine);
        std::copy_n (s.left.begin() + (std::ptrdiff_t) i, block, left);
        std::copy_n (s.right.begin() + (std::ptrdiff_t) i, block, right);
        engine.processBlock (left, right, cleanLeft, cleanRight, (int) block);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        i = (i + block) & mask;
    }

    reportRate (state, (int) block);
}

void noChange (KorvaneDSP::KorvaneEngine&) {}

/** Restarts the fades of every band, between Vintage and Warm, whenever they have ended. */
struct KeepFading
{
    KorvaneDSP::EngineParameters p = worstCase();

    void operator() (KorvaneDSP::KorvaneEngine& e)
    {
        if (e.bands[0].modeFade >= 1.0f)
        {
            for (auto& m : p.modeRaw)
                m = m > 2.0f ? 1.0f : 3.0f;
            e.setParameterTargets (p);
        }
    }
};

/** An engine prepared on the given parameters, run sample by sample or in blocks, with
    beforeRun called ahead of every sample or block. */
template <bool inBlocks, typename BeforeRun>
void engineCase (benchmark::State& state, const KorvaneDSP::EngineParameters& p, BeforeRun&& beforeRun)
{
    const juce::ScopedNoDenormals noDenormals;
    KorvaneDSP::KorvaneEngine engine;
    engine.setParameterTargets (p);
    engine.prepare (kOversampledRate);

    if constexpr (inBlocks)
        runInBlocks (state, engine, beforeRun);
    else
        run (state, engine, beforeRun);
}

void Defaults (benchmark::State& state) { engineCase<false> (state, {}, noChange); }
void AllVintage24dBAutoGain (benchmark::State& state) { engineCase<false> (state, worstCase(), noChange); }
void DefaultsInBlocks (benchmark::State& state) { engineCase<true> (state, {}, noChange); }
void AllVintage24dBAutoGainInBlocks (benchmark::State& state) { engineCase<true> (state, worstCase(), noChange); }

// Keeps every band fading between Vintage and Warm (the two dearest curves) at 24 dB.
void CharacterFadeRunning (benchmark::State& state)
{
    KeepFading keepFading;
    engineCase<false> (state, keepFading.p, keepFading);
}

void CharacterFadeRunningInBlocks (benchmark::State& state)
{
    KeepFading keepFading;
    engineCase<true> (state, keepFading.p, keepFading);
}

// Silence after 10 s of silence must cost what silence right after signal does: no denormal
// slow-down. Run with denormals flushed (as the processor's audio callback does) and without.
void Silence (benchmark::State& state)
{
    const int seconds = static_cast<int> (state.range (0));
    const bool flushDenormals = state.range (1) != 0;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (flushDenormals);

    KorvaneDSP::KorvaneEngine engine;
    engine.setParameterTargets (worstCase());
    engine.prepare (kOversampledRate);

    const auto& s = signal();
    for (size_t n = 0; n < s.left.size(); ++n)
    {
        float l = s.left[n], r = s.right[n];
        engine.processSample (l, &r, nullptr, nullptr);
    }
    for (int n = 0; n < seconds * static_cast<int> (kOversampledRate); ++n)
    {
        float l = 0.0f, r = 0.0f;
        engine.processSample (l, &r, nullptr, nullptr);
    }

    run (state, engine, noChange, true);
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
}

// The machine is shared: with --benchmark_repetitions the fastest run is the most faithful figure.
double fastest (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}
} // namespace

BENCHMARK (Defaults)->ComputeStatistics ("min", fastest);
BENCHMARK (AllVintage24dBAutoGain)->ComputeStatistics ("min", fastest);
BENCHMARK (CharacterFadeRunning)->ComputeStatistics ("min", fastest);
BENCHMARK (DefaultsInBlocks)->ComputeStatistics ("min", fastest);
BENCHMARK (AllVintage24dBAutoGainInBlocks)->ComputeStatistics ("min", fastest);
BENCHMARK (CharacterFadeRunningInBlocks)->ComputeStatistics ("min", fastest);
BENCHMARK (Silence)->ArgNames ({ "afterSeconds", "flushDenormals" })->ArgsProduct ({ { 0, 10 }, { 1, 0 } })->ComputeStatistics ("min", fastest);
