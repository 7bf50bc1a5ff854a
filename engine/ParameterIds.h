#pragma once

/** The parameters as hosts, sessions and preset files know them. Plain constants: the DSP, the
    editor and the tests read them without JUCE and at no cost at run time. Renaming an ID breaks
    every saved session and preset, so these texts never change. */
namespace ParameterIds
{
// In host order: the order the parameter layout creates them in.
inline constexpr const char* lowMode = "lowMode";
inline constexpr const char* lowDriveDb = "lowDriveDb";
inline constexpr const char* lowMixPct = "lowMixPct";
inline constexpr const char* midMode = "midMode";
inline constexpr const char* midDriveDb = "midDriveDb";
inline constexpr const char* midMixPct = "midMixPct";
inline constexpr const char* highMode = "highMode";
inline constexpr const char* highDriveDb = "highDriveDb";
inline constexpr const char* highMixPct = "highMixPct";
inline constexpr const char* outputTrimDb = "outputTrimDb";
inline constexpr const char* globalMixPct = "globalMixPct";
inline constexpr const char* lowSolo = "lowSolo";
inline constexpr const char* midSolo = "midSolo";
inline constexpr const char* highSolo = "highSolo";
inline constexpr const char* crossoverLowMidHz = "crossoverLowMidHz";
inline constexpr const char* crossoverMidHighHz = "crossoverMidHighHz";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* autoGain = "autoGain";

inline constexpr int numBands = 3;

// A band parameter's ID is its band's prefix followed by one of these.
inline constexpr const char* modeSuffix = "Mode";
inline constexpr const char* driveDbSuffix = "DriveDb";
inline constexpr const char* mixPctSuffix = "MixPct";
inline constexpr const char* soloSuffix = "Solo";

/** One band: its ID prefix, its upper-case label, and the IDs of its parameters. */
struct Band
{
    const char* prefix;
    const char* label;
    const char* mode;
    const char* driveDb;
    const char* mixPct;
    const char* solo;
};

/** Low, mid and high, in band order. */
inline constexpr Band bands[numBands] {
    { "low", "LOW", lowMode, lowDriveDb, lowMixPct, lowSolo },
    { "mid", "MID", midMode, midDriveDb, midMixPct, midSolo },
    { "high", "HIGH", highMode, highDriveDb, highMixPct, highSolo },
};

namespace detail
{
constexpr bool isJoin (const char* text, const char* prefix, const char* suffix)
{
    while (*prefix != 0)
        if (*text++ != *prefix++)
            return false;
    while (*suffix != 0)
        if (*text++ != *suffix++)
            return false;
    return *text == 0;
}

constexpr bool bandIdsAreComposed()
{
    for (const auto& band : bands)
        if (! (isJoin (band.mode, band.prefix, modeSuffix) && isJoin (band.driveDb, band.prefix, driveDbSuffix)
               && isJoin (band.mixPct, band.prefix, mixPctSuffix) && isJoin (band.solo, band.prefix, soloSuffix)))
            return false;
    return true;
}
} // namespace detail

static_assert (detail::bandIdsAreComposed(), "a band parameter's ID is its band's prefix and a suffix");
} // namespace ParameterIds

/** The parameters' defaults (plain values) where code besides the layout needs them: a value that
    isn't finite stands for its parameter's default. Modes default to the first character and
    switches to off. */
namespace ParameterDefaults
{
inline constexpr float driveDb = 0.0f;
inline constexpr float mixPct = 100.0f;
inline constexpr float outputTrimDb = 0.0f;
inline constexpr float globalMixPct = 100.0f;
inline constexpr float crossoverLowMidHz = 250.0f;
inline constexpr float crossoverMidHighHz = 3000.0f;
} // namespace ParameterDefaults
