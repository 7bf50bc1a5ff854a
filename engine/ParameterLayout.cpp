/*
 * Builds the parameter layout that the processor's value-tree state is created from. Each band
 * gets a character-mode choice, a drive and a mix. Output trim and global mix follow, then each
 * band's solo switch, the two crossover frequencies, bypass and auto gain. The order of the
 * push_back calls is the order of the parameters in the layout. The helpers give every parameter
 * ID version 0 and attach its unit label.
 */
#include "engine/CharacterMode.h"
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/TitleCase.h"

#include <cmath>

namespace
{
/** The Mid/High crossover moves on a 0.4 skew like the Low/Mid one, but only ever lands on
    multiples of 10 Hz: the skew comes from a plain base range kept inside the conversions, and
    snapping happens in both directions. */
juce::NormalisableRange<float> makeMidHighCrossoverRange()
{
    // The skew curve lives only in this base range, which the lambdas capture, so
    // position-to-value and value-to-position keep the 0.4 curve while the custom range adds 10 Hz
    // snapping.
    const juce::NormalisableRange<float> base { 1100.0f, 12000.0f, 1.0f, 0.4f, false };

    // Rounds to the nearest 10 Hz, then clamps: 1234.6 becomes round(123.46) × 10 = 1230, and
    // 11996 becomes 12000.
    auto snap = [] (float, float, float v)
    {
        return juce::jlimit (1100.0f, 12000.0f, std::round (v / 10.0f) * 10.0f);
    };

    // Positions from a host go through the skew and then snap, so every position lands on a
    // multiple of 10 Hz; the reverse mapping uses the unsnapped base, and snapToLegalValue uses
    // the same snap.
    juce::NormalisableRange<float> range {
        1100.0f, 12000.0f,
        [base, snap] (float start, float end, float proportion) { return snap (start, end, base.convertFrom0to1 (proportion)); },
        [base] (float, float, float value) { return base.convertTo0to1 (value); },
        snap
    };
    // Stores the 10 Hz step on the range itself, for code that reads the interval rather than
    // calling the snap function.
    range.interval = 10.0f;
    return range;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      const juce::String& unit)
{
    // The unit string becomes the parameter's label, which is shown next to its value.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name)
{
    // Every switch made here starts off.
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}
} // namespace

// Nothing checks the range here: band must be a valid index into ParameterIds::bands.
juce::String TheKorvaneAudioProcessor::bandParamId (int band, const char* suffix)
{
    return juce::String (ParameterIds::bands[band].prefix) + suffix;
}

juce::String TheKorvaneAudioProcessor::bandLabel (int band)
{
    return ParameterIds::bands[band].label;
}

juce::AudioProcessorValueTreeState::ParameterLayout TheKorvaneAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    juce::StringArray characterNames;
    for (auto* name : KorvaneDSP::characterModeNames)
        characterNames.add (name);

    namespace Ids = ParameterIds;
    namespace Defaults = ParameterDefaults;

    for (const auto& band : Ids::bands)
    {
        const juce::String label { band.label };
        // Default index 0 selects the first name in KorvaneDSP::characterModeNames.
        params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { band.mode, 0 },
                                                                        label + " Mode", characterNames, 0));
        params.push_back (makeFloat (band.driveDb, label + " Drive", { 0.0f, 24.0f, 0.01f }, Defaults::driveDb, "dB"));
        params.push_back (makeFloat (band.mixPct, label + " Mix", { 0.0f, 100.0f, 0.1f }, Defaults::mixPct, "%"));
    }

    params.push_back (makeFloat (Ids::outputTrimDb, "Output Trim", { -24.0f, 24.0f, 0.01f }, Defaults::outputTrimDb, "dB"));
    params.push_back (makeFloat (Ids::globalMixPct, "Global Mix", { 0.0f, 100.0f, 0.1f }, Defaults::globalMixPct, "%"));

    // Solo names pass the label through titleCase, while the other band names use the label as it
    // stands.
    for (const auto& band : Ids::bands)
        params.push_back (makeBool (band.solo, KorvaneText::titleCase (band.label) + " Solo"));

    // Unlike Mid/High, this crossover uses a plain skewed range with a 1 Hz step.
    params.push_back (makeFloat (Ids::crossoverLowMidHz, "Low/Mid Crossover", { 60.0f, 900.0f, 1.0f, 0.4f },
                                 Defaults::crossoverLowMidHz, "Hz"));
    params.push_back (makeFloat (Ids::crossoverMidHighHz, "Mid/High Crossover", makeMidHighCrossoverRange(),
                                 Defaults::crossoverMidHighHz, "Hz"));

    params.push_back (makeBool (Ids::bypass, "Bypass"));
    params.push_back (makeBool (Ids::autoGain, "Auto Gain"));

    // The layout takes ownership of the parameters and keeps their order.
    return { params.begin(), params.end() };
}
