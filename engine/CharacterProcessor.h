#pragma once

#include "engine/AlwaysInline.h"
#include "engine/CharacterMode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
 #define KORVANE_CURVES_SSE2 1
#endif


namespace KorvaneDSP
{
/** The four character curves of one channel of one band, with the little memory that three of
    them keep to follow the signal's level.

    Curve arithmetic is single precision; coefficients are kept in double and narrowed at each use,
    so results do not depend on the rate they were designed at being representable as a float.
*/
struct CharacterProcessor
{
    double sampleRate = 44100.0;
    float vintageTone = 0.0f;
    float vintageLoop[2] { 0.0f, 0.0f };
    float warmEnvelope = 0.0f;
    float punchFast = 0.0f;
    float punchSlow = 0.0f;
    float punchLowpass = 0.0f;
    bool vintageSlot = false;
    double warmCoeff = 0.0;
    double punchAttackCoeff = 0.0;
    double punchReleaseCoeff = 0.0;
    double punchSlowCoeff = 0.0;
    double punchLowpassCoeff = 0.0;

    // Derived from sampleRate by prepare(): Vintage's cubic feedback term and its smoothing
    // coefficient for inputs at or above full scale.
    float vintageCubic = -0.1f;
    float vintageFullLevelCoeff = vintageSmoothing (6000.0f, atRunTime (44100.0));

    // Derived by prepare() for vintageCoefficients(): the exponent per hertz of cut-off, and its
    // value and exp in the middle of the cut-offs.
    double vintageExpScale = -6.283185307179586 / 44100.0;
    double vintageExpCentre = 11000.0 * vintageExpScale;
    double vintageExpAtCentre = std::exp (vintageExpCentre);

    void prepare (double oversampledRate) noexcept;

    /** Clears the curves' memories; coefficients are kept. */
    void reset() noexcept;

    /** One sample through a curve; advances that curve's memory only. The result is within -1..1;
        a mode that is not a character passes the input through, clamped. */
    KORVANE_ALWAYS_INLINE float shape (float x, CharacterMode mode) noexcept
    {
        switch (mode)
        {
            case CharacterMode::Soft:    return soft (x);
            case CharacterMode::Warm:    return warm (x);
            case CharacterMode::Punchy:  return punchy (x);
            case CharacterMode::Vintage: return vintage (x);
            default:                     break;
        }

        return std::clamp (x, -1.0f, 1.0f);
    }

    static float soft (float x) noexcept
    {
        constexpr float knee = 0.6499999761581421f;
        constexpr float width = 0.3500000238418579f;

        const float ax = std::abs (x);

        if (ax <= knee)
            return x;

        const float y = signOf (x) * (knee + width * std::tanh ((ax - knee) / width));
        return std::clamp (y, -1.0f, 1.0f);
    }

    float warm (float x) noexcept { return warmLift (x, warmShape (x)); }

    /** Warm's memoryless part: a tanh with a touch of even harmonics. */
    static float warmShape (float x) noexcept
    {
        const float t = std::tanh (1.2999999523162842f * x);
        return (t * 0.25f * t + t) / 1.2999999523162842f;
    }

    /** Warm's lift of the shaped value y1 by the level it has been following. */
    float warmLift (float x, float y1) noexcept
    {
        const float a = std::min (std::abs (x), 1.0f);
        const float ay1 = std::abs (y1);

        warmEnvelope += static_cast<float> (warmCoeff) * (ay1 - warmEnvelope);

        const float room = std::max (0.0f, 1.0f - ay1);
        const float lift = std::min (room, a * 0.25f * warmEnvelope);
        return std::clamp (y1 + signOf (x) * lift, -1.0f, 1.0f);
    }

    float punchy (float x) noexcept
    {
        const float ax = std::abs (x);

        const float fastCoeff = static_cast<float> (ax > punchFast ? punchAttackCoeff : punchReleaseCoeff);
        punchFast += fastCoeff * (ax - punchFast);
        punchSlow += static_cast<float> (punchSlowCoeff) * (ax - punchSlow);

        const float tr = std::clamp (4.0f * (punchFast - punchSlow), 0.0f, 1.0f);
        const float x2 = x * x;

        // Each cubic is held at its turning-point value beyond it, so both stay continuous.
        const float y0 = ax >= 1.4142135381698608f ? signOf (x) * 0.9428090453147888f
                                                   : (1.0f + x2 / -6.0f) * x;
        float yA;

        if (x >= 0.0f)
            yA = ax >= 0.8563488721847534f ? 0.570899248123169f : (1.0f + x2 / -2.2f) * x;
        else
            yA = ax >= 0.730296790599823f ? -0.48686453700065613f : (1.0f + x2 / -1.6f) * x;

        const float ym = y0 + tr * (yA - y0);

        punchLowpass += static_cast<float> (punchLowpassCoeff) * (ym - punchLowpass);

        const float edge = 0.3499999940395355f * tr * (ym - punchLowpass);
        const float room = std::max (0.0f, 1.0f - std::abs (ym));
        return std::clamp (ym + std::clamp (edge, -room, room), -1.0f, 1.0f);
    }

    float vintage (float x) noexcept
    {
        CharacterProcessor* self[1] { this };
        const float* in[1] { &x };
        float y[1];
        float* out[1] { y };
        vintageRun<1> (self, in, out, 1);
        return y[0];
    }

    /** The longest run that shapeRun() and vintageRun() take at once. */
    static constexpr int maxRun = 64;

    /** A run of samples through a curve: the same results as shape() on each in turn. */
    void shapeRun (const float* x, float* y, int numSamples, CharacterMode mode) noexcept;

