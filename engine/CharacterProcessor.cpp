#include "engine/CharacterProcessor.h"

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
} // namespace KorvaneDSP
