#include "editor/KorvaneEditorText.h"

#include "engine/ExactCompare.h"

#include <cmath>

namespace KorvaneGUI
{
juce::String formatHz (float hz)
{
    // Converting NaN or a huge value to an integer is undefined; callers pass in-range values, so
    // anything else only has to be harmless.
    if (! std::isfinite (hz) || std::abs (hz) > 1.0e9f)
        return "0 Hz";

    if (hz >= 1000.0f)
    {
        const auto decimals = (hz >= 10000.0f || KorvaneDSP::exactlyEqual (std::fmod (hz, 1000.0f), 0.0f)) ? 0 : 2;
        return juce::String (hz / 1000.0f, decimals) + " kHz";
    }

    return juce::String ((juce::int64) hz) + " Hz";
}

juce::String crossoverLabel (int index)
{
    if (index == 1)
        return "250 Hz";
    if (index == 2)
        return juce::String (3.0, 0) + " kHz";
    return {};
}

juce::String bandRangeLabel (int band, float lowMidHz, float midHighHz)
{
    if (band == 0)
        return "BELOW " + formatHz (lowMidHz);
    if (band == 1)
        return formatHz (lowMidHz) + " TO " + formatHz (midHighHz);
    return "ABOVE " + formatHz (midHighHz);
}
} // namespace KorvaneGUI
