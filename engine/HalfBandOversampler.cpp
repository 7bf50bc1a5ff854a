#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KORVANE_OVERSAMPLER_SSE2 1
#endif

namespace KorvaneDSP
{
OversamplingStageFilters oversamplingStageFilters (int stage) noexcept
{
    if (stage == 1)
        return { 0.05f, -90.0f, 0.06f, -75.0f };

    const auto extra = 8.0f * (float) (stage - 1);
    return { 0.12f, -70.0f + extra, 0.15f, -60.0f + extra };
}

namespace
{
/** A half-band design as the framework's FIR stage applies it: it takes only the even taps before
    the centre (each multiplies a symmetric pair of samples) and the centre tap; the odd taps of a
    half-band filter are zero. */
void takeTaps (float width, float attenuationDb, std::vector<float>& taps, float& centre, int& order)
{
    const auto design = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, attenuationDb);
    const auto* fir = design->getRawCoefficients();
    const auto size = (int) design->getFilterOrder() + 1;
    const auto half = size / 2;

    taps.clear();
    for (int k = 0; k < half; k += 2)
        taps.push_back (fir[k]);

    centre = fir[half];
    order = size - 1;

    // The designs have 4n + 3 taps: the centre and the input it meets sit at odd and even
    // positions of the framework's state, which the schedule here relies on.
    jassert (order % 4 == 2);
}

// One symmetric sum per output: sum over m of (h[i + m] + h[i + span - m]) * taps[m], accumulated
// from zero in the order of m. This is the framework's per-sample expression.
float symmetricSum (const float* h, int span, const float* taps, int numTaps, int i) noexcept
{
    float sum = 0.0f;
    for (int m = 0; m < numTaps; ++m)
        sum += (h[i + m] + h[i + span - m]) * taps[m];
    return sum;
}

#if KORVANE_OVERSAMPLER_SSE2
// The same sums for 4 × G consecutive outputs at once: every lane performs exactly the scalar
// sequence of one output. Several independent accumulators keep the adder's pipeline full.
template <std::size_t G, typename Finish>
inline void symmetricSums (const float* h, int span, const float* taps, int numTaps, int i, Finish&& finish) noexcept
{
    __m128 acc[G];
    for (std::size_t g = 0; g < G; ++g)
        acc[g] = _mm_setzero_ps();

    for (int m = 0; m < numTaps; ++m)
    {
        const __m128 c = _mm_set1_ps (taps[m]);
        const float* a = h + i + m;
        const float* b = h + i + span - m;

        for (std::size_t g = 0; g < G; ++g)
            acc[g] = _mm_add_ps (acc[g], _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 4 * g), _mm_loadu_ps (b + 4 * g)), c));
    }

    for (std::size_t g = 0; g < G; ++g)
        finish (i + 4 * static_cast<int> (g), acc[g]);
}
#endif

/** Runs the sums for outputs first to n - 1 in wide groups, then narrow ones, then one at a time. */
template <typename FinishVector, typename FinishScalar>
void forEachSum (const float* h, int span, const float* taps, int numTaps, int first, int n, FinishVector&& finishVector,
                 FinishScalar&& finishScalar) noexcept
{
    int i = first;

   #if KORVANE_OVERSAMPLER_SSE2
    for (; i + 16 <= n; i += 16)
        symmetricSums<4> (h, span, taps, numTaps, i, finishVector);

    for (; i + 4 <= n; i += 4)
        symmetricSums<1> (h, span, taps, numTaps, i, finishVector);
   #else
    juce::ignoreUnused (finishVector);
   #endif

    for (; i < n; ++i)
        finishScalar (i, symmetricSum (h, span, taps, numTaps, i));
}

/** Keeps the last `memory` samples of a history for the next block. */
void keepTail (std::vector<float>& history, int memory, int n) noexcept
{
    std::memmove (history.data(), history.data() + n, (size_t) memory * sizeof (float));
}
} // namespace

//==============================================================================
void HalfBandOversampler::Stage::up (const float* in, int channel, int n) noexcept
{
    auto& history = upHistory[(size_t) channel];
    auto* h = history.data();
    auto* out = output[(size_t) channel].data();
    const auto memory = upMemory();
    const auto* taps = upTaps.data();
    const auto numTaps = (int) upTaps.size();
    const auto centreTap = upCentre;

    // The framework's stage doubles each input sample before filtering, to keep unity gain.
    for (int i = 0; i < n; ++i)
        h[memory + i] = 2 * in[i];

    // Every odd output is the centre tap times one delayed input.
    const auto centreOffset = numTaps;

   #if KORVANE_OVERSAMPLER_SSE2
    const auto centre = _mm_set1_ps (centreTap);
    auto finishVector = [=] (int i, __m128 even) noexcept
    {
        const __m128 odd = _mm_mul_ps (_mm_loadu_ps (h + i + centreOffset), centre);
        _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (even, odd));
        _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (even, odd));
    };
   #else
    auto finishVector = [] (int, float) noexcept {};
   #endif

    forEachSum (h, memory, taps, numTaps, 0, n, finishVector, [=] (int i, float even) noexcept
    {
        out[2 * i] = even;
        out[2 * i + 1] = h[i + centreOffset] * centreTap;
    });

    keepTail (history, memory, n);
}