    /** Runs several channels' Vintage curves over a run of samples (at most maxRun). Each channel's
        arithmetic is exactly that of shape() sample by sample: the tanh and the smoothing coefficient
        depend on the input alone, so their library calls run back to back ahead of the one loop that
        carries memory from sample to sample, in which the channels go side by side. */
    template <std::size_t numChannels>
    static void vintageRun (CharacterProcessor* const* c, const float* const* x, float* const* y, int numSamples) noexcept
    {
        float a[numChannels][maxRun], u[numChannels][maxRun], k[numChannels][maxRun];

        for (std::size_t ch = 0; ch < numChannels; ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                a[ch][i] = std::min (std::abs (x[ch][i]), 1.0f);
                u[ch][i] = (std::tanh (1.350000023841858f * (x[ch][i] + 0.07000000029802322f)) - kVintageTanhBias) / kVintageTanhRange;
            }

            c[ch]->vintageCoefficients (a[ch], k[ch], numSamples);
        }

       #if KORVANE_CURVES_SSE2
        if constexpr (numChannels == 2)
        {
            vintageLoopPair (*c[0], *c[1], a, u, k, x, y, numSamples);
            return;
        }
       #endif

        for (int i = 0; i < numSamples; ++i)
        {
            float q[numChannels];

            for (std::size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& p = *c[ch];
                p.vintageTone += k[ch][i] * (u[ch][i] - p.vintageTone);
                const float v = 0.05f * u[ch][i] + p.vintageLoop[p.vintageSlot ? 0 : 1];
                q[ch] = std::clamp (v + v * v * v * p.vintageCubic, -1.0f, 1.0f);
            }

            for (std::size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& p = *c[ch];
                p.vintageLoop[p.vintageSlot ? 0 : 1] = std::sin (q[ch]);
            }

            for (std::size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& p = *c[ch];
                const float ui = u[ch][i];
                const float ai = a[ch][i];

                // A slow drift of both slots towards zero, stronger for quiet signals.
                const float d = (1.0f - std::abs (ui)) * 0.00013f;

                for (auto& slot : p.vintageLoop)
                {
                    const float s = slot > d ? slot - d : slot;
                    slot = s < -d ? s + d : s;
                }

                const float yv = ui + 0.3f * ai * (p.vintageTone - ui);
                p.vintageSlot = ! p.vintageSlot;

                const float room = std::max (0.0f, 1.0f - std::abs (yv));
                const float bloom = std::abs (ai * ((p.vintageLoop[0] + p.vintageLoop[1]) * 0.08f));
                y[ch][i] = std::clamp ((yv + signOf (x[ch][i]) * std::min (room, bloom)) * 0.5981845855712891f, -1.0f, 1.0f);
            }
        }
    }

    /** Vintage's smoothing coefficient for each level in a run (levels are |x| held at 1): the
        results of vintageSmoothing, bit for bit. */
    void vintageCoefficients (const float* level, float* k, int numSamples) const noexcept;

   #if KORVANE_CURVES_SSE2
    /** vintageRun's loop through sin for two channels, one per lane of SSE registers: the same
        IEEE operations per lane in the same order, with selects in place of branches. */
    static void vintageLoopPair (CharacterProcessor& left, CharacterProcessor& right, const float (*a)[maxRun],
                                 const float (*u)[maxRun], const float (*k)[maxRun], const float* const* x,
                                 float* const* y, int numSamples) noexcept;
   #endif

    /** One sample of each channel through the same curve; the same results as two shape() calls. */
    static KORVANE_ALWAYS_INLINE void shapePair (CharacterProcessor& left, CharacterProcessor& right, float xL, float xR,
                                                 CharacterMode mode, float& yL, float& yR) noexcept
    {
        if (mode == CharacterMode::Vintage)
        {
            CharacterProcessor* const c[2] { &left, &right };
            const float* const x[2] { &xL, &xR };
            float* const y[2] { &yL, &yR };
            vintageRun<2> (c, x, y, 1);
            return;
        }

        yL = left.shape (xL, mode);
        yR = right.shape (xR, mode);
    }

    /** Vintage's biased tanh, scaled so that 0 maps to 0 and 1 to 1 exactly; negative peaks come
        out larger than positive ones. */
    static float vintageBiasedTanh (float x) noexcept
    {
        return (std::tanh (1.350000023841858f * (x + 0.07000000029802322f)) - kVintageTanhBias) / kVintageTanhRange;
    }

    /** Vintage's one-pole smoothing coefficient for a cut-off in hertz. */
    static float vintageSmoothing (float cutoff, double rate) noexcept
    {
        return static_cast<float> (1.0 - std::exp (static_cast<double> (cutoff) * -6.283185307179586 / rate));
    }

    static float signOf (float x) noexcept { return x >= 0.0f ? 1.0f : -1.0f; }

private:
    // The compiler folds maths functions of constants with its own exact arithmetic, which can be
    // an ulp away from the library's result used per sample (u (0) would no longer be 0). Values
    // that must match the per-sample ones are therefore computed at run time.
    template <typename T>
    static T atRunTime (T x) noexcept
    {
        volatile T v = x;
        return v;
    }

    // tanh of the curve's ends at x = 0 and x = 1.
    static inline const float kVintageTanhBias = std::tanh (atRunTime (0.09450000524520874f));
    static inline const float kVintageTanhRange = std::tanh (atRunTime (1.4445000886917114f)) - kVintageTanhBias;
};
} // namespace KorvaneDSP
