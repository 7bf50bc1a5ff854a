#pragma once

#include "engine/AlwaysInline.h"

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
    /** Counts coefficient updates, so that a copy of the coefficients knows when it is stale. */
    unsigned coefficientVersion = 0;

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

/** The two splitters of a stereo signal run side by side, with the same results as two
    processSample calls: each channel keeps its own coefficients and state, and only the arithmetic
    shares SIMD registers. While it runs, the sections' coefficients and states live here, one
    channel per lane, so that every operand is a single aligned load; the splitters keep their
    frequencies and glides.
*/
class StereoCrossover
{
public:
    /** Runs one sample of each channel. Takes over the splitters' states on first use. */
    KORVANE_ALWAYS_INLINE void process (CrossoverSplitter& left, CrossoverSplitter& right, float xL, float xR, float* bandOutL,
                                       float* bandOutR) noexcept
    {
       #if KORVANE_CROSSOVER_SSE2
        left.advanceGlide();
        right.advanceGlide();

        if (! live)
            takeOver (left, right);
        else if (left.coefficientVersion != leftVersion || right.coefficientVersion != rightVersion)
            copyCoefficients (left, right);

        const auto run = [this] (int first, __m128d v) noexcept
        {
            for (int i = first; i < first + 2; ++i)
            {
                auto& p = sections[i];
                const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_load_pd (p.b0), v), _mm_load_pd (p.s1));
                const __m128d s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (_mm_load_pd (p.b1), v), _mm_mul_pd (_mm_load_pd (p.a1), y)),
                                               _mm_load_pd (p.s2));
                const __m128d s2 = _mm_sub_pd (_mm_mul_pd (_mm_load_pd (p.b2), v), _mm_mul_pd (_mm_load_pd (p.a2), y));
                _mm_store_pd (p.s1, s1);
                _mm_store_pd (p.s2, s2);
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

        // Left low, left mid, right low, right mid; then left and right high.
        alignas (16) float lanes[8];
        _mm_store_ps (lanes, _mm_unpacklo_ps (low, mid));
        _mm_store_ps (lanes + 4, high);
        bandOutL[0] = lanes[0];
        bandOutL[1] = lanes[1];
        bandOutR[0] = lanes[2];
        bandOutR[1] = lanes[3];
        bandOutL[2] = lanes[4];
        bandOutR[2] = lanes[5];
       #else
        left.processSample (xL, bandOutL);
        right.processSample (xR, bandOutR);
       #endif
    }

    /** Hands the states back to the splitters, e.g. before a mono sample runs on the left one. */
    void release (CrossoverSplitter& left, CrossoverSplitter& right) noexcept
    {
        if (! live)
            return;

        for (int i = 0; i < CrossoverSplitter::numSections; ++i)
        {
            left.sections[i].s1 = sections[i].s1[0];
            right.sections[i].s1 = sections[i].s1[1];
            left.sections[i].s2 = sections[i].s2[0];
            right.sections[i].s2 = sections[i].s2[1];
        }

        live = false;
    }

    /** Forgets the taken-over states: the splitters' own are current again (after their reset). */
    void discard() noexcept { live = false; }

    bool holdsStates() const noexcept { return live; }

private:
    struct PairedSection
    {
        alignas (16) double b0[2];
        alignas (16) double b1[2];
        alignas (16) double b2[2];
        alignas (16) double a1[2];
        alignas (16) double a2[2];
        alignas (16) double s1[2];
        alignas (16) double s2[2];
    };

    void copyCoefficients (const CrossoverSplitter& left, const CrossoverSplitter& right) noexcept
    {
        for (int i = 0; i < CrossoverSplitter::numSections; ++i)
        {
            const auto& l = left.sections[i];
            const auto& r = right.sections[i];
            auto& p = sections[i];
            p.b0[0] = l.b0, p.b0[1] = r.b0;
            p.b1[0] = l.b1, p.b1[1] = r.b1;
            p.b2[0] = l.b2, p.b2[1] = r.b2;
            p.a1[0] = l.a1, p.a1[1] = r.a1;
            p.a2[0] = l.a2, p.a2[1] = r.a2;
        }

        leftVersion = left.coefficientVersion;
        rightVersion = right.coefficientVersion;
    }

    void takeOver (const CrossoverSplitter& left, const CrossoverSplitter& right) noexcept
    {
        copyCoefficients (left, right);

        for (int i = 0; i < CrossoverSplitter::numSections; ++i)
        {
            sections[i].s1[0] = left.sections[i].s1;
            sections[i].s1[1] = right.sections[i].s1;
            sections[i].s2[0] = left.sections[i].s2;
            sections[i].s2[1] = right.sections[i].s2;
        }

        live = true;
    }

    PairedSection sections[CrossoverSplitter::numSections] {};
    unsigned leftVersion = 0, rightVersion = 0;
    bool live = false;
};
} // namespace KorvaneDSP
