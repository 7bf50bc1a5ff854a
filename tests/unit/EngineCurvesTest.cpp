#include "engine/CharacterProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

using KorvaneDSP::CharacterMode;
using KorvaneDSP::CharacterProcessor;

namespace
{
constexpr double kRate = 352800.0;

CharacterProcessor preparedCurves (double rate = kRate)
{
    CharacterProcessor c;
    c.prepare (rate);
    return c;
}

// Distance in units in the last place, for values that go through the library's tanh.
int ulpsBetween (float a, float b)
{
    int ia, ib;
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    if ((ia < 0) != (ib < 0))
        return std::equal_to<float>() (a, b) ? 0 : std::numeric_limits<int>::max();
    return std::abs (ia - ib);
}

// Hides a constant from the compiler: it would fold tanh of a literal with exact arithmetic,
// while the engine always runs the library's tanh.
float opaque (float x)
{
    volatile float v = x;
    return v;
}

struct CurveValue
{
    CharacterMode mode;
    float input, expected;
    int ulps;
};
} // namespace

TEST (CharacterCurves, FirstSampleValuesFromAFreshMemory)
{
    // Warm's lift on a first sample is a quarter of the envelope it has just updated.
    const auto warmCoeff = static_cast<float> (1.0 - std::exp (-2.0 * M_PI * 220.0 / kRate));
    const float warmUp = 0.8056653f + 0.25f * (warmCoeff * 0.8056653f);
    const float warmDown = -0.5200626f - 0.25f * (warmCoeff * 0.5200626f);

    const CurveValue cases[] {
        { CharacterMode::Soft, 0.5f, 0.5f, 0 },
        { CharacterMode::Soft, 0.65f, 0.65f, 0 },
        { CharacterMode::Soft, 1.0f, 0.916558f, 2 },
        { CharacterMode::Soft, -1.0f, -0.916558f, 2 },
        { CharacterMode::Soft, 10.0f, 1.0f, 0 },
        { CharacterMode::Warm, 1.0f, warmUp, 2 },
        { CharacterMode::Warm, -1.0f, warmDown, 2 },
        { CharacterMode::Vintage, 0.0f, 0.0f, 0 },
        { static_cast<CharacterMode> (7), 0.3f, 0.3f, 0 },
        { static_cast<CharacterMode> (7), -5.0f, -1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        auto curves = preparedCurves();
        const float y = curves.shape (opaque (c.input), c.mode);
        EXPECT_LE (ulpsBetween (y, c.expected), c.ulps) << "mode " << static_cast<int> (c.mode) << " x " << c.input << " gave " << y;
    }
}

TEST (CharacterCurves, VintageBiasMapsZeroToZeroAndOneToOne)
{
    EXPECT_EQ (CharacterProcessor::vintageBiasedTanh (opaque (0.0f)), 0.0f);
    EXPECT_EQ (CharacterProcessor::vintageBiasedTanh (opaque (1.0f)), 1.0f);
    EXPECT_LE (ulpsBetween (CharacterProcessor::vintageBiasedTanh (opaque (-1.0f)), -1.1794873f), 2);
}

TEST (CharacterCurves, SteadyInputsSettle)
{
    auto vintage = preparedCurves();
    float y = 0.0f;
    for (int n = 0; n < 20000; ++n)
        y = vintage.shape (1.0f, CharacterMode::Vintage);
    EXPECT_EQ (y, 0.5981845855712891f);

    // Punchy with its followers level (no transient) and its low-pass settled is the soft cubic.
    auto punchy = preparedCurves();
    punchy.punchFast = punchy.punchSlow = 0.5f;
    punchy.punchLowpass = 0.5f - 0.125f / 6.0f;
    EXPECT_NEAR (punchy.shape (0.5f, CharacterMode::Punchy), 0.4791667f, 1e-7f);
}

TEST (CharacterCurves, EveryCurveStaysFiniteAndWithinFullScale)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> wide (-40.0f, 40.0f);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    for (int mode = 0; mode < KorvaneDSP::numCharacterModes; ++mode)
    {
        for (double rate : { 44100.0, 88200.0, 352800.0, 384000.0 })
        {
            auto curves = preparedCurves (rate);
            for (int n = 0; n < 20000; ++n)
            {
                // Mix loud bursts with quiet stretches so the followers see every kind of history.
                const float x = (n / 500) % 2 == 0 ? wide (rng) : 0.01f * unit (rng);
                const float y = curves.shape (x, static_cast<CharacterMode> (mode));
                ASSERT_TRUE (std::isfinite (y)) << mode;
                ASSERT_LE (std::abs (y), 1.0f) << mode << " x " << x;
            }
        }
    }
}

