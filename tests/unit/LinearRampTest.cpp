/*
 * Tests the linear ramp behind the engine's glides: a glide of any length lands exactly on its
 * target at its last step and stays there, and retargeting either keeps the current glide or
 * restarts it from the current value with a fresh step and count.
 */
#include "engine/LinearRamp.h"

#include <gtest/gtest.h>

using KorvaneDSP::LinearRamp;

TEST (LinearRamp, LandsExactlyOnTheTargetAtTheLastSampleOfItsLength)
{
    struct Case
    {
        int length;
        float from, to;
    };

    // The cases include the 7056-sample length, +24 dB and -24 dB as linear gains, and
    // three-sample and one-sample glides.
    for (const auto& c : { Case { 7056, 0.0f, 1.0f }, Case { 7056, 1.0f, 15.848933f }, Case { 88200, 1.0f, 0.06309573f },
                           Case { 3, 0.25f, 0.1f }, Case { 1, 0.0f, 1.0f } })
    {
        LinearRamp r;
        r.setLength (c.length);
        r.target = c.from;
        // settle puts current on target, leaving a ramp at rest on the start value.
        r.settle();

        r.setTarget (c.to);
        for (int n = 1; n < c.length; ++n)
            r.next();

        EXPECT_EQ (r.remaining, 1) << c.length;
        // The last step returns the target exactly, and every step after it returns the target
        // again.
        EXPECT_EQ (r.next(), c.to) << c.length;
        EXPECT_EQ (r.next(), c.to);
        EXPECT_EQ (r.remaining, 0);
    }
}

TEST (LinearRamp, AnEqualTargetLeavesAGlideAloneAndANewOneRestartsFromTheCurrentValue)
{
    LinearRamp r;
    r.setLength (100);
    r.setTarget (1.0f);
    for (int n = 0; n < 40; ++n)
        r.next();

    // Setting the target already being approached keeps the glide: 60 steps left after 40 of 100.
    r.setTarget (1.0f);
    EXPECT_EQ (r.remaining, 60);

    const float reached = r.current;
    r.setTarget (0.0f);
    EXPECT_EQ (r.remaining, 100);
    // A new target restarts the full length from the current value, with step = (target - current)
    // / length.
    EXPECT_EQ (r.step, (0.0f - reached) / 100.0f);

    r.settle();
    EXPECT_EQ (r.current, 0.0f);
    EXPECT_EQ (r.next(), 0.0f);
}
