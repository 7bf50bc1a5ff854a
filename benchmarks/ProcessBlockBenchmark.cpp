// Whole-block cost of the processor, both oversamplers included, as CPU milliseconds per second of
// stereo audio ("cpu_ms_per_s").

#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
// Sets the rate and block size on the processor itself first, so its own getSampleRate and
// getBlockSize report what prepareToPlay receives, as a host would leave them.
void prepare (TheKorvaneAudioProcessor& processor, double rate, int block)
{
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

// Oversampling exponent by rate: 3 up to 50 kHz, 2 up to 100 kHz, 1 above; so 44100 gives 3, 96000
// gives 2 and 192000 gives 1.
int exponentFor (double rate) { return rate <= 50000.0 ? 3 : rate <= 100000.0 ? 2 : 1; }

// Fresh noise in [-0.25, 0.25) on every channel. It runs inside the timed loop, so its cost is
// part of every figure that uses it.
void fillNoise (juce::AudioBuffer<float>& audio, juce::Random& random)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
}

// kIsIterationInvariantRate multiplies the value by the iteration count and divides by the time;
// kInvert turns that into CPU time per 1/1000 of an audio second. For example, a 512-sample block
// at 44100 Hz is 11.6 ms of audio; at 116 µs per block the counter reads about 10 ms per second.
void reportAudioRate (benchmark::State& state, int block, double rate)
{
    state.counters["cpu_ms_per_s"] = benchmark::Counter ((double) block / rate / 1000.0,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs whole blocks through the processor at the rate and block size given by the benchmark's two
// arguments. worstCase sets every band to mode 3 and 24 dB of drive, turns Auto Gain on, sets the
// global mix to 50 % and keeps the crossfades moving.
void processBlocks (benchmark::State& state, bool worstCase)
{
    const auto rate = (double) state.range (0);
    const auto block = (int) state.range (1);

    TheKorvaneAudioProcessor processor;
    if (worstCase)
    {
        // The parameters are set before prepare, so the processor starts from them.
        for (auto* id : { ParameterIds::lowMode, ParameterIds::midMode, ParameterIds::highMode })
            harness::set (processor, id, 3.0f);
        for (auto* id : { ParameterIds::lowDriveDb, ParameterIds::midDriveDb, ParameterIds::highDriveDb })
            harness::set (processor, id, 24.0f);
        harness::set (processor, ParameterIds::autoGain, 1.0f);
        harness::set (processor, ParameterIds::globalMixPct, 50.0f);
    }
    // Preparation stays outside the timed loop.
    prepare (processor, rate, block);

    juce::AudioBuffer<float> audio (2, block);
    juce::Random random (1);
    juce::MidiBuffer midi;
    // The parameters are looked up once, outside the loop, so no lookup is timed.
    auto* bypass = processor.apvts.getParameter (ParameterIds::bypass);
    auto* midMode = processor.apvts.getParameter (ParameterIds::midMode);
    // Counts blocks, and only in the worst case, because the && stops the increment otherwise.
    int blocks = 0;

    for (auto _ : state)
    {
        fillNoise (audio, random);

        // Keep the crossfades running: Bypass and a character change flip every 10 ms or so.
        if (worstCase && (blocks++ * block) % (int) (0.01 * rate) < block)
        {
            // Each parameter flips between the two ends of its normalised range. For example, with
            // 64-sample blocks at 44100 Hz the period is 441 samples: block 0 (0 % 441 = 0) and
            // block 7 (448 % 441 = 7) both fall under 64, so a flip comes about every seven
            // blocks.
            bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
            midMode->setValueNotifyingHost (midMode->getValue() < 0.5f ? 1.0f : 0.0f);
        }

        processor.processBlock (audio, midi);
        // Keeps the processed block from being optimised away.
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportAudioRate (state, block, rate);
}

/** The two oversamplers alone, up and down each, at the factor the rate gets: the part of the cost
    that the filter design fixes. The processor's own oversamplers. */
void BM_OversamplersOnly (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto block = (int) state.range (1);

    // Two oversamplers, as in the processor: one for the processed path and one for the dry path.
    KorvaneDSP::HalfBandOversampler processed (exponentFor (rate)), dry (exponentFor (rate));
    processed.initProcessing (block);
    dry.initProcessing (block);

    juce::AudioBuffer<float> audio (2, block), dryOut (2, block);
    juce::Random random (1);
    for (auto _ : state)
    {
        fillNoise (audio, random);
        // The dry path goes up first, while the buffer still holds the input.
        dry.processSamplesUp (audio.getArrayOfReadPointers(), 2, block);
        processed.processSamplesUp (audio.getArrayOfReadPointers(), 2, block);
        // The processed path comes down into the input buffer itself.
        processed.processSamplesDown (audio.getArrayOfWritePointers(), 2, block);
        // The dry path comes down into its own buffer, so it does not overwrite the processed
        // output.
        dry.processSamplesDown (dryOut.getArrayOfWritePointers(), 2, block);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportAudioRate (state, block, rate);
}

/** The same work through the framework's oversamplers, which ours reproduce sample for sample. */
void BM_FrameworkOversamplersOnly (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto block = (int) state.range (1);

    // Same exponents and call order as BM_OversamplersOnly, so the two figures compare directly.
    auto processed = TheKorvaneAudioProcessor::makeOversampler (exponentFor (rate));
    auto dry = TheKorvaneAudioProcessor::makeOversampler (exponentFor (rate));
    processed->initProcessing ((size_t) block);
    dry->initProcessing ((size_t) block);

    juce::AudioBuffer<float> audio (2, block), dryOut (2, block);
    juce::Random random (1);
    for (auto _ : state)
    {
        fillNoise (audio, random);
        // The AudioBlocks are views over the buffers, made again on each iteration.
        juce::dsp::AudioBlock<float> io (audio), dryBlock (dryOut);
        dry->processSamplesUp (io);
        processed->processSamplesUp (io);
        processed->processSamplesDown (io);
        dry->processSamplesDown (dryBlock);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    reportAudioRate (state, block, rate);
}

void BM_ProcessBlockDefaults (benchmark::State& state) { processBlocks (state, false); }
void BM_ProcessBlockWorstCase (benchmark::State& state) { processBlocks (state, true); }

// The machine may be shared: with --benchmark_repetitions the fastest run is the most faithful figure.
double fastest (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}

// Three arguments: each rate at 512 samples.
void oversamplerRates (benchmark::internal::Benchmark* b)
{
    for (auto rate : { 44100, 96000, 192000 })
        b->Args ({ rate, 512 });
    b->ComputeStatistics ("min", fastest);
}

// Six arguments: the three rates at 512 samples, then 44100 Hz at 64, 128 and 2048 samples, to
// show how block size affects the cost at the base rate.
void rates (benchmark::internal::Benchmark* b)
{
    for (auto rate : { 44100, 96000, 192000 })
        b->Args ({ rate, 512 });
    for (auto block : { 64, 128, 2048 })
        b->Args ({ 44100, block });
    b->ComputeStatistics ("min", fastest);
}
} // namespace

// Each benchmark reports a "min" statistic next to the usual ones when run with repetitions.
BENCHMARK (BM_OversamplersOnly)->Apply (oversamplerRates)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FrameworkOversamplersOnly)->Apply (oversamplerRates)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockDefaults)->Apply (rates)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockWorstCase)->Apply (rates)->Unit (benchmark::kMicrosecond);
