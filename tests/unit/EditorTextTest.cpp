#include "editor/KorvaneAutoGainButton.h"
#include "editor/KorvaneEditorText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KorvaneGUI;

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

TEST (AutoGainTooltip, ButtonAsksItsProviderEachTime)
{
    AutoGainButton button ("AUTO");
    EXPECT_EQ (button.getTooltip(), AutoGainButton::tooltipFor (false, 0.0f));
    EXPECT_EQ (button.getTitle(), "Auto Gain");

    float live = 1.26f;
    button.valueProvider = [&live] { return live; };
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getTooltip(), AutoGainButton::tooltipFor (true, 1.26f));
    live = -0.5f;
    EXPECT_TRUE (button.getTooltip().contains ("Compensating -0.5 dB"));
}
