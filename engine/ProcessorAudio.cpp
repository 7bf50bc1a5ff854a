#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
struct OversamplingStage
{
    float upWidth, upAttenuationDb, downWidth, downAttenuationDb;
};

OversamplingStage stageFilters (int stage)
{
    if (stage == 1)
        return { 0.05f, -90.0f, 0.06f, -75.0f };

    // Later stages run at already raised rates, where wider, shallower filters are inaudible.
    const auto extra = 8.0f * (float) (stage - 1);
    return { 0.12f, -70.0f + extra, 0.15f, -60.0f + extra };
}

int oversamplingExponentFor (double sampleRate)
{
    if (sampleRate <= 50000.0)
        return 3;
    if (sampleRate <= 100000.0)
        return 2;
    if (sampleRate <= 200000.0)
        return 1;
    return 0;
}

bool isOn (const std::atomic<float>* raw)
{
    return raw->load (std::memory_order_relaxed) >= 0.5f;
}

/** Peak follower with exponential release, one sample at a time. */
float trackPeak (float peak, const float* samples, int numSamples, float release)
{
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak * release, std::abs (samples[i]));
    return peak;
}

void publishCount (std::atomic<int>& counter, int count)
{
    if (count > 0)
        counter.fetch_add (count, std::memory_order_relaxed);
}
} // namespace

std::unique_ptr<juce::dsp::Oversampling<float>> TheKorvaneAudioProcessor::makeOversampler (int exponent)
{
    auto result = std::make_unique<juce::dsp::Oversampling<float>> (2);

    if (exponent >= 1)
    {
        result->clearOversamplingStages();
        for (int stage = 1; stage <= exponent; ++stage)
        {
            const auto filters = stageFilters (stage);
            result->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                          filters.upWidth, filters.upAttenuationDb, filters.downWidth, filters.downAttenuationDb);
        }
    }

    return result;
}

bool TheKorvaneAudioProcessor::anySoloOn() const
{
    return isOn (soloRaw[0]) || isOn (soloRaw[1]) || isOn (soloRaw[2]);
}

void TheKorvaneAudioProcessor::pushParameterTargets()
{
    KorvaneDSP::EngineParameters p;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        p.modeRaw[b] = modeRaw[b]->load (std::memory_order_relaxed);
        p.driveDb[b] = driveRaw[b]->load (std::memory_order_relaxed);
        p.mixPct[b] = mixRaw[b]->load (std::memory_order_relaxed);
        p.soloRaw[b] = soloRaw[b]->load (std::memory_order_relaxed);
    }
    p.outputTrimDb = outputTrimRaw->load (std::memory_order_relaxed);
    p.lowMidHz = crossoverLowMidRaw->load (std::memory_order_relaxed);
    p.midHighHz = crossoverMidHighRaw->load (std::memory_order_relaxed);
    p.autoGainRaw = autoGainRaw->load (std::memory_order_relaxed);
    engine.setParameterTargets (p);
    globalMixRamp.setTargetValue (globalMixTarget());
}

float TheKorvaneAudioProcessor::globalMixTarget() const
{
    // While a band is soloed, only the soloed bands may be heard: no dry signal underneath.
    if (anySoloOn())
        return 1.0f;
    return KorvaneDSP::finiteOr (globalMixRaw->load (std::memory_order_relaxed), 100.0f) / 100.0f;
}

void TheKorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto exponent = oversamplingExponentFor (sampleRate);
    oversamplingFactor = 1 << exponent;
    maxBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    oversampler = makeOversampler (exponent);
    oversampler->initProcessing ((size_t) maxBlockSize);
    mixDryOversampler = makeOversampler (exponent);
    mixDryOversampler->initProcessing ((size_t) maxBlockSize);

    // The dry path needs only the downsampling filters: the engine writes the clean sum straight
    // into the oversampled buffer they read from, so the dry oversampler never upsamples.
    {
        juce::AudioBuffer<float> silence (2, maxBlockSize);
        silence.clear();
        juce::dsp::AudioBlock<float> block (silence);
        const auto up = mixDryOversampler->processSamplesUp (block);
        dryOversampled = { up.getChannelPointer (0), up.getChannelPointer (1) };
        mixDryOversampler->reset();
    }

    pushParameterTargets();
    engine.prepare (sampleRate * oversamplingFactor);

    setLatencySamples (juce::roundToInt (oversampler->getLatencyInSamples()));

    mixDryBuffer.setSize (2, maxBlockSize);

    globalMixRamp.reset (sampleRate, 0.02);
    globalMixRamp.setCurrentAndTargetValue (globalMixTarget());

    meterReleaseCoefficient = std::pow (0.001f, 1.0f / (float) (0.3 * sampleRate));

    for (auto* peak : { &inputPeakLeft, &inputPeakRight, &outputPeakLeft, &outputPeakRight })
        peak->store (0.0f);
    for (auto* count : { &inputClipCountLeft, &inputClipCountRight, &outputClipCountLeft, &outputClipCountRight })
        count->store (0);

    bypassDryBuffer.setSize (2, maxBlockSize);
    bypassActive = isOn (bypassRaw);
    bypassRamp.reset (sampleRate, 0.015);
    bypassRamp.setCurrentAndTargetValue (bypassActive ? 0.0f : 1.0f);

    dryRingLength = 4 * maxBlockSize + 1024;
    dryRing.setSize (2, dryRingLength);
    dryRing.clear();
    dryRingWritePos = 0;

    recallDuck.reset (sampleRate, 0.012);
    recallDuck.setCurrentAndTargetValue (1.0f);

    // A recall parked across a re-prepare starts its fade-out again.
    const juce::ScopedLock lock (stateLock);
    if (pending.load())
    {
        silentAck.store (false);
        fadeInRequested.store (false);
        ducking.store (false);
        acknowledgementOwed = false;
        fadeOutRequested.store (true);
    }
}

void TheKorvaneAudioProcessor::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();
    if (mixDryOversampler != nullptr)
        mixDryOversampler->reset();

    pushParameterTargets();
    engine.reset();

    globalMixRamp.setCurrentAndTargetValue (globalMixRamp.getTargetValue());

    bypassActive = isOn (bypassRaw);
    bypassRamp.setCurrentAndTargetValue (bypassActive ? 0.0f : 1.0f);

    dryRing.clear();
    dryRingWritePos = 0;

    for (auto* count : { &inputClipCountLeft, &inputClipCountRight, &outputClipCountLeft, &outputClipCountRight })
        count->store (0);
}

void TheKorvaneAudioProcessor::takeRecallRequests()
{
    if (fadeOutRequested.exchange (false))
    {
        recallDuck.setTargetValue (0.0f);
        // A new fade-out makes any earlier acknowledgement stale.
        silentAck.store (false);
        acknowledgementOwed = true;
        ducking.store (true);
    }

    if (fadeInRequested.exchange (false))
    {
        recallDuck.setTargetValue (1.0f);
        acknowledgementOwed = false;
        ducking.store (false);
    }

    if (acknowledgementOwed && ducking.load() && ! recallDuck.isSmoothing() && recallDuck.getCurrentValue() <= 0.0f)
    {
        acknowledgementOwed = false;
        silentAck.exchange (true);
    }
}

void TheKorvaneAudioProcessor::processSaturation (juce::AudioBuffer<float>& buffer, int numChannels, int (&clips)[2])
{
    const auto length = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer);

    auto up = oversampler->processSamplesUp (block);

    const auto stereo = numChannels > 1;
    auto* left = up.getChannelPointer (0);
    auto* right = stereo ? up.getChannelPointer (1) : nullptr;
    auto* cleanLeft = dryOversampled[0];
    auto* cleanRight = stereo ? dryOversampled[1] : nullptr;
    const auto numOversampled = (int) up.getNumSamples();

    for (int j = 0; j < numOversampled; ++j)
        engine.processSample (left[j], stereo ? right + j : nullptr, cleanLeft + j, stereo ? cleanRight + j : nullptr);

    oversampler->processSamplesDown (block);
    juce::dsp::AudioBlock<float> dryBlock (mixDryBuffer.getArrayOfWritePointers(), (size_t) numChannels, 0, (size_t) length);
    mixDryOversampler->processSamplesDown (dryBlock);

    int subClips[2] { engine.clipCountLeft, engine.clipCountRight };
    engine.clipCountLeft = engine.clipCountRight = 0;

    // The downsampling filters can ring past full scale; the processed path never leaves it.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = buffer.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            if (out[i] > 1.0f || out[i] < -1.0f)
            {
                out[i] = out[i] > 1.0f ? 1.0f : -1.0f;
                ++subClips[ch];
            }
        }
    }

    for (int i = 0; i < length; ++i)
    {
        const auto m = globalMixRamp.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& out = buffer.getWritePointer (ch)[i];
            const auto dry = mixDryBuffer.getSample (ch, i);
            out = m <= 0.0f ? dry : (m >= 1.0f ? out : dry + m * (out - dry));
            if (std::abs (out) > 1.0f)
                ++subClips[ch];
        }
    }

    if (! stereo)
        subClips[1] = subClips[0];

    clips[0] = subClips[0];
    clips[1] = subClips[1];
}

