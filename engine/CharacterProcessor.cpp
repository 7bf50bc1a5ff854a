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
} // namespace KorvaneDSP
