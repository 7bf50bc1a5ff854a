#pragma once

namespace KorvaneDSP
{
/** Splits one channel into Low, Mid and High with 24 dB/octave Linkwitz-Riley crossovers.

    The Low band also passes the upper crossover's all-pass, so the three bands stay in phase and
    their plain sum is an all-pass of the input. Frequencies glide on a log2 scale; coefficients are
    recomputed only after a move of 1/256 octave and on the glide's last sample.
*/
struct CrossoverSplitter
{
    /** A second-order section in transposed direct form II. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double process (double v) noexcept
        {
            const double y = b0 * v + s1;
            s1 = b1 * v - a1 * y + s2;
            s2 = b2 * v - a2 * y;
            return y;
        }

        void setCoefficients (const Section& c) noexcept
        {
            b0 = c.b0;
            b1 = c.b1;
            b2 = c.b2;
            a1 = c.a1;
            a2 = c.a2;
        }
    };

    static constexpr int numSections = 12;
    static constexpr double updateThresholdLog2 = 0.00390625;

    double sampleRate = 0.0;
    double lowMidLog2 = 7.965784284662087;
    double lowMidTargetLog2 = 7.965784284662087;
    double midHighLog2 = 11.550746785383243;
    double midHighTargetLog2 = 11.550746785383243;
    double lowMidStep = 0.0;
    double midHighStep = 0.0;
    double lowMidAtUpdate = 7.965784284662087;
    double midHighAtUpdate = 11.550746785383243;
    int rampLength = 0;
    int rampRemaining = 0;
    Section sections[numSections];

    /** Sets the rate and puts both frequencies at rest on the given values, states cleared. */
    void prepare (double oversampledRate, float lowMidHz, float midHighHz) noexcept;

    /** Current values jump to the targets, coefficients recomputed, states cleared. */
    void reset() noexcept;

    /** New crossover frequencies: a 15 ms glide (or a jump before a rate is known). Values equal to
        the current targets leave a running glide alone. */
    void setFrequencies (float lowMidHz, float midHighHz) noexcept;

    void updateCoefficients() noexcept;

    static double toLog2 (float hz) noexcept;

    void processSample (float x, float* bandOut) noexcept
    {
        advanceGlide();

        const auto run = [this] (int first, float v) noexcept
        {
            const auto y = static_cast<float> (sections[first].process (static_cast<double> (v)));
            return static_cast<float> (sections[first + 1].process (static_cast<double> (y)));
        };

        const float lowBranch = run (0, x);
        const float upperBranch = run (2, x);

        bandOut[1] = run (4, upperBranch);
        bandOut[2] = run (6, upperBranch);
        bandOut[0] = run (8, lowBranch) + run (10, lowBranch);
    }

    void advanceGlide() noexcept
    {
        if (rampRemaining <= 0)
            return;

        if (--rampRemaining == 0)
        {
            lowMidLog2 = lowMidTargetLog2;
            midHighLog2 = midHighTargetLog2;
            updateCoefficients();
            return;
        }

        lowMidLog2 += lowMidStep;
        midHighLog2 += midHighStep;

        if (movedSinceUpdate (lowMidLog2, lowMidAtUpdate) || movedSinceUpdate (midHighLog2, midHighAtUpdate))
            updateCoefficients();
    }

private:
    static bool movedSinceUpdate (double now, double atUpdate) noexcept
    {
        const double moved = now - atUpdate;
        return (moved < 0.0 ? -moved : moved) >= updateThresholdLog2;
    }
};
} // namespace KorvaneDSP
