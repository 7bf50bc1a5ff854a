#include "engine/CharacterProcessor.h"

#include <utility>

#if KORVANE_CURVES_SSE2
 #include <emmintrin.h>
#endif

namespace KorvaneDSP
{
void CharacterProcessor::prepare (double oversampledRate) noexcept
{
    constexpr double twoPi = 6.283185307179586;

    sampleRate = oversampledRate;
    warmCoeff = 1.0 - std::exp (-twoPi * 220.0 / oversampledRate);
    punchAttackCoeff = 1.0 - std::exp (-1.0 / (0.0003 * oversampledRate));
    punchReleaseCoeff = 1.0 - std::exp (-1.0 / (0.008 * oversampledRate));
    punchSlowCoeff = 1.0 - std::exp (-1.0 / (0.08 * oversampledRate));
    punchLowpassCoeff = 1.0 - std::exp (-twoPi * 3000.0 / oversampledRate);
    vintageCubic = -0.1f / static_cast<float> (oversampledRate / 44100.0);
    vintageFullLevelCoeff = vintageSmoothing (16000.0f - 10000.0f * 1.0f, oversampledRate);
}

void CharacterProcessor::reset() noexcept
{
    vintageTone = 0.0f;
    vintageLoop[0] = vintageLoop[1] = 0.0f;
    warmEnvelope = 0.0f;
    punchFast = punchSlow = punchLowpass = 0.0f;
    vintageSlot = false;
}

void CharacterProcessor::shapeRun (const float* x, float* y, int numSamples, CharacterMode mode) noexcept
{
    // One loop per curve, so the curve is chosen once per run rather than once per sample.
    switch (mode)
    {
        case CharacterMode::Soft:
            for (int i = 0; i < numSamples; ++i)
                y[i] = soft (x[i]);
            return;

        case CharacterMode::Warm:
            for (int i = 0; i < numSamples; ++i)
                y[i] = warm (x[i]);
            return;

        case CharacterMode::Punchy:
            for (int i = 0; i < numSamples; ++i)
                y[i] = punchy (x[i]);
            return;

        case CharacterMode::Vintage:
        {
            CharacterProcessor* const self[1] { this };
            vintageRun<1> (self, &x, &y, numSamples);
            return;
        }

        default:
            break;
    }

    for (int i = 0; i < numSamples; ++i)
        y[i] = shape (x[i], mode);
}

#if KORVANE_CURVES_SSE2
namespace
{
__m128 pairOf (const float* left, const float* right) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right));
}

__m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

// std::clamp (v, -1, 1) is min (max (v, -1), 1) with std::max (v, lo) = v < lo ? lo : v and
// std::min (m, hi) = hi < m ? hi : m; maxps (a, b) = a > b ? a : b and minps (a, b) = a < b ? a : b
// give the same with the operands in this order, a NaN included.
__m128 clampUnit (__m128 v) noexcept
{
    return _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), v));
}

__m128 absOf (__m128 v) noexcept
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
}
} // namespace

void CharacterProcessor::vintageLoopPair (CharacterProcessor& left, CharacterProcessor& right, const float (*a)[maxRun],
                                          const float (*u)[maxRun], const float (*k)[maxRun], const float* const* x,
                                          float* const* y, int numSamples) noexcept
{
    // The slot written this sample and the other one, per lane; the two swap every sample.
    const auto slotValue = [] (const CharacterProcessor& p, bool written) { return p.vintageLoop[p.vintageSlot == written ? 0 : 1]; };
    __m128 written = _mm_setr_ps (slotValue (left, true), slotValue (right, true), 0.0f, 0.0f);
    __m128 other = _mm_setr_ps (slotValue (left, false), slotValue (right, false), 0.0f, 0.0f);
    __m128 tone = _mm_setr_ps (left.vintageTone, right.vintageTone, 0.0f, 0.0f);
    const __m128 cubic = _mm_setr_ps (left.vintageCubic, right.vintageCubic, 0.0f, 0.0f);
    const __m128 zero = _mm_setzero_ps();

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 ui = pairOf (&u[0][i], &u[1][i]);
        const __m128 ai = pairOf (&a[0][i], &a[1][i]);

        tone = _mm_add_ps (tone, _mm_mul_ps (pairOf (&k[0][i], &k[1][i]), _mm_sub_ps (ui, tone)));

        const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.05f), ui), written);
        const __m128 q = clampUnit (_mm_add_ps (v, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (v, v), v), cubic)));

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, q);
        written = _mm_setr_ps (std::sin (lanes[0]), std::sin (lanes[1]), 0.0f, 0.0f);

        // A slow drift of both slots towards zero, stronger for quiet signals.
        const __m128 d = _mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), absOf (ui)), _mm_set1_ps (0.00013f));
        const __m128 minusD = _mm_xor_ps (d, _mm_set1_ps (-0.0f));

        for (auto* slot : { &written, &other })
        {
            const __m128 s = select (_mm_cmpgt_ps (*slot, d), _mm_sub_ps (*slot, d), *slot);
            *slot = select (_mm_cmplt_ps (s, minusD), _mm_add_ps (s, d), s);
        }

        const __m128 yv = _mm_add_ps (ui, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.3f), ai), _mm_sub_ps (tone, ui)));
        std::swap (written, other);

        const __m128 room = _mm_max_ps (_mm_sub_ps (_mm_set1_ps (1.0f), absOf (yv)), zero);
        const __m128 bloom = absOf (_mm_mul_ps (ai, _mm_mul_ps (_mm_add_ps (written, other), _mm_set1_ps (0.08f))));
        const __m128 sign = select (_mm_cmpge_ps (pairOf (x[0] + i, x[1] + i), zero), _mm_set1_ps (1.0f), _mm_set1_ps (-1.0f));
        const __m128 out = clampUnit (_mm_mul_ps (_mm_add_ps (yv, _mm_mul_ps (sign, _mm_min_ps (bloom, room))),
                                                  _mm_set1_ps (0.5981845855712891f)));
        _mm_store_ss (y[0] + i, out);
        _mm_store_ss (y[1] + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    alignas (16) float lanes[3][4];
    _mm_store_ps (lanes[0], written);
    _mm_store_ps (lanes[1], other);
    _mm_store_ps (lanes[2], tone);

    CharacterProcessor* const channels[2] { &left, &right };

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& p = *channels[ch];
        p.vintageSlot = p.vintageSlot != ((numSamples & 1) != 0);
        p.vintageLoop[p.vintageSlot ? 0 : 1] = lanes[0][ch];
        p.vintageLoop[p.vintageSlot ? 1 : 0] = lanes[1][ch];
        p.vintageTone = lanes[2][ch];
    }
}
#endif
} // namespace KorvaneDSP
