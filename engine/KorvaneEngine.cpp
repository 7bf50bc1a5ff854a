#include "engine/KorvaneEngine.h"

#include <algorithm>
#include <cmath>

namespace KorvaneDSP
{
namespace
{
float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

template <bool stereo>
void runSample (KorvaneEngine& e, float& left, float* right, float* cleanLeft, float* cleanRight) noexcept
{
    float bandL[3], bandR[3] { 0.0f, 0.0f, 0.0f };

    if (stereo)
    {
        e.stereoCrossover.process (e.splitterLeft, e.splitterRight, left, *right, bandL, bandR);
    }
    else
    {
        e.stereoCrossover.release (e.splitterLeft, e.splitterRight);
        e.splitterLeft.processSample (left, bandL);
    }

    const float cleanL = (bandL[0] + bandL[1]) + bandL[2];
    const float cleanR = stereo ? (bandR[0] + bandR[1]) + bandR[2] : 0.0f;

    if (cleanLeft != nullptr)
        *cleanLeft = cleanL;

    if (cleanRight != nullptr)
        *cleanRight = cleanR;

    float audible[KorvaneEngine::numBands];

    for (int b = 0; b < KorvaneEngine::numBands; ++b)
        audible[b] = e.audibleRamps[b].next();

    const float refL = ((audible[0] * bandL[0]) + audible[1] * bandL[1]) + audible[2] * bandL[2];
    const float refR = stereo ? ((audible[0] * bandR[0]) + audible[1] * bandR[1]) + audible[2] * bandR[2] : 0.0f;

    for (int b = 0; b < KorvaneEngine::numBands; ++b)
    {
        auto& band = e.bands[b];
        band.drive = e.driveRamps[b].next();
        band.mix = std::clamp (e.mixRamps[b].next(), 0.0f, 1.0f);

        if (stereo)
            band.processSample (bandL[b], bandR[b]);
        else
            band.processSample (bandL[b]);

        if (! exactlyEqual (audible[b], 1.0f))
        {
            bandL[b] *= audible[b];

            if (stereo)
                bandR[b] *= audible[b];
        }
    }

    const float wetL = (bandL[0] + bandL[1]) + bandL[2];
    const float wetR = stereo ? (bandR[0] + bandR[1]) + bandR[2] : 0.0f;

    // Auto Gain: compare the smoothed power of the saturated signal with that of the clean one.
    const float pRef = refL * refL + refR * refR;
    const float pWet = wetL * wetL + wetR * wetR;
    e.referencePower += e.autoGainCoeff * (pRef - e.referencePower);
    e.wetPower += e.autoGainCoeff * (pWet - e.wetPower);

    if (e.referencePower > e.minReferencePower && e.wetPower > 1e-20f)
    {
        float gc = std::sqrt (e.referencePower / e.wetPower);

        if (std::isfinite (gc))
        {
            gc = std::clamp (gc, e.minGain, e.maxGain);
            e.measuredGain = gc;

            if (e.autoGainOn && ! exactlyEqual (gc, e.appliedGainRamp.target))
                e.appliedGainRamp.setTarget (gc);
        }
    }

    e.appliedGain = e.appliedGainRamp.next();
    const float trim = e.trimRamp.next();

    left = KorvaneEngine::safetyStage (wetL * e.appliedGain * trim, e.clipCountLeft);

    if (stereo)
        *right = KorvaneEngine::safetyStage (wetR * e.appliedGain * trim, e.clipCountRight);
}
} // namespace

void KorvaneEngine::prepare (double oversampledRate) noexcept
{
    const int rampLength = std::max (1, static_cast<int> (std::floor (0.02 * oversampledRate)));

    for (int b = 0; b < numBands; ++b)
    {
        driveRamps[b].setLength (rampLength);
        mixRamps[b].setLength (rampLength);
        audibleRamps[b].setLength (rampLength);
        bands[b].prepare (oversampledRate);
    }

    trimRamp.setLength (rampLength);
    appliedGainRamp.setLength (std::max (1, static_cast<int> (std::floor (0.25 * oversampledRate))));

    // A 400 ms time constant for the level estimator.
    autoGainCoeff = 1.0f - static_cast<float> (std::exp (-1.0 / (0.4 * oversampledRate)));
    minReferencePower = 1e-6f;
    maxGain = 15.848933219909668f;
    minGain = 0.06309572607278824f;

    splitterLeft.prepare (oversampledRate, lowMidHz, midHighHz);
    splitterRight.prepare (oversampledRate, lowMidHz, midHighHz);

    reset();
}

void KorvaneEngine::reset() noexcept
{
    splitterLeft.reset();
    splitterRight.reset();
    stereoCrossover.discard();

    for (int b = 0; b < numBands; ++b)
    {
        bands[b].reset();
        driveRamps[b].settle();
        mixRamps[b].settle();
        audibleRamps[b].settle();
    }

    trimRamp.settle();

    referencePower = wetPower = 0.0f;
    measuredGain = appliedGain = 1.0f;
    appliedGainRamp.current = appliedGainRamp.target = 1.0f;
    appliedGainRamp.remaining = 0;

    clipCountLeft = clipCountRight = 0;
}

void KorvaneEngine::setParameterTargets (const EngineParameters& p) noexcept
{
    // Switches count as on from half way; a NaN compares false and so stays at its default, off.
    bool anySolo = false;

    for (float solo : p.soloRaw)
        anySolo = anySolo || solo >= 0.5f;

    for (int b = 0; b < numBands; ++b)
    {
        bands[b].setMode (characterModeFromRaw (p.modeRaw[b]));
        driveRamps[b].setTarget (decibelsToGain (finiteOr (p.driveDb[b], 0.0f)));
        mixRamps[b].setTarget (finiteOr (p.mixPct[b], 100.0f) / 100.0f);
        audibleRamps[b].setTarget (! anySolo || p.soloRaw[b] >= 0.5f ? 1.0f : 0.0f);
    }

    trimRamp.setTarget (decibelsToGain (finiteOr (p.outputTrimDb, 0.0f)));

    lowMidHz = finiteOr (p.lowMidHz, 250.0f);
    midHighHz = finiteOr (p.midHighHz, 3000.0f);
    splitterLeft.setFrequencies (lowMidHz, midHighHz);
    splitterRight.setFrequencies (lowMidHz, midHighHz);

    autoGainOn = p.autoGainRaw >= 0.5f;
    appliedGainRamp.setTarget (autoGainOn ? measuredGain : 1.0f);
}

void KorvaneEngine::processSample (float& left, float* right, float* cleanLeft, float* cleanRight) noexcept
{
    if (right != nullptr)
        runSample<true> (*this, left, right, cleanLeft, cleanRight);
    else
        runSample<false> (*this, left, nullptr, cleanLeft, cleanRight);
}
} // namespace KorvaneDSP
