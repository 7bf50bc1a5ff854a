#pragma once

#include "engine/PluginProcessor.h"
#include "support/MessagePump.h"

#include <functional>

/** Drives a processor the way a host does: layout, prepare, parameter changes, blocks of audio. */
namespace harness
{
inline void prepare (TheKorvaneAudioProcessor& processor, double sampleRate, int blockSize, int numChannels = 2)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Sets a parameter by its plain (unnormalised) value. */
inline void set (TheKorvaneAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* param = processor.apvts.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** One host gesture on a parameter: begin, each plain value in turn, end. */
inline void gesture (TheKorvaneAudioProcessor& processor, const juce::String& id, std::initializer_list<float> plainValues)
{
    auto* param = processor.apvts.getParameter (id);
    jassert (param != nullptr);
    param->beginChangeGesture();
    for (auto value : plainValues)
        set (processor, id, value);
    param->endChangeGesture();
}

/** Processes the buffer in place, in host blocks of the given length. */
inline void process (TheKorvaneAudioProcessor& processor, juce::AudioBuffer<float>& audio, int hostBlock, int startSample = 0,
                     int numSamples = -1)
{
    if (numSamples < 0)
        numSamples = audio.getNumSamples() - startSample;

    juce::MidiBuffer midi;
    for (int offset = startSample; offset < startSample + numSamples; offset += hostBlock)
    {
        const auto length = juce::jmin (hostBlock, startSample + numSamples - offset);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), offset, length);
        processor.processBlock (block, midi);
    }
}

/** A test signal per channel: a sum of sines, different on each channel. */
inline juce::AudioBuffer<float> sines (int numChannels, int numSamples, double sampleRate, float amplitude = 0.4f)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto v = 0.7 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 37.0 * ch) * t)
                           + 0.3 * std::sin (juce::MathConstants<double>::twoPi * (1750.0 + 90.0 * ch) * t);
            audio.setSample (ch, i, amplitude * (float) v);
        }
    return audio;
}

/** The largest absolute difference between neighbouring samples in [start, end) of any channel. */
inline float largestStep (const juce::AudioBuffer<float>& audio, int start, int end)
{
    float largest = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = juce::jmax (1, start); i < end; ++i)
            largest = juce::jmax (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));
    return largest;
}

/** Runs blocks of silence on the calling thread, pumping messages, until the condition holds. */
template <typename Condition>
bool runAudioAndMessagesUntil (TheKorvaneAudioProcessor& processor, Condition condition, int maxBlocks = 3000, int blockSize = 128)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < maxBlocks; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        pumpMessages (1);
        if (condition())
            return true;
    }
    return false;
}

/** Runs audio until a recall has been applied (the preset name becomes expectedName) and faded
    back in. */
inline bool completeRecall (TheKorvaneAudioProcessor& processor, const juce::String& expectedName, int maxBlocks = 2000)
{
    if (! runAudioAndMessagesUntil (processor, [&] { return processor.getPresetIdentity().name == expectedName; }, maxBlocks, 64))
        return false;

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    for (int j = 0; j < 20; ++j)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
    return true;
}

inline bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)))
                return false;
    return true;
}
} // namespace harness
