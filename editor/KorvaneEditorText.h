#pragma once

#include <juce_core/juce_core.h>

/** Texts the editor's face builds from parameter values; pure functions, no editor needed. */
namespace KorvaneGUI
{
/** A frequency as the face shows it: whole hertz below 1 kHz ("999 Hz"), kilohertz above, with two
    decimals unless the value is a whole kilohertz or at least 10 kHz ("2.50 kHz", "3 kHz", "10 kHz").
*/
juce::String formatHz (float hz);

/** The default crossover frequency at a divider: 1 gives "250 Hz", 2 "3 kHz", anything else nothing. */
juce::String crossoverLabel (int index);

/** A band's heading subtitle for the given crossovers: "BELOW 250 Hz", "250 Hz TO 3 kHz", "ABOVE 3 kHz". */
juce::String bandRangeLabel (int band, float lowMidHz, float midHighHz);
} // namespace KorvaneGUI
