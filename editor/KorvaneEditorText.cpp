/*
 * Text helpers for the editor: frequency and decibel formatting that writes digits without a
 * locale, and a hand-written reader for typed numbers. The reader takes an optional sign, digits
 * and one decimal point, then scales the result. parseTypedValue accepts the number alone or
 * followed by the given unit label.
 */
#include "editor/KorvaneEditorText.h"

#include "engine/ExactCompare.h"

#include <charconv>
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
        // Two decimals from 1 to 10 kHz unless the value is a whole kHz; e.g. 3030 gives "3.03
        // kHz".
        const auto decimals = (hz >= 10000.0f || KorvaneDSP::exactlyEqual (std::fmod (hz, 1000.0f), 0.0f)) ? 0 : 2;
        return juce::String (hz / 1000.0f, decimals) + " kHz";
    }

    // Below 1 kHz the value is truncated to whole hertz, e.g. 249.9 gives "249 Hz".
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

juce::String formatDecimal (double value, int decimals)
{
    // Room for the longest double in fixed notation and the decimals; to_chars knows no locale.
    char text[400];
    const auto end = std::end (text);
    // Positive decimals give fixed notation capped at 20 places; zero or fewer give the general
    // form with six significant digits.
    const auto written = decimals > 0 ? std::to_chars (text, end, value, std::chars_format::fixed, juce::jmin (decimals, 20))
                                      : std::to_chars (text, end, value, std::chars_format::general, 6);
    // A failed conversion gives an empty string.
    return written.ec == std::errc() ? juce::String (text, (size_t) (written.ptr - text)) : juce::String();
}

juce::String formatTenthsDb (float db)
{
    // Rounded first and written from the rounded value, so the sign of a zero never shows.
    const auto tenths = std::round ((double) db * 10.0);
    // E.g. -0.04 rounds to -0 tenths, which is taken as 0 and prints "0.0", while 1.26 prints
    // "1.3".
    return formatDecimal (KorvaneDSP::exactlyEqual (tenths, 0.0) ? 0.0 : tenths / 10.0, 1);
}

std::optional<double> readTypedNumber (const juce::String& text, double scale, bool commaIsPoint, int* charsRead)
{
    auto p = text.getCharPointer();
    const auto start = p;
    bool negative = false;
    // Only one leading sign is read; a second sign stops the reading before any digit.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    double digits = 0.0;
    int fractionDigits = 0;
    bool anyDigit = false, point = false;
    for (;; ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            // Digits build one whole number, and the point only counts the digits after it, so
            // "12.5" builds 125 with one fraction digit.
            digits = digits * 10.0 + (double) (c - '0');
            fractionDigits += point ? 1 : 0;
            anyDigit = true;
        }
        else if ((c == '.' || (commaIsPoint && c == ',')) && ! point)
        {
            // Only the first point is taken; a second one ends the number.
            point = true;
        }
        else
        {
            break;
        }
    }

    if (charsRead != nullptr)
        *charsRead = (int) (p.getAddress() - start.getAddress()); // only ASCII was read

    // E.g. "-12.5" with scale 1000 gives -125 * 1000 / 10 = -12500.
    const auto value = (negative ? -digits : digits) * scale / std::pow (10.0, fractionDigits);
    // No digits, as in "+" or ".", or a result too large to be finite gives nothing.
    if (! anyDigit || ! std::isfinite (value))
        return {};

    return value;
}

std::optional<double> parseTypedValue (const juce::String& text, const juce::String& unitLabel)
{
    const auto t = text.trim();
    int used = 0;
    const auto value = readTypedNumber (t, 1.0, true, &used);
    if (! value)
        return {};

    // Whatever follows must be empty or the unit label, compared without case; e.g. "3,5 db" with
    // "dB" gives 3.5, while "3.5 x" gives nothing.
    const auto rest = t.substring (used).trimStart();
    if (rest.isEmpty() || (unitLabel.isNotEmpty() && rest.equalsIgnoreCase (unitLabel.trim())))
        return value;

    return {};
}
} // namespace KorvaneGUI
