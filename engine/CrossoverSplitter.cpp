/*
 * Designs the crossover filters and keeps the glide state behind CrossoverSplitter's inline
 * per-sample code. Each crossover frequency, held as log2 of hertz, yields one Butterworth
 * low-pass and high-pass pair. updateCoefficients copies those pairs into the twelve sections in
 * the order processSample runs them. prepare sets the rate and ramp length, setFrequencies starts
 * a glide or jumps, and reset snaps to the targets and clears all filter states.
 */
#include "engine/CrossoverSplitter.h"
#include "engine/ExactCompare.h"

#include <algorithm>
#include <cmath>

namespace KorvaneDSP
{
namespace
{
struct SectionPair
{
    CrossoverSplitter::Section lowPass, highPass;
};

// Butterworth (Q = 1/sqrt 2) low- and high-pass after the RBJ cookbook; two in series make one
// Linkwitz-Riley filter.
SectionPair design (double log2Hz, double sampleRate) noexcept
{
    const double hz = std::exp2 (log2Hz);
    const double w = 6.283185307179586 * hz / sampleRate;
    const double sinW = std::sin (w);
    const double cosW = std::cos (w);
    const double alpha = sinW / 1.4142135623730951;
    const double a0 = 1.0 + alpha;
    // The feedback terms are already divided by a0, so a Section stores normalised coefficients
    // and its process subtracts them.
    const double a1 = -2.0 * cosW / a0;
    const double a2 = (1.0 - alpha) / a0;

    SectionPair p;
    p.lowPass.b0 = p.lowPass.b2 = (1.0 - cosW) * 0.5 / a0;
    p.lowPass.b1 = (1.0 - cosW) / a0;
    p.highPass.b0 = p.highPass.b2 = (1.0 + cosW) * 0.5 / a0;
    p.highPass.b1 = -(1.0 + cosW) / a0;
    p.lowPass.a1 = p.highPass.a1 = a1;
    p.lowPass.a2 = p.highPass.a2 = a2;
    return p;
}
} // namespace

double CrossoverSplitter::toLog2 (float hz) noexcept
{
    // Clamping to 1 Hz keeps log2 away from zero and negatives, so 0 Hz gives 0.0; a NaN also
    // gives 0.0, because the failed comparison makes std::max return 1.0f.
    return std::log2 (static_cast<double> (std::max (1.0f, hz)));
}

void CrossoverSplitter::updateCoefficients() noexcept
{
    // Without a rate the sections keep their current coefficients and coefficientVersion does not
    // change.
    if (sampleRate <= 0.0)
        return;

    const auto low = design (lowMidLog2, sampleRate);
    const auto high = design (midHighLog2, sampleRate);

    // Sections 0-1 low-pass the input and 2-3 high-pass it at the lower crossover. Sections 4-5
    // and 6-7 split the upper branch into mid and high. Sections 8-11 hold the upper crossover's
    // low-pass and high-pass, whose sum on the low branch forms its all-pass.
    const Section* perSection[numSections] { &low.lowPass, &low.lowPass, &low.highPass, &low.highPass,
                                             &high.lowPass, &high.lowPass, &high.highPass, &high.highPass,
                                             &high.lowPass, &high.lowPass, &high.highPass, &high.highPass };

    for (int i = 0; i < numSections; ++i)
        sections[i].setCoefficients (*perSection[i]);

    // advanceGlide measures its 1/256-octave threshold from these values, and the version bump
    // makes StereoCrossover copy the coefficients again.
    lowMidAtUpdate = lowMidLog2;
    midHighAtUpdate = midHighLog2;
    ++coefficientVersion;
}

void CrossoverSplitter::prepare (double oversampledRate, float lowMidHz, float midHighHz) noexcept
{
    sampleRate = oversampledRate;
    // At 192000 Hz this gives 2880 samples; below about 67 Hz it truncates to 0, and
    // setFrequencies then jumps.
    rampLength = oversampledRate > 0.0 ? static_cast<int> (0.015 * oversampledRate) : 0;
    lowMidLog2 = lowMidTargetLog2 = toLog2 (lowMidHz);
    midHighLog2 = midHighTargetLog2 = toLog2 (midHighHz);
    reset();
}

void CrossoverSplitter::reset() noexcept
{
    lowMidLog2 = lowMidTargetLog2;
    midHighLog2 = midHighTargetLog2;
    rampRemaining = 0;
    updateCoefficients();

    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
}

void CrossoverSplitter::setFrequencies (float lowMidHz, float midHighHz) noexcept
{
    const double lowTarget = toLog2 (lowMidHz);
    const double highTarget = toLog2 (midHighHz);

    // Exact comparison means a repeated call with the same values does not restart a running
    // glide.
    if (exactlyEqual (lowTarget, lowMidTargetLog2) && exactlyEqual (highTarget, midHighTargetLog2))
        return;

    lowMidTargetLog2 = lowTarget;
    midHighTargetLog2 = highTarget;

    if (rampLength > 0)
    {
        rampRemaining = rampLength;
        // Steps are in octaves per sample: one octave over 720 samples is 1/720 each. advanceGlide
        // sets the exact target on the last sample, so rounding in the steps leaves no offset.
        const double perSample = 1.0 / rampLength;
        lowMidStep = (lowMidTargetLog2 - lowMidLog2) * perSample;
        midHighStep = (midHighTargetLog2 - midHighLog2) * perSample;
    }
    else
    {
        lowMidLog2 = lowMidTargetLog2;
        midHighLog2 = midHighTargetLog2;
        rampRemaining = 0;
        updateCoefficients();
    }
}
} // namespace KorvaneDSP
