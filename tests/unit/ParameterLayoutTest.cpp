/*
 * Checks the parameter layout a host sees from a newly built processor. kRows lists, in host
 * order, each parameter's ID, name, range, default and unit, and the first test walks
 * getParameters() against it index by index. The other tests use param() to probe the crossover
 * mapping, how typed text snaps to legal values, and the mode labels.
 */
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter: start, end, interval and skew mirror the NormalisableRange, defaultValue
// is in real units, defaultText is how the default prints, and unit is the label, which is empty
// for choices and toggles.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* defaultText;
    const char* unit;
};

// Host order, names, ranges and defaults as a host sees them.
const ParameterRow kRows[] {
    { "lowMode", "LOW Mode", 0, 3, 1, 1, 0, "Soft", "" },
    { "lowDriveDb", "LOW Drive", 0, 24, 0.01f, 1, 0, "0.00", "dB" },
    { "lowMixPct", "LOW Mix", 0, 100, 0.1f, 1, 100, "100.0", "%" },
    { "midMode", "MID Mode", 0, 3, 1, 1, 0, "Soft", "" },
    { "midDriveDb", "MID Drive", 0, 24, 0.01f, 1, 0, "0.00", "dB" },
    { "midMixPct", "MID Mix", 0, 100, 0.1f, 1, 100, "100.0", "%" },
    { "highMode", "HIGH Mode", 0, 3, 1, 1, 0, "Soft", "" },
    { "highDriveDb", "HIGH Drive", 0, 24, 0.01f, 1, 0, "0.00", "dB" },
    { "highMixPct", "HIGH Mix", 0, 100, 0.1f, 1, 100, "100.0", "%" },
    { "outputTrimDb", "Output Trim", -24, 24, 0.01f, 1, 0, "0.00", "dB" },
    { "globalMixPct", "Global Mix", 0, 100, 0.1f, 1, 100, "100.0", "%" },
    { "lowSolo", "Low Solo", 0, 1, 1, 1, 0, "Off", "" },
    { "midSolo", "Mid Solo", 0, 1, 1, 1, 0, "Off", "" },
    { "highSolo", "High Solo", 0, 1, 1, 1, 0, "Off", "" },
    { "crossoverLowMidHz", "Low/Mid Crossover", 60, 900, 1, 0.4f, 250, "250", "Hz" },
    { "crossoverMidHighHz", "Mid/High Crossover", 1100, 12000, 10, 1, 3000, "3000", "Hz" },
    { "bypass", "Bypass", 0, 1, 1, 1, 0, "Off", "" },
    { "autoGain", "Auto Gain", 0, 1, 1, 1, 0, "Off", "" },
};

struct ParameterLayoutTest : ::testing::Test
{
    TheKorvaneAudioProcessor processor;

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesEighteenParametersInTableOrder)
{
    const auto& params = processor.getParameters();
    // The counts must match before the loop, since kRows is indexed by host position.
    ASSERT_EQ (params.size(), (int) std::size (kRows));

    for (int index = 0; index < params.size(); ++index)
    {
        const auto& row = kRows[index];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getParameterIndex(), index);
        // A limit of 100 characters, so the full name comes back untruncated.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.unit);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 0);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is stored normalised; converting back gives real units, e.g. 250 for the
        // low/mid crossover.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
    }
}

TEST_F (ParameterLayoutTest, BandIdsAndLabelsComposeFromTheirTables)
{
    // The band ID is the band's lower-case name joined to the suffix, and the label is the
    // upper-case band name.
    EXPECT_EQ (TheKorvaneAudioProcessor::bandParamId (0, "Mode"), "lowMode");
    EXPECT_EQ (TheKorvaneAudioProcessor::bandParamId (1, "DriveDb"), "midDriveDb");
    EXPECT_EQ (TheKorvaneAudioProcessor::bandParamId (2, "Solo"), "highSolo");
    EXPECT_EQ (TheKorvaneAudioProcessor::bandLabel (0), "LOW");
    EXPECT_EQ (TheKorvaneAudioProcessor::bandLabel (2), "HIGH");
}

TEST_F (ParameterLayoutTest, CrossoverRangesSkewAndSnap)
{
    // The table says skew 1, yet 0.5 maps to 3030 Hz, not the linear 1100 + 0.5 × 10900 = 6550 Hz.
    // So this range's conversion puts about 3000 Hz near the middle and snaps to 10 Hz steps,
    // while both ends stay exact.
    auto& midHigh = param (ParameterIds::crossoverMidHighHz);
    EXPECT_FLOAT_EQ (midHigh.convertFrom0to1 (0.5f), 3030.0f);
    EXPECT_NEAR (midHigh.convertTo0to1 (3000.0f), 0.4972f, 1.0e-4f);
    EXPECT_FLOAT_EQ (midHigh.convertFrom0to1 (0.0f), 1100.0f);
    EXPECT_FLOAT_EQ (midHigh.convertFrom0to1 (1.0f), 12000.0f);

    // Plain skew 0.4: 60 + 840 × 0.5^(1/0.4) ≈ 208.5, which snaps to 208; back, ((250 − 60) /
    // 840)^0.4 ≈ 0.5518.
    auto& lowMid = param (ParameterIds::crossoverLowMidHz);
    EXPECT_FLOAT_EQ (lowMid.convertFrom0to1 (0.5f), 208.0f);
    EXPECT_NEAR (lowMid.convertTo0to1 (250.0f), 0.5518f, 1.0e-4f);
}

TEST_F (ParameterLayoutTest, TypedValuesSnapToLegalValues)
{
    // Expected is the stored value after clamping and snapping, e.g. 1105 → 1110, 500 → 1100,
    // 3.456 → 3.46, and a mode label maps to its choice index.
    struct Case { const char* id; const char* typed; float expected; };
    const Case cases[] {
        { ParameterIds::crossoverMidHighHz, "1104", 1100.0f },
        { ParameterIds::crossoverMidHighHz, "1105", 1110.0f },
        { ParameterIds::crossoverMidHighHz, "12004", 12000.0f },
        { ParameterIds::crossoverMidHighHz, "500", 1100.0f },
        { ParameterIds::crossoverLowMidHz, "250.4", 250.0f },
        { ParameterIds::lowDriveDb, "3.456", 3.46f },
        { ParameterIds::globalMixPct, "200", 100.0f },
        { ParameterIds::midMode, "Punchy", 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        auto& p = param (c.id);
        p.setValueNotifyingHost (p.getValueForText (c.typed));
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), c.expected, 1.0e-3f);
    }
}

TEST_F (ParameterLayoutTest, ModeAtTopOfRangeIsVintage)
{
    auto& mode = param (ParameterIds::highMode);
    // Normalised 1.0 is the top of the 0–3 choice range, so the raw value is index 3.
    mode.setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::highMode)->load(), 3.0f);
    EXPECT_EQ (mode.getCurrentValueAsText(), "Vintage");
}
