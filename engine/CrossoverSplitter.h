#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KORVANE_CROSSOVER_SSE2 1
#endif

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

    /** Both channels of a stereo signal at once, with the same results as two processSample calls:
        each channel keeps its own coefficients and state, and only the arithmetic runs side by side. */
    static void processPair (CrossoverSplitter& left, CrossoverSplitter& right, float xL, float xR,
                             float* bandOutL, float* bandOutR) noexcept
    {
       #if KORVANE_CROSSOVER_SSE2
        left.advanceGlide();
        right.advanceGlide();

        const auto pair = [] (const double& l, const double& r) noexcept { return _mm_loadh_pd (_mm_load_sd (&l), &r); };

        const auto run = [&] (int first, __m128d v) noexcept
        {
            for (int i = first; i < first + 2; ++i)
            {
                auto& l = left.sections[i];
                auto& r = right.sections[i];
                const __m128d y = _mm_add_pd (_mm_mul_pd (pair (l.b0, r.b0), v), pair (l.s1, r.s1));
                const __m128d s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (pair (l.b1, r.b1), v), _mm_mul_pd (pair (l.a1, r.a1), y)),
                                               pair (l.s2, r.s2));
                const __m128d s2 = _mm_sub_pd (_mm_mul_pd (pair (l.b2, r.b2), v), _mm_mul_pd (pair (l.a2, r.a2), y));
                _mm_storel_pd (&l.s1, s1);
                _mm_storeh_pd (&r.s1, s1);
                _mm_storel_pd (&l.s2, s2);
                _mm_storeh_pd (&r.s2, s2);
                v = _mm_cvtps_pd (_mm_cvtpd_ps (y));
            }
            return v;
        };

        const __m128d x = _mm_cvtps_pd (_mm_setr_ps (xL, xR, 0.0f, 0.0f));
        const __m128d lowBranch = run (0, x);
        const __m128d upperBranch = run (2, x);
        const __m128 mid = _mm_cvtpd_ps (run (4, upperBranch));
        const __m128 high = _mm_cvtpd_ps (run (6, upperBranch));
        const __m128 low = _mm_add_ps (_mm_cvtpd_ps (run (8, lowBranch)), _mm_cvtpd_ps (run (10, lowBranch)));

        alignas (16) float lanes[3][4];
        _mm_store_ps (lanes[0], low);
        _mm_store_ps (lanes[1], mid);
        _mm_store_ps (lanes[2], high);

        for (int band = 0; band < 3; ++band)
        {
            bandOutL[band] = lanes[band][0];
            bandOutR[band] = lanes[band][1];
        }
       #else
        left.processSample (xL, bandOutL);
        right.processSample (xR, bandOutR);
       #endif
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
