#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/ParameterIds.h"
#include "engine/PresetManager.h"
#include "engine/StateNames.h"

TheKorvaneAudioProcessor::TheKorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, StateNames::parametersType, createParameterLayout())
{
    jassert ((size_t) getParameters().size() <= maxParameters);
    for (auto* parameter : getParameters())
        parameter->addListener (this);
    apvts.state.addListener (this);

    autoGainRaw = apvts.getRawParameterValue (ParameterIds::autoGain);
    bypassRaw = apvts.getRawParameterValue (ParameterIds::bypass);
    bypassParameter = apvts.getParameter (ParameterIds::bypass);

    slotA = apvts.copyState();
    slotB = slotA.createCopy();

    // Restores edited or deleted factory files on every construction; failures don't stop it.
    PresetManager::installFactoryPresets (slotA, getPresetEligibleParameterIDs(), apvts);

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& ids = ParameterIds::bands[band];
        modeRaw[band] = apvts.getRawParameterValue (ids.mode);
        driveRaw[band] = apvts.getRawParameterValue (ids.driveDb);
        mixRaw[band] = apvts.getRawParameterValue (ids.mixPct);
        soloRaw[band] = apvts.getRawParameterValue (ids.solo);
    }
    outputTrimRaw = apvts.getRawParameterValue (ParameterIds::outputTrimDb);
    globalMixRaw = apvts.getRawParameterValue (ParameterIds::globalMixPct);
    crossoverLowMidRaw = apvts.getRawParameterValue (ParameterIds::crossoverLowMidHz);
    crossoverMidHighRaw = apvts.getRawParameterValue (ParameterIds::crossoverMidHighHz);
}

TheKorvaneAudioProcessor::~TheKorvaneAudioProcessor()
{
    // Before anything goes: posted work still waiting never runs, and work running on the message
    // thread while a host frees us on its own thread finishes first.
    messageThreadWork.close();
    // Our tree listener stays: the parameter state's timer may be calling the tree's listeners on
    // the message thread right now, and the list must not change under it. The closed gate keeps
    // the listener out, the state stops its timer (waiting for a flush that runs) before the tree
    // goes, and the listener goes with the tree.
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

// JUCE's LV2 wrapper writes the host's `enabled` port into the bypass parameter on every block,
// which would pin our Bypass to the port. So under LV2 the host gets no bypass parameter: the port
// arrives through processBlockBypassed, our Bypass stays a parameter of its own, and either one
// bypasses through the same latency-aligned crossfade. Other formats use the parameter as the
// host's bypass.
juce::AudioProcessorParameter* TheKorvaneAudioProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

juce::AudioProcessorEditor* TheKorvaneAudioProcessor::createEditor()
{
    return new TheKorvaneAudioProcessorEditor (*this);
}

bool TheKorvaneAudioProcessor::hasEditor() const { return true; }

// Presets are files of our own, not programs. JUCE's LV2 wrapper turns each program into a preset
// in the bundle's manifest, which for our one unnamed program is a blank entry that does nothing;
// it reads the count nowhere else, so under LV2 there are none. Other formats keep the one program
// their hosts expect.
int TheKorvaneAudioProcessor::getNumPrograms() { return wrapperType == wrapperType_LV2 ? 0 : 1; }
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
