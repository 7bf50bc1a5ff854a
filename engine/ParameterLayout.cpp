#include "engine/CharacterMode.h"
#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr const char* kBandPrefixes[TheKorvaneAudioProcessor::numBands] { "low", "mid", "high" };

juce::String titleCase (const juce::String& label)
{
    return label.substring (0, 1) + label.substring (1).toLowerCase();
}

/** The Mid/High crossover moves on a 0.4 skew like the Low/Mid one, but only ever lands on
    multiples of 10 Hz: the skew comes from a plain base range kept inside the conversions, and
    snapping happens in both directions. */
juce::NormalisableRange<float> makeMidHighCrossoverRange()
{
    const juce::NormalisableRange<float> base { 1100.0f, 12000.0f, 1.0f, 0.4f, false };

    auto snap = [] (float, float, float v)
    {
        return juce::jlimit (1100.0f, 12000.0f, std::round (v / 10.0f) * 10.0f);
    };

    juce::NormalisableRange<float> range {
        1100.0f, 12000.0f,
        [base, snap] (float start, float end, float proportion) { return snap (start, end, base.convertFrom0to1 (proportion)); },
        [base] (float, float, float value) { return base.convertTo0to1 (value); },
        snap
    };
    range.interval = 10.0f;
    return range;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      const juce::String& unit)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false);
}
} // namespace

juce::String TheKorvaneAudioProcessor::bandParamId (int band, const char* suffix)
{
    return juce::String (kBandPrefixes[band]) + suffix;
}

juce::String TheKorvaneAudioProcessor::bandLabel (int band)
{
    static const char* const labels[numBands] { "LOW", "MID", "HIGH" };
    return labels[band];
}

juce::AudioProcessorValueTreeState::ParameterLayout TheKorvaneAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    juce::StringArray characterNames;
    for (auto* name : KorvaneDSP::characterModeNames)
        characterNames.add (name);

    for (int band = 0; band < numBands; ++band)
    {
        const auto label = bandLabel (band);
        params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { bandParamId (band, "Mode"), 0 },
                                                                        label + " Mode", characterNames, 0));
        params.push_back (makeFloat (bandParamId (band, "DriveDb"), label + " Drive", { 0.0f, 24.0f, 0.01f }, 0.0f, "dB"));
        params.push_back (makeFloat (bandParamId (band, "MixPct"), label + " Mix", { 0.0f, 100.0f, 0.1f }, 100.0f, "%"));
    }

    params.push_back (makeFloat ("outputTrimDb", "Output Trim", { -24.0f, 24.0f, 0.01f }, 0.0f, "dB"));
    params.push_back (makeFloat ("globalMixPct", "Global Mix", { 0.0f, 100.0f, 0.1f }, 100.0f, "%"));

    for (int band = 0; band < numBands; ++band)
        params.push_back (makeBool (bandParamId (band, "Solo"), titleCase (bandLabel (band)) + " Solo"));

    params.push_back (makeFloat ("crossoverLowMidHz", "Low/Mid Crossover", { 60.0f, 900.0f, 1.0f, 0.4f }, 250.0f, "Hz"));
    params.push_back (makeFloat ("crossoverMidHighHz", "Mid/High Crossover", makeMidHighCrossoverRange(), 3000.0f, "Hz"));

    params.push_back (makeBool ("bypass", "Bypass"));
    params.push_back (makeBool ("autoGain", "Auto Gain"));

    return { params.begin(), params.end() };
}