TEST (CharacterCurves, SmallSignalGainIsAboutOne)
{
    for (int mode = 0; mode < KorvaneDSP::numCharacterModes; ++mode)
    {
        auto curves = preparedCurves();
        for (int n = 0; n < 100; ++n)
            curves.shape (0.0f, static_cast<CharacterMode> (mode));

        const float x = 1.0e-3f;
        EXPECT_NEAR (curves.shape (x, static_cast<CharacterMode> (mode)) / x, 1.0f, 0.01f) << mode;
    }
}

TEST (CharacterCurves, SoftIsOddSymmetric)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (0.0f, 20.0f);
    for (int n = 0; n < 10000; ++n)
    {
        const float x = dist (rng);
        EXPECT_EQ (CharacterProcessor::soft (-x), -CharacterProcessor::soft (x));
    }
}

TEST (CharacterCurves, OnlyTheCurveInUseAdvancesItsMemory)
{
    auto curves = preparedCurves();
    curves.shape (0.8f, CharacterMode::Warm);
    const float envelope = curves.warmEnvelope;

    curves.shape (0.8f, CharacterMode::Punchy);
    curves.shape (0.8f, CharacterMode::Vintage);
    curves.shape (0.8f, CharacterMode::Soft);

    EXPECT_EQ (curves.warmEnvelope, envelope);
    EXPECT_GT (curves.punchFast, 0.0f);
    EXPECT_TRUE (curves.vintageSlot);

    curves.reset();
    EXPECT_EQ (curves.warmEnvelope, 0.0f);
    EXPECT_EQ (curves.punchFast, 0.0f);
    EXPECT_FALSE (curves.vintageSlot);
}

TEST (CharacterCurves, VintageFullLevelSmoothingMatchesTheGeneralFormulaAtEveryRate)
{
    // The coefficient for |x| >= 1 is cached per rate; it must be the very value the per-sample
    // formula gives, also before the first prepare.
    CharacterProcessor unprepared;
    EXPECT_EQ (unprepared.vintageFullLevelCoeff, CharacterProcessor::vintageSmoothing (6000.0f, opaque (1.0f) * 44100.0));

    for (double rate : { 44100.0, 88200.0, 176400.0, 352800.0, 384000.0 })
    {
        auto curves = preparedCurves (rate);
        EXPECT_EQ (curves.vintageFullLevelCoeff, CharacterProcessor::vintageSmoothing (opaque (6000.0f), rate)) << rate;
    }
}