void HalfBandOversampler::Stage::down (float* out, int channel, int n, int first) noexcept
{
    auto& evenHistory = downEven[(size_t) channel];
    auto& oddHistory = downOdd[(size_t) channel];
    auto* e = evenHistory.data();
    auto* o = oddHistory.data();
    const auto* in = output[(size_t) channel].data();
    const auto memory = downMemory();
    const auto delay = oddDelay();
    const auto* taps = downTaps.data();
    const auto numTaps = (int) downTaps.size();
    const auto centreTap = downCentre;

    // Output i reads even samples i - memory to i and odd sample i - delay (delay <= memory), so
    // outputs from `first` on need this block's input only from first - memory on.
    {
        int i = std::max (0, first - memory);
       #if KORVANE_OVERSAMPLER_SSE2
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_loadu_ps (in + 2 * i);
            const __m128 b = _mm_loadu_ps (in + 2 * i + 4);
            _mm_storeu_ps (e + memory + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (o + delay + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }
       #endif
        for (; i < n; ++i)
        {
            e[memory + i] = in[2 * i];
            o[delay + i] = in[2 * i + 1];
        }
    }

    // The odd samples all meet the centre tap, `delay` samples late; that product is added last.
   #if KORVANE_OVERSAMPLER_SSE2
    const auto centre = _mm_set1_ps (centreTap);
    auto finishVector = [=] (int i, __m128 sum) noexcept
    {
        _mm_storeu_ps (out + i, _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (o + i), centre)));
    };
   #else
    auto finishVector = [] (int, float) noexcept {};
   #endif

    forEachSum (e, memory, taps, numTaps, first, n, finishVector, [=] (int i, float sum) noexcept
    {
        out[i] = sum + o[i] * centreTap;
    });

    keepTail (evenHistory, memory, n);
    keepTail (oddHistory, delay, n);
}

//==============================================================================
HalfBandOversampler::HalfBandOversampler (int exponent)
{
    stages.resize ((size_t) juce::jlimit (0, 3, exponent));

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        const auto filters = oversamplingStageFilters ((int) s + 1);
        takeTaps (filters.upWidth, filters.upAttenuationDb, stage.upTaps, stage.upCentre, stage.upOrder);
        takeTaps (filters.downWidth, filters.downAttenuationDb, stage.downTaps, stage.downCentre, stage.downOrder);
    }
}

void HalfBandOversampler::initProcessing (int maxSamplesPerBlock)
{
    maxBlock = std::max (1, maxSamplesPerBlock);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        const auto in = (size_t) maxBlock << s;

        for (size_t ch = 0; ch < (size_t) maxChannels; ++ch)
        {
            stage.upHistory[ch].assign ((size_t) stage.upMemory() + in, 0.0f);
            stage.downEven[ch].assign ((size_t) stage.downMemory() + in, 0.0f);
            stage.downOdd[ch].assign ((size_t) stage.oddDelay() + in, 0.0f);
            stage.output[ch].assign (2 * in, 0.0f);
        }
    }

    for (size_t ch = 0; ch < (size_t) maxChannels; ++ch)
    {
        passThrough[ch].assign (stages.empty() ? (size_t) maxBlock : 0, 0.0f);
        oversampled[ch] = stages.empty() ? passThrough[ch].data() : stages.back().output[ch].data();
    }

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        for (auto* buffers : { &stage.upHistory, &stage.downEven, &stage.downOdd, &stage.output })
            for (auto& b : *buffers)
                std::fill (b.begin(), b.end(), 0.0f);

    for (auto& b : passThrough)
        std::fill (b.begin(), b.end(), 0.0f);
}

float HalfBandOversampler::getLatencyInSamples() const noexcept
{
    auto latency = 0.0f;
    size_t order = 1;

    for (const auto& stage : stages)
    {
        order *= 2;
        const auto stageLatency = static_cast<float> ((size_t) stage.upOrder + (size_t) stage.downOrder) * 0.5f;
        latency += stageLatency / static_cast<float> (order);
    }

    return latency;
}

void HalfBandOversampler::processSamplesUp (const float* const* input, int numChannels, int n) noexcept
{
    jassert (n <= maxBlock && numChannels <= maxChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (stages.empty())
        {
            std::copy (input[ch], input[ch] + n, passThrough[(size_t) ch].data());
            continue;
        }

        const float* in = input[ch];
        auto length = n;

        for (auto& stage : stages)
        {
            stage.up (in, ch, length);
            in = stage.output[(size_t) ch].data();
            length *= 2;
        }
    }
}

void HalfBandOversampler::processSamplesDown (float* const* output, int numChannels, int n) noexcept
{
    jassert (n <= maxBlock && numChannels <= maxChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (stages.empty())
        {
            std::copy (passThrough[(size_t) ch].data(), passThrough[(size_t) ch].data() + n, output[ch]);
            continue;
        }

        for (auto s = stages.size(); s-- > 0;)
        {
            auto* out = s == 0 ? output[ch] : stages[s - 1].output[(size_t) ch].data();
            stages[s].down (out, ch, n << s, 0);
        }
    }
}

void HalfBandOversampler::advanceDown (int numChannels, int n) noexcept
{
    jassert (n <= maxBlock && numChannels <= maxChannels);

    if (stages.empty())
        return;

    // Working up from the host rate: the first stage computes no output, but its histories must
    // hold the last samples of its input; each stage therefore computes just enough of its last
    // outputs for the stage below it to hold the right histories and tails.
    std::array<int, 3> first {};
    int needed = 0;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        const auto outputs = n << s;
        first[s] = outputs - std::min (outputs, needed);
        needed = std::min (2 * outputs, 2 * (outputs - first[s] + stages[s].downMemory()));
    }

    for (int ch = 0; ch < numChannels; ++ch)
        for (auto s = stages.size(); s-- > 0;)
        {
            auto* out = s == 0 ? nullptr : stages[s - 1].output[(size_t) ch].data();
            stages[s].down (out, ch, n << s, first[s]);
        }
}
} // namespace KorvaneDSP
