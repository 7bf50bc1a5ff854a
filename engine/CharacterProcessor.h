#pragma once

#include "engine/CharacterMode.h"

#include <algorithm>
#include <cmath>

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

    // Vintage's rate-dependent cubic term, derived from sampleRate by prepare(); -0.1 at 44.1 kHz.
    float vintageCubic = -0.1f;

    void prepare (double oversampledRate) noexcept;

    /** Clears the curves' memories; coefficients are kept. */
    void reset() noexcept;

    /** One sample through a curve; advances that curve's memory only. The result is within -1..1;
        a mode that is not a character passes the input through, clamped. */
    float shape (float x, CharacterMode mode) noexcept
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

    float warm (float x) noexcept
    {
        const float a = std::min (std::abs (x), 1.0f);
        const float t = std::tanh (1.2999999523162842f * x);
        const float y1 = (t * 0.25f * t + t) / 1.2999999523162842f;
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
        const float a = std::min (std::abs (x), 1.0f);

        const float u = vintageBiasedTanh (x);

        const float cutoff = 16000.0f - 10000.0f * a;
        const float k = static_cast<float> (1.0 - std::exp (static_cast<double> (cutoff) * -6.283185307179586 / sampleRate));
        vintageTone += k * (u - vintageTone);

        const int j = vintageSlot ? 0 : 1;
        const float v = 0.05f * u + vintageLoop[j];
        const float q = std::clamp (v + v * v * v * vintageCubic, -1.0f, 1.0f);
        vintageLoop[j] = std::sin (q);

        // A slow drift of both slots towards zero, stronger for quiet signals.
        const float d = (1.0f - std::abs (u)) * 0.00013f;

        for (auto& slot : vintageLoop)
        {
            float s = slot;

            if (s > d)
                s -= d;

            if (s < -d)
                s += d;

            slot = s;
        }

        const float yv = u + 0.3f * a * (vintageTone - u);
        vintageSlot = (j != 0);

        const float room = std::max (0.0f, 1.0f - std::abs (yv));
        const float bloom = std::abs (a * ((vintageLoop[0] + vintageLoop[1]) * 0.08f));
        return std::clamp ((yv + signOf (x) * std::min (room, bloom)) * 0.5981845855712891f, -1.0f, 1.0f);
    }

    /** Vintage's biased tanh, scaled so that 0 maps to 0 and 1 to 1 exactly; negative peaks come
        out larger than positive ones. */
    static float vintageBiasedTanh (float x) noexcept
    {
        return (std::tanh (1.350000023841858f * (x + 0.07000000029802322f)) - kVintageTanhBias) / kVintageTanhRange;
    }

    static float signOf (float x) noexcept { return x >= 0.0f ? 1.0f : -1.0f; }

private:
    // The compiler would fold tanh of a constant with its own exact arithmetic, one ulp away from
    // the library tanh used per sample, and u (0) would no longer be 0: call the library at run time.
    static float libraryTanh (float x) noexcept
    {
        volatile float v = x;
        return std::tanh (static_cast<float> (v));
    }

    // tanh of the curve's ends at x = 0 and x = 1.
    static inline const float kVintageTanhBias = libraryTanh (0.09450000524520874f);
    static inline const float kVintageTanhRange = libraryTanh (1.4445000886917114f) - libraryTanh (0.09450000524520874f);
};
} // namespace KorvaneDSP