// The per-sample coefficients skip the library's exp where a polynomial settles the float; they
// must still be the formula's values bit for bit, levels and rates across, odd run lengths included.
TEST (CharacterCurves, VintageSmoothingOfEveryLevelIsTheFormulasValue)
{
    // A sweep through the float levels in [0, 1] (every 97th), then the ends, beyond and no number.
    std::vector<float> levels;
    std::uint32_t bits = 0;
    for (float level = 0.0f; level <= 1.0f; bits += 97)
    {
        levels.push_back (level);
        std::memcpy (&level, &bits, sizeof level);
    }
    for (float level : { 1.0f, std::nextafter (1.0f, 0.0f), 1.5f, 0.0f, std::numeric_limits<float>::quiet_NaN() })
        levels.push_back (level);

    // The engine's rates, one below the polynomial's reach and one far above.
    for (double rate : { 352800.0, 384000.0, 176400.0, 400000.0, 250000.0, 64000.0, 2822400.0 })
    {
        const auto curves = preparedCurves (rate);
        std::vector<float> k (levels.size());
        for (size_t start = 0; start < levels.size(); start += CharacterProcessor::maxRun - 1)
            curves.vintageCoefficients (levels.data() + start, k.data() + start,
                                        (int) std::min<size_t> (CharacterProcessor::maxRun - 1, levels.size() - start));

        size_t wrong = 0;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            const float expected = levels[i] >= 1.0f ? curves.vintageFullLevelCoeff
                                                     : CharacterProcessor::vintageSmoothing (16000.0f - 10000.0f * levels[i], rate);
            if (std::memcmp (&k[i], &expected, sizeof expected) != 0 && ++wrong <= 5)
                ADD_FAILURE() << "rate " << rate << ", level " << levels[i] << ": " << k[i] << " for " << expected;
        }
        EXPECT_EQ (wrong, 0u) << rate;
    }
}

namespace
{
struct TimedValue
{
    int sample;
    float expected;
};

/** Runs a fresh curve over a signal and checks its output at the given samples. The expected values
    come from tests/tools/curve_fixtures.py, which works the curves out from their definitions. */
void expectCurveOverTime (CharacterMode mode, const std::function<float (int)>& signal, std::initializer_list<TimedValue> values)
{
    auto curves = preparedCurves();
    const auto last = std::max_element (values.begin(), values.end(), [] (auto& a, auto& b) { return a.sample < b.sample; })->sample;
    auto next = values.begin();
    for (int n = 0; n <= last && next != values.end(); ++n)
    {
        const auto y = curves.shape (signal (n), mode);
        if (n == next->sample)
        {
            EXPECT_NEAR (y, next->expected, 2.0e-6f) << "sample " << n;
            ++next;
        }
    }
}
} // namespace

TEST (CharacterCurves, PunchyFollowsTransientsOverTime)
{
    // Steps: up to 0.8 (the edge leads the low-passed transient curve), down to 0.2 (the edge dips
    // below it while the fast follower still remembers 0.8), then to -0.9 (the negative branch).
    expectCurveOverTime (CharacterMode::Punchy,
                         [] (int n) { return n < 2000 ? 0.8f : (n < 3000 ? 0.2f : -0.9f); },
                         {
                             { 0, 0.7173125743865967f },
                             { 10, 0.7082768082618713f },
                             { 40, 0.5768918991088867f },
                             { 200, 0.5672746896743774f },
                             { 1999, 0.567272961139679f },
                             { 2005, 0.10215020924806595f },
                             { 2100, 0.1957751214504242f },
                             { 2999, 0.19636359810829163f },
                             { 3002, -0.6905794739723206f },
                             { 3050, -0.5025408864021301f },
                         });
}

TEST (CharacterCurves, VintageBloomsAndDarkensOverTime)
{
    // A 1 kHz sine at 0.9: the tone filter lags, the feedback loop grows cycle by cycle, and the
    // negative half comes out larger.
    expectCurveOverTime (CharacterMode::Vintage,
                         [] (int n) { return static_cast<float> (0.9 * std::sin (2.0 * M_PI * 1000.0 * n / kRate)); },
                         {
                             { 25, 0.3422248363494873f },
                             { 50, 0.5385223031044006f },
                             { 125, 0.5603578090667725f },
                             { 150, 0.38034388422966003f },
                             { 200, -0.35502514243125916f },
                             { 225, -0.5933175086975098f },
                             { 275, -0.6691044569015503f },
                             { 325, -0.4347841739654541f },
                             { 375, 0.3121834099292755f },
                             { 725, 0.28084084391593933f },
                             { 900, -0.2821143567562103f },
                             { 2999, -0.003289585467427969f },
                         });
}
