#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

/** A number with a point and the given decimals (for none: six significant digits, as JUCE writes
    it). JUCE's own number text follows the process-wide C++ locale, which a host may set to a comma
    decimal, while every reader here takes a point. */
juce::String formatDecimal (double value, int decimals);

/** A level in dB with one decimal, as the meters show it: a level that rounds to zero reads "0.0",
    never "-0.0". */
juce::String formatTenthsDb (float db);

/** The number typed text starts with: an optional sign, digits, and at most one decimal mark with
    more digits; reading stops where that ends. The mark is a point, or also a comma when
    `commaIsPoint` is set, whatever the process locale. The digits are gathered as a whole number
    and scaled by `scale` once, so "1.105" at 1000 is exactly 1105. Nothing when no digit was read or
    the number is beyond a double; `charsRead`, when given, receives how much of the text it took.
*/
std::optional<double> readTypedNumber (const juce::String& text, double scale, bool commaIsPoint, int* charsRead = nullptr);

/** A value typed into a knob's field: blanks around it, a number with a point or a comma for its
    decimal mark, optionally followed by the parameter's unit ("55 %", "-3,2 dB"). Nothing for any
    other text, so a typing slip leaves the value where it was. */
std::optional<double> parseTypedValue (const juce::String& text, const juce::String& unitLabel);
} // namespace KorvaneGUI
