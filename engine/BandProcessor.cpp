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

void BandProcessor::processRun (float* left, float* right, const float* driveIn, const float* mixIn, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (right != nullptr)
        run<true> (left, right, driveIn, mixIn, numSamples);
    else
        run<false> (left, nullptr, driveIn, mixIn, numSamples);

    drive = driveIn[numSamples - 1];
    mix = mixIn[numSamples - 1];
}

template <bool stereo>
void BandProcessor::run (float* left, float* right, const float* driveIn, const float* mixIn, int numSamples) noexcept
{
    // A fade from a blend of several curves is rare: it goes sample by sample.
    if (modeFade < 1.0f && (fadeFromBlend || currentMode == targetMode))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            drive = driveIn[i];
            mix = mixIn[i];
            float unused = 0.0f;
            process<stereo> (left[i], stereo ? right[i] : unused);
        }

        return;
    }

    float inL[maxRun], inR[maxRun], yL[maxRun], yR[maxRun];

    for (int i = 0; i < numSamples; ++i)
    {
        inL[i] = driveIn[i] * left[i];

        if (stereo)
            inR[i] = driveIn[i] * right[i];
    }

    // Each curve keeps its own memory, so the curve faded from and the one faded to may each take
    // the run in one go; the one faded from stops where the fade ends.
    float fade[maxRun];
    int fadeLength = 0;

    while (fadeLength < numSamples && modeFade < 1.0f)
    {
        fade[fadeLength++] = modeFade;
        modeFade = std::min (1.0f, modeFade + modeFadeStep);
    }

    if (fadeLength > 0)
    {
        float fromL[maxRun], fromR[maxRun];
        shapeRun<stereo> (inL, inR, currentMode, fromL, fromR, fadeLength);
        shapeRun<stereo> (inL, inR, targetMode, yL, yR, numSamples);

        for (int i = 0; i < fadeLength; ++i)
        {
            yL[i] = fromL[i] + fade[i] * (yL[i] - fromL[i]);

            if (stereo)
                yR[i] = fromR[i] + fade[i] * (yR[i] - fromR[i]);
        }

        if (modeFade >= 1.0f)
            currentMode = targetMode;
    }
    else
    {
        shapeRun<stereo> (inL, inR, currentMode, yL, yR, numSamples);
    }

    // One loop for both blockers: their two chains of dependent steps then overlap.
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        left[i] = xL + mixIn[i] * static_cast<float> (dcLeft.process (static_cast<double> (yL[i] - xL)));

        if (stereo)
        {
            const float xR = right[i];
            right[i] = xR + mixIn[i] * static_cast<float> (dcRight.process (static_cast<double> (yR[i] - xR)));
        }
    }
}

template <bool stereo>
void BandProcessor::shapeRun (const float* inL, const float* inR, CharacterMode mode, float* yL, float* yR, int numSamples) noexcept
{
    if (stereo && mode == CharacterMode::Vintage)
    {
        CharacterProcessor* const c[2] { &leftCurve, &rightCurve };
        const float* const x[2] { inL, inR };
        float* const y[2] { yL, yR };
        CharacterProcessor::vintageRun<2> (c, x, y, numSamples);
        return;
    }

    leftCurve.shapeRun (inL, yL, numSamples, mode);

    if (stereo)
        rightCurve.shapeRun (inR, yR, numSamples, mode);
}
} // namespace KorvaneDSP
