#pragma once

#include "engine/ExactCompare.h"

namespace KorvaneDSP
{
/** A linear glide of a float towards a target over a fixed number of samples.

    A target only restarts the glide when it differs exactly from the current one, so pushing the
    same value every block leaves a running glide alone.
*/
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;

    float next() noexcept
    {
        if (remaining <= 0)
            return target;

        if (--remaining == 0)
            current = target;
        else
            current += step;

        return current;
    }

    /** The next numSamples values, as that many next() calls give them. */
    void fill (float* out, int numSamples) noexcept
    {
        int i = 0;

        for (; i < numSamples && remaining > 0; ++i)
            out[i] = next();

        // At rest every value is the target.
        for (; i < numSamples; ++i)
            out[i] = target;
    }

    void setTarget (float v) noexcept
    {
        if (exactlyEqual (v, target))
            return;

        target = v;
        remaining = length;
        step = (v - current) / static_cast<float> (length);
    }

    void settle() noexcept
    {
        current = target;
        remaining = 0;
    }

    /** Sets the glide length (at least one sample); a running glide keeps its old step. */
    void setLength (int numSamples) noexcept { length = numSamples < 1 ? 1 : numSamples; }
};
} // namespace KorvaneDSP
