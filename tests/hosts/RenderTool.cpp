// Renders a WAV file through the processor, block by block, as a host would. Host tests compare
// what a real host produced with this reference.
//
//   korvane_render --input IN.wav --output OUT.wav [--block N] [--param ID=PLAIN_VALUE ...]
//                  [--host-param NAME=NORMALISED_VALUE ...]   (by name and 0..1 value, as a host sets it)
//                  [--params-after-prepare 1]   (as hosts that send parameters with the first block)
//
// Prints "latency N" (samples) on success.

#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include "FloatWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
// Reports the error on stderr and gives exit code 1, which main returns.
int fail (const juce::String& message)
{
    std::cerr << "korvane_render: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::File input, output;
    // Used when --block is absent.
    int blockSize = 512;
    bool setAfterPrepare = false;
    juce::StringPairArray params, hostParams;

    // Arguments come in flag/value pairs, and a trailing flag without a value is ignored. A later
    // pair for the same key replaces an earlier one. --param splits at the first '=', and
    // --host-param at the last, so "--host-param A=B=0.5" sets the parameter named "A=B" to 0.5.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]), value (argv[i + 1]);
        if (flag == "--input")
            input = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--output")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--params-after-prepare")
            setAfterPrepare = value == "1";
        else if (flag == "--block")
            blockSize = value.getIntValue();
        else if (flag == "--param" && value.containsChar ('='))
            params.set (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
        else if (flag == "--host-param" && value.containsChar ('='))
            hostParams.set (value.upToLastOccurrenceOf ("=", false, false), value.fromLastOccurrenceOf ("=", false, false));
        else
            return fail ("unknown argument " + flag);
    }

    // A default File means its flag never came. A --block of 0 or of non-numeric text reads as 0
    // and is refused.
    if (input == juce::File() || output == juce::File() || blockSize < 1)
        return fail ("usage: --input IN.wav --output OUT.wav [--block N] [--param ID=VALUE ...]");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr)
        return fail ("can't read " + input.getFullPathName());

    const auto numChannels = (int) reader->numChannels;
    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    reader->read (&audio, 0, numSamples, 0, true, true);

    TheKorvaneAudioProcessor processor;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return fail ("unsupported channel count " + juce::String (numChannels));

    // Finds a parameter by its display name, as a host would. The first match wins, and it gives
    // null when none matches.
    auto parameterNamed = [&] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* param : processor.getParameters())
            if (param->getName (1024) == name)
                return param;
        return nullptr;
    };

    // Plain values go through the harness by parameter ID. Host values are normalised 0..1 and are
    // set through the parameter, notifying the host as a host's own change would.
    auto setParameters = [&]
    {
        for (const auto& id : params.getAllKeys())
            harness::set (processor, id, params[id].getFloatValue());
        for (const auto& name : hostParams.getAllKeys())
            if (auto* param = parameterNamed (name))
                param->setValueNotifyingHost (hostParams[name].getFloatValue());
    };

    // Every key is checked before anything is set, so a bad name fails without a partial render.
    for (const auto& id : params.getAllKeys())
        if (processor.apvts.getParameter (id) == nullptr)
            return fail ("no parameter " + id);

    for (const auto& name : hostParams.getAllKeys())
        if (parameterNamed (name) == nullptr)
            return fail ("no parameter named " + name);

    // With --params-after-prepare 1, the processor is prepared from its defaults and only then
    // receives the values, as with hosts that send them with the first block.
    if (! setAfterPrepare)
        setParameters();

    // The rate comes from the input file, and the output is written at that same rate.
    processor.setRateAndBufferSizeDetails (reader->sampleRate, blockSize);
    processor.prepareToPlay (reader->sampleRate, blockSize);

    if (setAfterPrepare)
        setParameters();

    juce::MidiBuffer midi;
    // Processes the buffer in place through block views over its memory. When the length isn't a
    // multiple of the block size, the last block is shorter: 48000 samples at 512 end with a block
    // of 384.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, length);
        processor.processBlock (block, midi);
    }

    if (! writeFloatWav (output, audio, reader->sampleRate))
        return fail ("can't write " + output.getFullPathName());

    // The in-process host test reads the integer after "latency ".
    std::cout << "latency " << processor.getLatencySamples() << std::endl;
    return 0;
}
