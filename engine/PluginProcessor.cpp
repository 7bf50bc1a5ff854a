#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/PresetManager.h"

TheKorvaneAudioProcessor::TheKorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "PARAMETERS", createParameterLayout())
{
    jassert ((size_t) getParameters().size() <= maxParameters);
    for (auto* parameter : getParameters())
        parameter->addListener (this);
    apvts.state.addListener (this);

    autoGainRaw = apvts.getRawParameterValue ("autoGain");
    bypassRaw = apvts.getRawParameterValue ("bypass");
    bypassParameter = apvts.getParameter ("bypass");

    slotA = apvts.copyState();
    slotB = slotA.createCopy();

    // Restores edited or deleted factory files on every construction; failures don't stop it.
    PresetManager::installFactoryPresets (slotA, getPresetEligibleParameterIDs(), apvts);

    for (int band = 0; band < numBands; ++band)
    {
        modeRaw[(size_t) band] = apvts.getRawParameterValue (bandParamId (band, "Mode"));
        driveRaw[(size_t) band] = apvts.getRawParameterValue (bandParamId (band, "DriveDb"));
        mixRaw[(size_t) band] = apvts.getRawParameterValue (bandParamId (band, "MixPct"));
    }
    outputTrimRaw = apvts.getRawParameterValue ("outputTrimDb");
    globalMixRaw = apvts.getRawParameterValue ("globalMixPct");
    crossoverLowMidRaw = apvts.getRawParameterValue ("crossoverLowMidHz");
    crossoverMidHighRaw = apvts.getRawParameterValue ("crossoverMidHighHz");
    for (int band = 0; band < numBands; ++band)
        soloRaw[(size_t) band] = apvts.getRawParameterValue (bandParamId (band, "Solo"));
}

TheKorvaneAudioProcessor::~TheKorvaneAudioProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    apvts.state.removeListener (this);
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

const juce::String TheKorvaneAudioProcessor::getName() const { return "The Korvane"; }

// Oversamplers and buffers stay allocated until the next prepare or destruction.
void TheKorvaneAudioProcessor::releaseResources() {}

double TheKorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TheKorvaneAudioProcessor::acceptsMidi() const { return false; }
bool TheKorvaneAudioProcessor::producesMidi() const { return false; }
bool TheKorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* TheKorvaneAudioProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* TheKorvaneAudioProcessor::createEditor()
{
    return new TheKorvaneAudioProcessorEditor (*this);
}

bool TheKorvaneAudioProcessor::hasEditor() const { return true; }

int TheKorvaneAudioProcessor::getNumPrograms() { return 1; }
int TheKorvaneAudioProcessor::getCurrentProgram() { return 0; }
void TheKorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String TheKorvaneAudioProcessor::getProgramName (int) { return {}; }
void TheKorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TheKorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TheKorvaneAudioProcessor();
}
