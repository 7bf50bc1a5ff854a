/*
 * Runs each oversampled sample through the crossover, then each band's BandProcessor with its
 * drive and mix, the Solo gates, and finally Auto Gain, Output Trim and the safety clip. runSample
 * does this for one sample. runStaged does the same stages over a run, keeping split bands, gates
 * and references in stack arrays so that each band processes its whole run in one call.
 * processBlock cuts a block into such runs. prepare sets the rate-dependent lengths and
 * coefficients, then calls reset. setParameterTargets only moves ramp targets, modes and crossover
 * frequencies, and the ramps glide from there sample by sample.
 */
#include "engine/KorvaneEngine.h"

#include <algorithm>
#include <cmath>

namespace KorvaneDSP
{
namespace
{
float decibelsToGain (float db) noexcept
{
    // Example: 6 dB gives 10^0.3, about 1.995; -20 dB gives 0.1.
    return std::pow (10.0f, db / 20.0f);
}

/** Auto Gain, Output Trim and the safety stage of one sample, from the clean reference (the clean
    bands through the Solo gates) and the saturated sum. */
template <bool stereo>
KORVANE_ALWAYS_INLINE void finishSample (KorvaneEngine& e, float refL, float refR, float wetL, float wetR, float& left, float* right) noexcept
{
    // Auto Gain: compare the smoothed power of the saturated signal with that of the clean one.
    const float pRef = refL * refL + refR * refR;
    const float pWet = wetL * wetL + wetR * wetR;
    // One-pole smoothing: each power moves autoGainCoeff of the way to this sample's power. At 192
    // kHz the 400 ms constant gives a coefficient of about 1.3e-5.
    e.referencePower += e.autoGainCoeff * (pRef - e.referencePower);
    e.wetPower += e.autoGainCoeff * (pWet - e.wetPower);

    // Below the reference floor or with a silent wet signal, the measurement is left as it was, so
    // silence or a muted band does not drive the gain to a clamp.
    if (e.referencePower > e.minReferencePower && e.wetPower > 1e-20f)
    {
        // The gain that matches the two RMS levels. Example: reference power 0.25 and wet power 1
        // give 0.5.
        float gc = std::sqrt (e.referencePower / e.wetPower);

        // A NaN or infinite ratio keeps the previous measured gain and target.
        if (std::isfinite (gc))
        {
            gc = std::clamp (gc, e.minGain, e.maxGain);
            e.measuredGain = gc;

            // measuredGain is tracked even with Auto Gain off, so switching it on starts the glide
            // from a current value. A changed target restarts the glide from where the ramp
            // stands.
            if (e.autoGainOn && ! exactlyEqual (gc, e.appliedGainRamp.target))
                e.appliedGainRamp.setTarget (gc);
        }
    }

    // The ramp advances every sample whatever the switch, so turning Auto Gain off glides back to
    // unity instead of jumping.
    e.appliedGain = e.appliedGainRamp.next();
    const float trim = e.trimRamp.next();

    // safetyStage counts samples beyond full scale before soft-clipping them.
    left = KorvaneEngine::safetyStage (wetL * e.appliedGain * trim, e.clipCountLeft);

    if (stereo)
        *right = KorvaneEngine::safetyStage (wetR * e.appliedGain * trim, e.clipCountRight);
}

/** The split of one sample into the bands, with the clean sums and the Solo gates' next values. */
template <bool stereo>
KORVANE_ALWAYS_INLINE void splitSample (KorvaneEngine& e, float left, float right, float* bandL, float* bandR, float* audible,
                                        float* cleanLeft, float* cleanRight) noexcept
{
    // In mono only the left splitter runs, and the right bands stay untouched.
    if (stereo)
        e.stereoCrossover.process (e.splitterLeft, e.splitterRight, left, right, bandL, bandR);
    else
        e.splitterLeft.processSample (left, bandL);

    // The grouping fixes the float addition order to match the wet sum.
    if (cleanLeft != nullptr)
        *cleanLeft = (bandL[0] + bandL[1]) + bandL[2];

    if (cleanRight != nullptr)
        *cleanRight = stereo ? (bandR[0] + bandR[1]) + bandR[2] : 0.0f;

    // The gates advance once per sample, after the split, in both runSample and runStaged.
    for (int b = 0; b < KorvaneEngine::numBands; ++b)
        audible[b] = e.audibleRamps[b].next();
}

/** The clean bands through the Solo gates: Auto Gain's reference. */
float gatedSum (const float* band, const float* audible) noexcept
{
    // Scaling the clean bands by the gates makes a soloed band's saturated output compare against
    // its own clean level, not the whole signal.
    return ((audible[0] * band[0]) + audible[1] * band[1]) + audible[2] * band[2];
}

template <bool stereo>
void runSample (KorvaneEngine& e, float& left, float* right, float* cleanLeft, float* cleanRight) noexcept
{
    float bandL[3], bandR[3] { 0.0f, 0.0f, 0.0f };
    float audible[KorvaneEngine::numBands];

    // Mono runs splitterLeft alone, so the states the stereo crossover holds while stereo runs are
    // released first.
    if (! stereo)
        e.stereoCrossover.release (e.splitterLeft, e.splitterRight);

    splitSample<stereo> (e, left, stereo ? *right : 0.0f, bandL, bandR, audible, cleanLeft, cleanRight);

    const float refL = gatedSum (bandL, audible);
    const float refR = stereo ? gatedSum (bandR, audible) : 0.0f;

    for (int b = 0; b < KorvaneEngine::numBands; ++b)
    {
        auto& band = e.bands[b];
        band.drive = e.driveRamps[b].next();
        // The clamp keeps a mix target outside 0 to 100 % from going beyond fully dry or fully
        // wet.
        band.mix = std::clamp (e.mixRamps[b].next(), 0.0f, 1.0f);

        if (stereo)
            band.processSample (bandL[b], bandR[b]);
        else
            band.processSample (bandL[b]);

        // The gate applies after the band has processed, so a muted band's memory keeps running
        // and it returns without a jump. A gate of exactly 1 skips the multiply.
        if (! exactlyEqual (audible[b], 1.0f))
        {
            bandL[b] *= audible[b];

            if (stereo)
                bandR[b] *= audible[b];
        }
    }

    const float wetL = (bandL[0] + bandL[1]) + bandL[2];
    const float wetR = stereo ? (bandR[0] + bandR[1]) + bandR[2] : 0.0f;
    finishSample<stereo> (e, refL, refR, wetL, wetR, left, right);
}

/** A run of at most BandProcessor::maxRun samples, stage by stage: the split, then each band over
    the whole run, then Auto Gain and the output. Every stage keeps its own memory and takes the
    samples in order, so the results are those of runSample on each sample in turn; the curves'
    library calls come in long independent runs that the processor can overlap. */
template <bool stereo>
void runStaged (KorvaneEngine& e, float* left, float* right, float* cleanLeft, float* cleanRight, int numSamples) noexcept
{
    // The arrays hold one run, so numSamples must not exceed maxRun; processBlock guarantees this.
    constexpr int numBands = KorvaneEngine::numBands;
    constexpr int maxRun = BandProcessor::maxRun;
    float bandL[numBands][maxRun], bandR[numBands][maxRun], gate[numBands][maxRun];
    float refL[maxRun], refR[maxRun];

    if (! stereo)
        e.stereoCrossover.release (e.splitterLeft, e.splitterRight);

    for (int i = 0; i < numSamples; ++i)
    {
        // outR starts at zero so that the mono copies into bandR are defined.
        float outL[numBands], outR[numBands] { 0.0f, 0.0f, 0.0f }, audible[numBands];
        splitSample<stereo> (e, left[i], stereo ? right[i] : 0.0f, outL, outR, audible,
                             cleanLeft != nullptr ? cleanLeft + i : nullptr, cleanRight != nullptr ? cleanRight + i : nullptr);

        refL[i] = gatedSum (outL, audible);
        refR[i] = stereo ? gatedSum (outR, audible) : 0.0f;

        for (int b = 0; b < numBands; ++b)
        {
            bandL[b][i] = outL[b];
            bandR[b][i] = outR[b];
            gate[b][i] = audible[b];
        }
    }

    // Second pass: fill gives each band the same drive and mix values that per-sample next() calls
    // would.
    for (int b = 0; b < numBands; ++b)
    {
        float drive[maxRun], mix[maxRun];
        e.driveRamps[b].fill (drive, numSamples);
        e.mixRamps[b].fill (mix, numSamples);

        for (int i = 0; i < numSamples; ++i)
            mix[i] = std::clamp (mix[i], 0.0f, 1.0f);

        e.bands[b].processRun (bandL[b], stereo ? bandR[b] : nullptr, drive, mix, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            if (! exactlyEqual (gate[b][i], 1.0f))
            {
                bandL[b][i] *= gate[b][i];

                if (stereo)
                    bandR[b][i] *= gate[b][i];
            }
        }
    }

    // Auto Gain stays sequential, because its smoothed powers and ramps carry from one sample to
    // the next.
    for (int i = 0; i < numSamples; ++i)
    {
        const float wetL = (bandL[0][i] + bandL[1][i]) + bandL[2][i];
        const float wetR = stereo ? (bandR[0][i] + bandR[1][i]) + bandR[2][i] : 0.0f;
        finishSample<stereo> (e, refL[i], refR[i], wetL, wetR, left[i], stereo ? right + i : nullptr);
    }
}
} // namespace

void KorvaneEngine::prepare (double oversampledRate) noexcept
{
    // 20 ms glides. Example: at 176400 Hz this is floor(3528), that is 3528 samples. The minimum
    // of 1 covers tiny rates.
    const int rampLength = std::max (1, static_cast<int> (std::floor (0.02 * oversampledRate)));

    for (int b = 0; b < numBands; ++b)
    {
        driveRamps[b].setLength (rampLength);
        mixRamps[b].setLength (rampLength);
        audibleRamps[b].setLength (rampLength);
        bands[b].prepare (oversampledRate);
    }

    trimRamp.setLength (rampLength);
    // Auto Gain's gain glides over 250 ms, so at 96 kHz a fresh target takes 24000 samples to
    // reach.
    appliedGainRamp.setLength (std::max (1, static_cast<int> (std::floor (0.25 * oversampledRate))));

    // A 400 ms time constant for the level estimator.
    autoGainCoeff = 1.0f - static_cast<float> (std::exp (-1.0 / (0.4 * oversampledRate)));
    minReferencePower = 1e-6f;
    maxGain = 15.848933219909668f;
    minGain = 0.06309572607278824f;

    // The splitters use the frequencies stored by the last setParameterTargets, or the member
    // defaults before any call.
    splitterLeft.prepare (oversampledRate, lowMidHz, midHighHz);
    splitterRight.prepare (oversampledRate, lowMidHz, midHighHz);

    // reset puts every ramp on its target, which is why the targets should be set before prepare.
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
    // Set directly rather than settled: its target may be measuredGain, and reset puts Auto Gain
    // at unity.
    appliedGainRamp.current = appliedGainRamp.target = 1.0f;
    appliedGainRamp.remaining = 0;

    clipCountLeft = clipCountRight = 0;
}

void KorvaneEngine::setParameterTargets (const EngineParameters& p) noexcept
{
    // Switches count as on from half way; a NaN compares false and so stays at its default, off.
    bool anySolo = false;

    // Any one solo switch on makes every band without solo silent.
    for (float solo : p.soloRaw)
        anySolo = anySolo || solo >= 0.5f;

    for (int b = 0; b < numBands; ++b)
    {
        bands[b].setMode (characterModeFromRaw (p.modeRaw[b]));
        driveRamps[b].setTarget (decibelsToGain (finiteOr (p.driveDb[b], ParameterDefaults::driveDb)));
        mixRamps[b].setTarget (finiteOr (p.mixPct[b], ParameterDefaults::mixPct) / 100.0f);
        // Example: only mid soloed gives gates 0, 1, 0; no solo gives 1, 1, 1.
        audibleRamps[b].setTarget (! anySolo || p.soloRaw[b] >= 0.5f ? 1.0f : 0.0f);
    }

    trimRamp.setTarget (decibelsToGain (finiteOr (p.outputTrimDb, ParameterDefaults::outputTrimDb)));

    lowMidHz = finiteOr (p.lowMidHz, ParameterDefaults::crossoverLowMidHz);
    midHighHz = finiteOr (p.midHighHz, ParameterDefaults::crossoverMidHighHz);
    splitterLeft.setFrequencies (lowMidHz, midHighHz);
    splitterRight.setFrequencies (lowMidHz, midHighHz);

    autoGainOn = p.autoGainRaw >= 0.5f;
    // Off glides the applied gain to unity; on resumes from the last measured gain.
    appliedGainRamp.setTarget (autoGainOn ? measuredGain : 1.0f);
}

void KorvaneEngine::processSample (float& left, float* right, float* cleanLeft, float* cleanRight) noexcept
{
    if (right != nullptr)
        runSample<true> (*this, left, right, cleanLeft, cleanRight);
    else
        runSample<false> (*this, left, nullptr, cleanLeft, cleanRight);
}

void KorvaneEngine::processBlock (float* left, float* right, float* cleanLeft, float* cleanRight, int numSamples) noexcept
{
    constexpr int maxRun = BandProcessor::maxRun;

    // Example: a block of 2.5 × maxRun samples runs as two full runs and one half run, each
    // continuing the state left by the one before.
    for (int offset = 0; offset < numSamples; offset += maxRun)
    {
        const int n = std::min (maxRun, numSamples - offset);
        // The clean outputs move with the run, and a null pointer stays null.
        float* const cl = cleanLeft != nullptr ? cleanLeft + offset : nullptr;
        float* const cr = cleanRight != nullptr ? cleanRight + offset : nullptr;

        if (right != nullptr)
            runStaged<true> (*this, left + offset, right + offset, cl, cr, n);
        else
            runStaged<false> (*this, left + offset, nullptr, cl, cr, n);
    }
}
} // namespace KorvaneDSP
