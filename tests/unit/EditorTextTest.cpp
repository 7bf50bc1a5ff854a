/*
 * Unit tests for the editor's text helpers and the Auto Gain button's tooltip. They check
 * frequency and crossover labels, one-decimal dB text, the parsing of numbers typed into knob
 * fields, and a tooltip that reads the live compensation each time it is asked. Each table-driven
 * test streams the failing input after its expectation so a failure names the case.
 */
#include "editor/KorvaneAutoGainButton.h"
#include "editor/KorvaneEditorText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace KorvaneGUI;

// Below 1 kHz the hertz value is cut to a whole number (999.9 gives 999). Above that, whole
// kilohertz drop the decimals and other values show two. So 9999 shows "10.00 kHz": it rounds to
// ten, but the input is not a whole kilohertz.
TEST (FormatHz, WholeHertzBelowAKilohertzAndKilohertzAbove)
{
    const struct
    {
        float hz;
        const char* text;
    } cases[] {
        { 60.0f, "60 Hz" },      { 250.0f, "250 Hz" },     { 250.4f, "250 Hz" },     { 999.9f, "999 Hz" },
        { 1000.0f, "1 kHz" },    { 1100.0f, "1.10 kHz" },  { 1234.0f, "1.23 kHz" },  { 2500.0f, "2.50 kHz" },
        { 3000.0f, "3 kHz" },    { 9999.0f, "10.00 kHz" }, { 10000.0f, "10 kHz" },   { 10010.0f, "10.01 kHz" },
        { 12000.0f, "12 kHz" },  { 12340.0f, "12.34 kHz" },
        // Values a host may send that no range allows: harmless text, never an undefined conversion.
        { std::numeric_limits<float>::quiet_NaN(), "0 Hz" },
        { std::numeric_limits<float>::infinity(), "0 Hz" },
        { -std::numeric_limits<float>::infinity(), "0 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatHz (c.hz), c.text) << c.hz;
}

// Only crossover indices 1 and 2 have labels. Band 0 reads from below the low edge, band 1 spans
// both edges and band 2 reads from above the high edge.
TEST (FormatHz, CrossoverLabelsAndBandRanges)
{
    EXPECT_EQ (crossoverLabel (1), "250 Hz");
    EXPECT_EQ (crossoverLabel (2), "3 kHz");
    for (const auto index : { -1, 0, 3 })
        EXPECT_TRUE (crossoverLabel (index).isEmpty()) << index;

    EXPECT_EQ (bandRangeLabel (0, 250.0f, 3000.0f), "BELOW 250 Hz");
    EXPECT_EQ (bandRangeLabel (1, 250.0f, 3000.0f), "250 Hz TO 3 kHz");
    EXPECT_EQ (bandRangeLabel (2, 250.0f, 3000.0f), "ABOVE 3 kHz");
    EXPECT_EQ (bandRangeLabel (1, 900.0f, 10000.0f), "900 Hz TO 10 kHz");
}

// Values that round to zero in the tenths, such as -0.049, must print "0.0" and not "-0.0".
TEST (FormatTenthsDb, OneDecimalAndNeverANegativeZero)
{
    const struct
    {
        float db;
        const char* text;
    } cases[] {
        { 0.0f, "0.0" },   { -0.0f, "0.0" }, { -0.0009f, "0.0" }, { -0.049f, "0.0" }, { 0.04f, "0.0" },
        { -0.06f, "-0.1" }, { -6.02f, "-6.0" }, { 3.46f, "3.5" },   { 12.0f, "12.0" }, { -47.95f, "-48.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatTenthsDb (c.db), c.text) << c.db;
}

// The unit matches without regard to case ("-3.2db" against "dB"), and spaces may surround the
// number and unit. Exponents, inf, nan, a doubled sign, a second separator and any text left after
// the unit are all rejected. With an empty unit, any trailing unit is refused.
TEST (TypedNumbers, KnobFieldsReadAPointOrACommaAndTheirUnitAndNothingElse)
{
    const auto none = std::optional<double>();
    const struct
    {
        const char* text;
        const char* unit;
        std::optional<double> expected;
    } cases[] {
        { "55", "%", 55.0 },        { "7,5", "%", 7.5 },        { "7.5", "%", 7.5 },       { " 55 % ", "%", 55.0 },
        { "55%", "%", 55.0 },       { "+3,20 dB", "dB", 3.2 },  { "-3.2db", "dB", -3.2 },  { ",5", "%", 0.5 },
        { "5,", "%", 5.0 },         { "0", "dB", 0.0 },         { "-0", "dB", 0.0 },        { "12", "", 12.0 },
        { "abc", "%", none },       { "", "%", none },          { "  ", "%", none },       { "%", "%", none },
        { "-", "dB", none },        { ",", "%", none },         { "55 dB", "%", none },    { "12 dB", "", none },
        { "5 5", "%", none },       { "7,5,1", "%", none },     { "7.5,1", "%", none },    { "1e3", "%", none },
        { "inf", "dB", none },      { "nan", "dB", none },      { "x7", "%", none },       { "--7", "dB", none },
        // Text after the unit: the unit has to be all that follows the number.
        { "55 %x", "%", none },     { "-3 dBFS", "dB", none },  { "12 dB!", "dB", none },  { "55%%", "%", none },
        { "12 dB dB", "dB", none },
    };

    for (const auto& c : cases)
    {
        const auto value = parseTypedValue (c.text, c.unit);
        // ASSERT stops this case when presence differs, so the dereference below never reads an
        // empty expected value.
        ASSERT_EQ (value.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (value)
        {
            EXPECT_DOUBLE_EQ (*value, *c.expected) << '"' << c.text << '"';
        }
    }
}

// The out-parameter receives how many characters were consumed. Reading stops at the first
// character that cannot continue the number, such as a second point.
TEST (TypedNumbers, DigitsAreScaledOnceAndOnlyTheNumberIsRead)
{
    int used = -1;
    // Exact equality is used here, so 1.105 times 1000 must come out as exactly 1105.
    EXPECT_EQ (readTypedNumber ("1.105", 1000.0, false, &used), 1105.0);
    EXPECT_EQ (used, 5);
    EXPECT_EQ (readTypedNumber ("2.5.7", 1.0, false, &used), 2.5);
    EXPECT_EQ (used, 3);
    EXPECT_EQ (readTypedNumber ("1,5", 1.0, false, &used), 1.0); // a point only: stops at the comma
    EXPECT_EQ (used, 1);
    EXPECT_EQ (readTypedNumber ("1,5", 1.0, true), 1.5);
    // Four hundred nines overflow a double, and the result is empty rather than infinite.
    EXPECT_FALSE (readTypedNumber (juce::String::repeatedString ("9", 400), 1.0, true).has_value()); // beyond a double
}

// Positive amounts get a plus sign and zero-rounded ones get none. NaN reads as 0.0 dB, and the
// amount is stated even when the button is off.
TEST (AutoGainTooltip, StatesTheLiveCompensation)
{
    const juce::String tail = " for the current saturation's net level change (Output Trim's own value is untouched). Click to toggle.";
    const struct
    {
        bool on;
        float db;
        const char* amount;
    } cases[] {
        { true, 0.0f, "0.0 dB" },   { true, 0.049f, "0.0 dB" },  { true, -0.049f, "0.0 dB" }, { true, 0.05f, "+0.1 dB" },
        { true, 2.46f, "+2.5 dB" }, { false, -3.21f, "-3.2 dB" }, { false, 0.0f, "0.0 dB" },
        { true, std::numeric_limits<float>::quiet_NaN(), "0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoGainButton::tooltipFor (c.on, c.db),
                   juce::String ("Auto Gain -- ") + (c.on ? "on" : "off") + ". Compensating " + c.amount + tail)
            << c.db;
}

// Without a provider, the tooltip reads as off with 0.0 dB.
TEST (AutoGainTooltip, ButtonAsksItsProviderEachTime)
{
    AutoGainButton button ("AUTO");
    EXPECT_EQ (button.getTooltip(), AutoGainButton::tooltipFor (false, 0.0f));
    EXPECT_EQ (button.getTitle(), "Auto Gain");

    float live = 1.26f;
    button.valueProvider = [&live] { return live; };
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getTooltip(), AutoGainButton::tooltipFor (true, 1.26f));
    // The value changes with no further call on the button, so the next tooltip must reflect it.
    live = -0.5f;
    EXPECT_TRUE (button.getTooltip().contains ("Compensating -0.5 dB"));
}
