/*
 * Holds the factory presets as parameter overrides on top of the Init state. Any parameter a
 * preset does not list keeps its Init value, and a Mode entry gives a choice index rather than a
 * plain value. voiced builds the bank once, inside a function-local static, and returns the same
 * vector on every call.
 */
#include "engine/FactoryPresetData.h"

#include "engine/ParameterIds.h"

namespace FactoryPresetData
{
const std::vector<Preset>& voiced()
{
    using namespace ParameterIds;

    // C++ initialises this static once, on the first call, even when threads race to make that
    // call.
    static const std::vector<Preset> bank {
        { "Presence",
          "Focused high-band definition -- transient-gated excitation above 3 kHz, with the low and mid bands left genuinely untouched.",
          { { highMode, 2.0f }, { highDriveDb, 9.0f }, { highMixPct, 65.0f }, { outputTrimDb, 0.0f } } },
        { "Warmth",
          "Body and thickness through the low and mid bands -- Warm's even-harmonic character, weighted toward the midrange, with the top left alone.",
          { { lowMode, 1.0f }, { lowDriveDb, 6.0f }, { lowMixPct, 55.0f },
            { midMode, 1.0f }, { midDriveDb, 10.0f }, { midMixPct, 75.0f },
            { outputTrimDb, -5.0f } } },
        { "Impact",
          "Attack and articulation in the low and mid bands, with the high band deliberately untouched so the whole mix does not turn harsh.",
          { { lowMode, 2.0f }, { lowDriveDb, 8.0f }, { lowMixPct, 70.0f },
            { midMode, 2.0f }, { midDriveDb, 6.0f }, { midMixPct, 55.0f },
            { outputTrimDb, -5.0f } } },
        { "Patina",
          "Restrained tape texture across all three bands -- head-bump weight below, softened top, held well back by partial per-band Mix.",
          { { lowMode, 3.0f }, { lowDriveDb, 6.0f }, { lowMixPct, 50.0f },
            { midMode, 3.0f }, { midDriveDb, 7.0f }, { midMixPct, 60.0f },
            { highMode, 3.0f }, { highDriveDb, 4.0f }, { highMixPct, 40.0f },
            { outputTrimDb, -3.5f } } },
        { "Full Charge",
          "A complete three-band starting point: Warm weight below, Punchy articulation through the middle, Vintage softening on top.",
          { { lowMode, 1.0f }, { lowDriveDb, 8.0f }, { lowMixPct, 70.0f },
            { midMode, 2.0f }, { midDriveDb, 7.0f }, { midMixPct, 65.0f },
            { highMode, 3.0f }, { highDriveDb, 6.0f }, { highMixPct, 50.0f },
            { outputTrimDb, -6.0f } } },
    };
    // The reference stays valid for the rest of the program, so callers may keep it or iterate it
    // at any time.
    return bank;
}
} // namespace FactoryPresetData
