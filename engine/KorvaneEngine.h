#pragma once

#include "engine/BandProcessor.h"
#include "engine/CrossoverSplitter.h"
#include "engine/LinearRamp.h"
#include "engine/ParameterIds.h"

#include <cmath>

namespace KorvaneDSP
{
/** Raw parameter values that drive the engine, as the processor reads them once per block. */
struct EngineParameters
{
    static constexpr int numBands = ParameterIds::numBands;

    float modeRaw[numBands] { 0.0f, 0.0f, 0.0f };
    float driveDb[numBands] { ParameterDefaults::driveDb, ParameterDefaults::driveDb, ParameterDefaults::driveDb };
    float mixPct[numBands] { ParameterDefaults::mixPct, ParameterDefaults::mixPct, ParameterDefaults::mixPct };
    float soloRaw[numBands] { 0.0f, 0.0f, 0.0f };
    float outputTrimDb = ParameterDefaults::outputTrimDb;
    float lowMidHz = ParameterDefaults::crossoverLowMidHz;
    float midHighHz = ParameterDefaults::crossoverMidHighHz;
    float autoGainRaw = 0.0f;
};

/** The oversampled saturation engine: crossover split, per-band character curves with drive and
    mix, solo gates, Auto Gain, Output Trim and a soft safety clip, one sample at a time.
*/
struct KorvaneEngine
{
    static constexpr int numBands = EngineParameters::numBands;

    // Soft safety clip: transparent up to -1 dB, then a tanh knee that never reaches full scale.
    static constexpr float safetyThreshold = 0.8912509679794312f;
    static constexpr float safetyWidth = 0.10874903202056885f;

    CrossoverSplitter splitterLeft, splitterRight;
    BandProcessor bands[numBands];
    LinearRamp driveRamps[numBands];
    LinearRamp mixRamps[numBands];
    LinearRamp audibleRamps[numBands] { { 1.0f, 1.0f, 0.0f, 0, 1 }, { 1.0f, 1.0f, 0.0f, 0, 1 }, { 1.0f, 1.0f, 0.0f, 0, 1 } };
    LinearRamp trimRamp;
    float autoGainCoeff = 0.0f;
    float referencePower = 0.0f;
    float wetPower = 0.0f;
    float measuredGain = 1.0f;
    float appliedGain = 1.0f;
    float minReferencePower = 0.0f;
    float maxGain = 1.0f;
    float minGain = 1.0f;
    bool autoGainOn = false;
    LinearRamp appliedGainRamp;
    float lowMidHz = 250.0f;
    float midHighHz = 3000.0f;
    int clipCountLeft = 0;
    int clipCountRight = 0;
    /** Runs both splitters of a stereo signal; holds their section states while stereo runs. */
    StereoCrossover stereoCrossover;

    /** Rate-dependent values for the oversampled rate, then reset(). Expects the parameter targets
        to have been set, so that processing starts on them without glides. */
    void prepare (double oversampledRate) noexcept;

    /** Every memory at rest: ramps on their targets, bands on their target curves, Auto Gain at unity. */
    void reset() noexcept;

    /** Turns raw parameter values into ramp targets, band modes and crossover frequencies.
        A value that is not finite counts as that parameter's default. */
    void setParameterTargets (const EngineParameters&) noexcept;

    /** One oversampled sample, in place. `right` is null for mono; the clean band sums go to
        cleanLeft / cleanRight where those are not null (cleanRight gets 0 in mono). */
    void processSample (float& left, float* right, float* cleanLeft, float* cleanRight) noexcept;

    /** A block of oversampled samples in place: the same results as processSample on each in turn.
        `right` is null for mono; the clean sums go to cleanLeft / cleanRight where those are not null. */
    void processBlock (float* left, float* right, float* cleanLeft, float* cleanRight, int numSamples) noexcept;

    /** The last stage of every output sample: counts it as a clip when it is beyond full scale,
        then soft-clips it. */
    static float safetyStage (float out, int& clipCount) noexcept
    {
        if (std::abs (out) > 1.0f)
            ++clipCount;

        return safetyClip (out);
    }

    /** The soft clip applied to every output sample. */
    static float safetyClip (float x) noexcept
    {
        const float ax = std::abs (x);

        if (ax <= safetyThreshold)
            return x;

        const float y = safetyThreshold + safetyWidth * std::tanh ((ax - safetyThreshold) / safetyWidth);
        return x >= 0.0f ? y : -y;
    }
};
} // namespace KorvaneDSP
