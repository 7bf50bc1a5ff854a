#include "engine/CharacterProcessor.h"

#include <iterator>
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
    vintageExpScale = -6.283185307179586 / oversampledRate;
    vintageExpCentre = 11000.0 * vintageExpScale;
    vintageExpAtCentre = std::exp (vintageExpCentre);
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
            // The tanh calls first, back to back; then the loop that follows the level.
            for (int i = 0; i < numSamples; ++i)
                y[i] = warmShape (x[i]);

            for (int i = 0; i < numSamples; ++i)
                y[i] = warmLift (x[i], y[i]);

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

// vintageSmoothing rounds 1 - exp (z) to a float. A polynomial of exp about the middle of the
// rate's z range gets within 1e-13 of the library's exp (itself within an ulp of the true value),
// far inside a float's resolution: wherever every double within 2^-40 of 1 - polynomial rounds to
// the same float, that float is vintageSmoothing's result. Only where that is not certain (a few
// levels in ten thousand), or z is out of the polynomial's reach, is the library called.
namespace
{
#if KORVANE_CURVES_SSE2
constexpr double expReach = 0.2;
constexpr double roundingMargin = 0x1p-40;

// 1/j! for j = 0 to 9: with |z - centre| <= 0.2 the series' remainder is below 3e-14.
constexpr double taylor[] { 1.0, 1.0, 0.5, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0 };

__m128 pairOf (const float* left, const float* right) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right));
}

__m128d termPair (int j, __m128d r) noexcept
{
    return _mm_add_pd (_mm_set1_pd (taylor[j]), _mm_mul_pd (_mm_set1_pd (taylor[j + 1]), r));
}
#endif

float smoothingFromLevel (float level, double rate) noexcept
{
    return CharacterProcessor::vintageSmoothing (16000.0f - 10000.0f * level, rate);
}
} // namespace

void CharacterProcessor::vintageCoefficients (const float* level, float* k, int numSamples) const noexcept
{
    // Hotter signals are darker. Driven hard, |x| is mostly at or above 1, where the cut-off sits
    // at 6 kHz and the coefficient is the one prepare() has worked out already.
    int i = 0;

   #if KORVANE_CURVES_SSE2
    for (; i + 1 < numSamples; i += 2)
    {
        const __m128 a = pairOf (level + i, level + i + 1);
        const __m128 cutoff = _mm_sub_ps (_mm_set1_ps (16000.0f), _mm_mul_ps (_mm_set1_ps (10000.0f), a));
        const __m128d r = _mm_sub_pd (_mm_mul_pd (_mm_cvtps_pd (cutoff), _mm_set1_pd (vintageExpScale)), _mm_set1_pd (vintageExpCentre));

        // Estrin's scheme: short chains of dependent steps.
        const __m128d r2 = _mm_mul_pd (r, r);
        const __m128d r4 = _mm_mul_pd (r2, r2);
        const __m128d low4 = _mm_add_pd (termPair (0, r), _mm_mul_pd (r2, termPair (2, r)));
        const __m128d high4 = _mm_add_pd (termPair (4, r), _mm_mul_pd (r2, termPair (6, r)));
        const __m128d poly = _mm_add_pd (_mm_add_pd (low4, _mm_mul_pd (r4, high4)), _mm_mul_pd (_mm_mul_pd (r4, r4), termPair (8, r)));

        const __m128d d = _mm_sub_pd (_mm_set1_pd (1.0), _mm_mul_pd (_mm_set1_pd (vintageExpAtCentre), poly));
        const __m128 low = _mm_cvtpd_ps (_mm_sub_pd (d, _mm_set1_pd (roundingMargin)));
        const __m128 high = _mm_cvtpd_ps (_mm_add_pd (d, _mm_set1_pd (roundingMargin)));

        // Lanes the polynomial settles, within its reach (a NaN fails both tests).
        const __m128d absR = _mm_andnot_pd (_mm_set1_pd (-0.0), r);
        const int certain = _mm_movemask_ps (_mm_cmpeq_ps (low, high)) & _mm_movemask_pd (_mm_cmple_pd (absR, _mm_set1_pd (expReach)));
        const __m128 full = _mm_cmpge_ps (a, _mm_set1_ps (1.0f));
        const __m128 result = _mm_or_ps (_mm_and_ps (full, _mm_set1_ps (vintageFullLevelCoeff)), _mm_andnot_ps (full, low));

        _mm_store_ss (k + i, result);
        _mm_store_ss (k + i + 1, _mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));

        if (const int unsettled = ~(certain | _mm_movemask_ps (full)) & 3; unsettled != 0)
            for (int lane = 0; lane < 2; ++lane)
                if ((unsettled >> lane) & 1)
                    k[i + lane] = smoothingFromLevel (level[i + lane], sampleRate);
    }
   #endif

    for (; i < numSamples; ++i)
        k[i] = level[i] >= 1.0f ? vintageFullLevelCoeff : smoothingFromLevel (level[i], sampleRate);
}

#if KORVANE_CURVES_SSE2
namespace
{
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
