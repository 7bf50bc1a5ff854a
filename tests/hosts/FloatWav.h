/*
 * Writes a buffer as a 32-bit float WAV, returning false when the file can't be opened or no
 * writer can be made.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** 32-bit float WAV writing, shared by the reference renderer and the in-process host test. */
inline bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    /* FileOutputStream appends to an existing file, so the old one goes first. */
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                           (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    /* Once made, the writer owns the stream. */
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
