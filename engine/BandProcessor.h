#pragma once

#include "engine/CharacterProcessor.h"
#include "engine/ExactCompare.h"

namespace KorvaneDSP
{
/** One band's saturation: the character curve with drive, a crossfade when the character
    changes, a DC blocker on what the curve adds, and the Mix blend against the clean band.
*/
struct BandProcessor
{
    /** First-order DC blocker; runs on the curve's difference signal, in double precision so its
        2 Hz pole does not lose the low end to rounding. */
    struct DcBlocker
    {
        double pole = 0.0;
        double lastIn = 0.0;
        double lastOut = 0.0;

        double process (double d) noexcept
        {
            const double out = pole * lastOut + (d - lastIn);
            lastIn = d;
            lastOut = out;
            return out;
        }
    };

    CharacterProcessor leftCurve, rightCurve;
    DcBlocker dcLeft, dcRight;
    CharacterMode currentMode = CharacterMode::Soft;
    CharacterMode targetMode = CharacterMode::Soft;
    float modeFade = 1.0f;
    float modeFadeStep = 1.0f;
    float drive = 1.0f;
    float mix = 1.0f;

    /** Set when a character change interrupted a fade: the running fade then starts from this mix
        of curves (weights indexed by mode) rather than from currentMode alone. */
    bool fadeFromBlend = false;
    float fadeFromWeights[numCharacterModes] {};

    void prepare (double oversampledRate) noexcept;

    /** Clears every memory and ends any fade on the target curve. */
    void reset() noexcept;

    /** Starts a 15 ms fade to a new character.

        A change while a fade runs carries on from the blend reached, so the output never jumps:
        a change back to the curve the fade came from runs the fade backwards from where it stands,
        and a change to another curve fades the current blend out as a whole.
    */
    void setMode (CharacterMode mode) noexcept;

    void processSample (float& left, float& right) noexcept { process<true> (left, right); }

    /** A mono band: the right channel's curve and DC blocker stay untouched. */
    void processSample (float& left) noexcept
    {
        float unused = 0.0f;
        process<false> (left, unused);
    }

    static constexpr int maxRun = CharacterProcessor::maxRun;

    /** A run of at most maxRun samples in place, with drive and mix per sample: the same results as
        processSample on each sample in turn. `right` is null for a mono band. */
    void processRun (float* left, float* right, const float* driveIn, const float* mixIn, int numSamples) noexcept;

private:
    template <bool stereo>
    void run (float* left, float* right, const float* driveIn, const float* mixIn, int numSamples) noexcept;

    template <bool stereo>
    void shapeRun (const float* inL, const float* inR, CharacterMode mode, float* yL, float* yR, int numSamples) noexcept;

    template <bool stereo>
    void process (float& left, float& right) noexcept
    {
        const float xL = left;
        const float xR = right;
        const float inL = drive * xL;
        const float inR = drive * xR;
        float yL, yR = 0.0f;

        if (modeFade < 1.0f)
        {
            const float f = modeFade;

            if (! fadeFromBlend)
            {
                // Each channel's curves run in the order current, target, as the fade defines;
                // the two channels' memories are independent, so they may run side by side.
                float yL2, yR2 = 0.0f;
                shape<stereo> (inL, inR, currentMode, yL, yR);
                shape<stereo> (inL, inR, targetMode, yL2, yR2);
                yL = yL + f * (yL2 - yL);

                if (stereo)
                    yR = yR + f * (yR2 - yR);
            }
            else
            {
                yL = blendFrom<stereo> (inL, inR, f, yR);
            }

            modeFade = std::min (1.0f, modeFade + modeFadeStep);

            if (modeFade >= 1.0f)
            {
                currentMode = targetMode;
                fadeFromBlend = false;
            }
        }
        else
        {
            shape<stereo> (inL, inR, currentMode, yL, yR);
        }

        left = xL + mix * static_cast<float> (dcLeft.process (static_cast<double> (yL - xL)));

        if (stereo)
            right = xR + mix * static_cast<float> (dcRight.process (static_cast<double> (yR - xR)));
    }

    template <bool stereo>
    KORVANE_ALWAYS_INLINE void shape (float inL, float inR, CharacterMode mode, float& yL, float& yR) noexcept
    {
        if (stereo)
            CharacterProcessor::shapePair (leftCurve, rightCurve, inL, inR, mode, yL, yR);
        else
            yL = leftCurve.shape (inL, mode);
    }

    // Every curve in the blend or the target runs once, so each memory advances once per sample.
    template <bool stereo>
    float blendFrom (float inL, float inR, float f, float& yR) noexcept
    {
        float fromL = 0.0f, fromR = 0.0f, toL = 0.0f, toR = 0.0f;

        for (int m = 0; m < numCharacterModes; ++m)
        {
            const auto mode = static_cast<CharacterMode> (m);
            const float w = fadeFromWeights[m];
            const bool isTarget = mode == targetMode;

            if (exactlyEqual (w, 0.0f) && ! isTarget)
                continue;

            float cL, cR = 0.0f;
            shape<stereo> (inL, inR, mode, cL, cR);
            fromL += w * cL;

            if (isTarget)
                toL = cL;

            if (stereo)
            {
                fromR += w * cR;

                if (isTarget)
                    toR = cR;
            }
        }

        yR = fromR + f * (toR - fromR);
        return fromL + f * (toL - fromL);
    }
};
} // namespace KorvaneDSP