void TheKorvaneAudioProcessor::crossfadeToBypass (juce::AudioBuffer<float>& buffer, int numChannels, int (&clips)[2])
{
    const auto numSamples = buffer.getNumSamples();
    const auto latency = getLatencySamples();

    // While Bypass is on or crossfading, the clips counted are those of the crossfaded output.
    clips[0] = clips[1] = 0;

    const auto readPos = ((dryRingWritePos - latency - numSamples) % dryRingLength + dryRingLength) % dryRingLength;
    const auto first = juce::jmin (numSamples, dryRingLength - readPos);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        bypassDryBuffer.copyFrom (ch, 0, dryRing, ch, readPos, first);
        if (first < numSamples)
            bypassDryBuffer.copyFrom (ch, first, dryRing, ch, 0, numSamples - first);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = bypassRamp.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& out = buffer.getWritePointer (ch)[i];
            out = out * v + bypassDryBuffer.getSample (ch, i) * (1.0f - v);
            if (std::abs (out) > 1.0f)
                ++clips[ch];
        }
    }

    if (numChannels == 1)
        clips[1] = clips[0];
}

void TheKorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputChannels = getTotalNumInputChannels();
    for (int ch = numInputChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numChannels == 0 || numSamples == 0 || oversampler == nullptr || mixDryOversampler == nullptr)
        return;

    // Every buffer, the oversamplers and the Bypass ring are sized for the prepared block length;
    // a longer host block is processed as a run of prepared-size blocks, which sound the same.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, offset,
                                        juce::jmin (maxBlockSize, numSamples - offset));
        processChunk (chunk);
    }
}

void TheKorvaneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    pushParameterTargets();
    takeRecallRequests();

    // Sanitise: nothing non-finite or absurdly large may reach the filters.
    int inputClips[2] {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            if (! (magnitude <= maxInputMagnitude))
                samples[i] = 0.0f;
            else if (magnitude > 1.0f)
                ++inputClips[ch];
        }
    }
    if (numChannels == 1)
        inputClips[1] = inputClips[0];

    const auto rightChannel = numChannels > 1 ? 1 : 0;
    inputPeakLeft.store (trackPeak (inputPeakLeft.load (std::memory_order_relaxed), buffer.getReadPointer (0), numSamples, meterReleaseCoefficient),
                         std::memory_order_relaxed);
    inputPeakRight.store (trackPeak (inputPeakRight.load (std::memory_order_relaxed), buffer.getReadPointer (rightChannel), numSamples, meterReleaseCoefficient),
                          std::memory_order_relaxed);

    const auto firstPart = juce::jmin (numSamples, dryRingLength - dryRingWritePos);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        dryRing.copyFrom (ch, dryRingWritePos, buffer, ch, 0, firstPart);
        if (firstPart < numSamples)
            dryRing.copyFrom (ch, 0, buffer, ch, firstPart, numSamples - firstPart);
    }
    dryRingWritePos = (dryRingWritePos + numSamples) % dryRingLength;

    const auto bypassOn = isOn (bypassRaw);
    if (bypassOn != bypassActive)
    {
        bypassRamp.setTargetValue (bypassOn ? 0.0f : 1.0f);
        bypassActive = bypassOn;
    }

    int outputClips[2] {};
    processSaturation (buffer, numChannels, outputClips);

    if (bypassRamp.isSmoothing() || bypassActive)
        crossfadeToBypass (buffer, numChannels, outputClips);

    if (recallDuck.isSmoothing() || recallDuck.getCurrentValue() < 1.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = recallDuck.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer (ch)[i] *= gain;
        }
    }

    outputPeakLeft.store (trackPeak (outputPeakLeft.load (std::memory_order_relaxed), buffer.getReadPointer (0), numSamples, meterReleaseCoefficient),
                          std::memory_order_relaxed);
    outputPeakRight.store (trackPeak (outputPeakRight.load (std::memory_order_relaxed), buffer.getReadPointer (rightChannel), numSamples, meterReleaseCoefficient),
                           std::memory_order_relaxed);

    const auto applied = engine.appliedGain;
    autoGainCompensationDb.store (applied > 0.0f ? 20.0f * std::log10 (applied) : 0.0f, std::memory_order_relaxed);

    // Counts are published once, when final, so the editor's exchange (0) never sees a partial total.
    publishCount (outputClipCountLeft, outputClips[0]);
    publishCount (outputClipCountRight, outputClips[1]);
    publishCount (inputClipCountLeft, inputClips[0]);
    publishCount (inputClipCountRight, inputClips[1]);
}
