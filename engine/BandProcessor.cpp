#include "engine/BandProcessor.h"

#include <cmath>
#include <utility>

namespace KorvaneDSP
{
void BandProcessor::prepare (double oversampledRate) noexcept
{
    leftCurve.prepare (oversampledRate);
    rightCurve.prepare (oversampledRate);

    // A 2 Hz pole: low enough to keep the bass, fast enough to clear asymmetric curves' offset.
    dcLeft.pole = dcRight.pole = std::exp (-12.566370614359172 / oversampledRate);
    modeFadeStep = 1.0f / std::max (1.0f, static_cast<float> (0.015 * oversampledRate));
}

void BandProcessor::reset() noexcept
{
    leftCurve.reset();
    rightCurve.reset();
    dcLeft.lastIn = dcLeft.lastOut = 0.0;
    dcRight.lastIn = dcRight.lastOut = 0.0;
    currentMode = targetMode;
    modeFade = 1.0f;
    fadeFromBlend = false;
}

void BandProcessor::setMode (CharacterMode mode) noexcept
{
    // The fade weights are indexed by mode, so only real characters may get in.
    if (static_cast<unsigned> (mode) >= static_cast<unsigned> (numCharacterModes))
        mode = CharacterMode::Soft;

    if (mode == targetMode)
        return;

    const float f = modeFade;

    if (f >= 1.0f)
    {
        targetMode = mode;
        modeFade = 0.0f;
        fadeFromBlend = false;
        return;
    }

    if (! fadeFromBlend && mode == currentMode)
    {
        std::swap (currentMode, targetMode);
        modeFade = 1.0f - f;

        if (modeFade >= 1.0f)
            currentMode = targetMode;

        return;
    }

    // The blend reached so far becomes the starting point of a fresh fade.
    float weights[numCharacterModes] {};

    for (int m = 0; m < numCharacterModes; ++m)
    {
        const float from = fadeFromBlend ? fadeFromWeights[m] : (m == static_cast<int> (currentMode) ? 1.0f : 0.0f);
        weights[m] = from * (1.0f - f);
    }

    weights[static_cast<int> (targetMode)] += f;

    for (int m = 0; m < numCharacterModes; ++m)
        fadeFromWeights[m] = weights[m];

    fadeFromBlend = true;
    targetMode = mode;
    modeFade = 0.0f;
}
} // namespace KorvaneDSP
