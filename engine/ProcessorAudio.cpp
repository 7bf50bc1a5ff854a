#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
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

/** Adds to a clip counter, stopping at the largest int: hours of heavy clipping with no editor
    taking the counts must not wrap them negative. Lock-free, so safe on the audio thread. */
void publishCount (std::atomic<int>& counter, int count)
{
    if (count <= 0)
        return;

    auto current = counter.load (std::memory_order_relaxed);
    while (! counter.compare_exchange_weak (current, current > std::numeric_limits<int>::max() - count
                                                         ? std::numeric_limits<int>::max()
                                                         : current + count,
                                            std::memory_order_relaxed))
    {
    }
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
            const auto filters = KorvaneDSP::oversamplingStageFilters (stage);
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
    return KorvaneDSP::finiteOr (globalMixRaw->load (std::memory_order_relaxed), ParameterDefaults::globalMixPct) / 100.0f;
}

bool TheKorvaneAudioProcessor::bypassRequested() const
{
    return hostBypassed || isOn (bypassRaw);
}

void TheKorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // No rate to run filters at: stay unprepared (audio passes untouched) until a usable one comes.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
    {
        oversampler.reset();
        mixDryOversampler.reset();
        setLatencySamples (0);
        preparedBlockMs.store (0.0);
        return;
    }

    const auto exponent = oversamplingExponentFor (sampleRate);
    oversamplingFactor = 1 << exponent;
    maxBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    oversampler = std::make_unique<KorvaneDSP::HalfBandOversampler> (exponent);
    oversampler->initProcessing (maxBlockSize);
    mixDryOversampler = std::make_unique<KorvaneDSP::HalfBandOversampler> (exponent);
    mixDryOversampler->initProcessing (maxBlockSize);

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
    bypassActive = bypassRequested();
    bypassRamp.reset (sampleRate, 0.015);
    bypassRamp.setCurrentAndTargetValue (bypassActive ? 0.0f : 1.0f);

    dryRingLength = 4 * maxBlockSize + 1024;
    dryRing.setSize (2, dryRingLength);
    dryRing.clear();
    dryRingWritePos = 0;

    recallDuck.reset (sampleRate, 0.012);
    recallDuck.setCurrentAndTargetValue (1.0f);
    preparedBlockMs.store (1000.0 * maxBlockSize / sampleRate);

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

    bypassActive = bypassRequested();
    bypassRamp.setCurrentAndTargetValue (bypassActive ? 0.0f : 1.0f);

    dryRing.clear();
    dryRingWritePos = 0;

    for (auto* count : { &inputClipCountLeft, &inputClipCountRight, &outputClipCountLeft, &outputClipCountRight })
        count->store (0);
}

bool TheKorvaneAudioProcessor::takeRecallRequests()
{
    auto fadeInFromSilence = false;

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
        fadeInFromSilence = ! recallDuck.isSmoothing() && recallDuck.getCurrentValue() <= 0.0f;
        recallDuck.setTargetValue (1.0f);
        acknowledgementOwed = false;
        ducking.store (false);
    }

    if (acknowledgementOwed && ducking.load() && ! recallDuck.isSmoothing() && recallDuck.getCurrentValue() <= 0.0f)
    {
        acknowledgementOwed = false;
        silentAck.exchange (true);
    }

    return fadeInFromSilence;
}

void TheKorvaneAudioProcessor::restartRecallFadeFromSilence()
{
    // Down to silence now, then on towards the same target: back in at once unless a fade-out
    // holds it down.
    const auto target = recallDuck.getTargetValue();
    recallDuck.setCurrentAndTargetValue (0.0f);
    recallDuck.setTargetValue (target);
}

void TheKorvaneAudioProcessor::processSaturation (juce::AudioBuffer<float>& buffer, int numChannels, int (&clips)[2])
{
    const auto length = buffer.getNumSamples();

    oversampler->processSamplesUp (buffer.getArrayOfReadPointers(), numChannels, length);

    // The dry path needs only the downsampling filters: the engine writes the clean sum straight
    // into the oversampled buffer they read from, so the dry oversampler never upsamples.
    const auto stereo = numChannels > 1;
    auto* left = oversampler->getOversampledChannel (0);
    auto* right = stereo ? oversampler->getOversampledChannel (1) : nullptr;
    auto* cleanLeft = mixDryOversampler->getOversampledChannel (0);
    auto* cleanRight = stereo ? mixDryOversampler->getOversampledChannel (1) : nullptr;
    const auto numOversampled = length * oversamplingFactor;

    engine.processBlock (left, right, cleanLeft, cleanRight, numOversampled);

    oversampler->processSamplesDown (buffer.getArrayOfWritePointers(), numChannels, length);

    // At a steady, fully processed Global Mix nobody hears the dry signal; its filters still take
    // in the block, so that a later move of Global Mix starts from the history it would have had.
    const auto dryUnheard = ! globalMixRamp.isSmoothing() && globalMixRamp.getTargetValue() >= 1.0f;
    if (dryUnheard)
        mixDryOversampler->advanceDown (numChannels, length);
    else
        mixDryOversampler->processSamplesDown (mixDryBuffer.getArrayOfWritePointers(), numChannels, length);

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

    // With the dry signal unheard every mixed sample would be the limited processed one: nothing
    // would change and nothing would count.
    if (! dryUnheard)
    {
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
    hostBypassed = false;
    processAudio (buffer);
}

void TheKorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The engine keeps running underneath, so the host's bypass sounds exactly like ours.
    hostBypassed = true;
    processAudio (buffer);
}

void TheKorvaneAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputChannels = getTotalNumInputChannels();
    for (int ch = numInputChannels; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numChannels == 0 || numSamples == 0 || oversampler == nullptr || mixDryOversampler == nullptr)
        return;

    // Odd while inside a block: a block that takes long is still audio running.
    blockEdges.fetch_add (1, std::memory_order_relaxed);

    // Every buffer, the oversamplers and the Bypass ring are sized for the prepared block length;
    // a longer host block is processed as a run of prepared-size blocks, which sound the same.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, offset,
                                        juce::jmin (maxBlockSize, numSamples - offset));
        processChunk (chunk);
    }

    blockEdges.fetch_add (1, std::memory_order_relaxed);
}

void TheKorvaneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // Taken before any parameter is read: see the check after processing. After a recall applied
    // without its fade, whatever played before it, one chunk of silence comes first and then the
    // new settings fade in.
    const auto unfadedBefore = unfadedRecalls.load();
    auto heldSilent = applyingUnfaded.load();
    if (unfadedBefore != unfadedRecallsHeard)
    {
        unfadedRecallsHeard = unfadedBefore;
        acknowledgementOwed = false;
        heldSilent = true;
    }

    pushParameterTargets();
    if (auto* probe = recallRaceProbe.load (std::memory_order_relaxed))
        probe->chunkHasReadParameters();

    // The parameters were read before the fade-in request: a recall applied in between would fade
    // in on the old values and switch to the new ones part-way. So the chunk that takes a fade-in
    // from silence stays silent, and the fade-in starts with the next, which reads the new values.
    const auto fadeInWaits = takeRecallRequests();

    // Sanitise: nothing non-finite or absurdly large may reach the filters. An absurdly large
    // sample is still a clip the user should see: it counts, and the meter shows it at full scale.
    int inputClips[2] {};
    int lastHuge[2] { -1, -1 };
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            if (! (magnitude <= maxInputMagnitude))
            {
                if (std::isfinite (magnitude))
                {
                    ++inputClips[ch];
                    lastHuge[ch] = i;
                }
                samples[i] = 0.0f;
            }
            else if (magnitude > 1.0f)
            {
                ++inputClips[ch];
            }
        }
    }
    if (numChannels == 1)
    {
        inputClips[1] = inputClips[0];
        lastHuge[1] = lastHuge[0];
    }

    const auto rightChannel = numChannels > 1 ? 1 : 0;
    const auto inputPeak = [&] (const std::atomic<float>& peak, int ch, int hugeAt)
    {
        auto level = trackPeak (peak.load (std::memory_order_relaxed), buffer.getReadPointer (ch), numSamples, meterReleaseCoefficient);
        if (hugeAt >= 0)
            level = std::max (level, std::pow (meterReleaseCoefficient, (float) (numSamples - 1 - hugeAt)));
        return level;
    };
    inputPeakLeft.store (inputPeak (inputPeakLeft, 0, lastHuge[0]), std::memory_order_relaxed);
    inputPeakRight.store (inputPeak (inputPeakRight, rightChannel, lastHuge[1]), std::memory_order_relaxed);

    const auto firstPart = juce::jmin (numSamples, dryRingLength - dryRingWritePos);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        dryRing.copyFrom (ch, dryRingWritePos, buffer, ch, 0, firstPart);
        if (firstPart < numSamples)
            dryRing.copyFrom (ch, 0, buffer, ch, firstPart, numSamples - firstPart);
    }
    dryRingWritePos = (dryRingWritePos + numSamples) % dryRingLength;

    const auto bypassOn = bypassRequested();
    if (bypassOn != bypassActive)
    {
        bypassRamp.setTargetValue (bypassOn ? 0.0f : 1.0f);
        bypassActive = bypassOn;
    }

    int outputClips[2] {};
    processSaturation (buffer, numChannels, outputClips);

    if (bypassRamp.isSmoothing() || bypassActive)
        crossfadeToBypass (buffer, numChannels, outputClips);

    // If an unfaded recall was applied while this chunk ran, it may have read part of it: held
    // silent. The count is read with an add of zero, a release: if it comes before the recall's
    // increment (an acquire), every read above came before the recall's first value, so an
    // unchanged count proves that this chunk saw none of it. A plain load could miss the increment.
    const auto unfadedAfter = unfadedRecalls.fetch_add (0, std::memory_order_release);
    if (heldSilent || unfadedAfter != unfadedBefore || applyingUnfaded.load())
    {
        buffer.clear();
        restartRecallFadeFromSilence();
    }
    else if (fadeInWaits)
    {
        buffer.clear();
    }
    else if (recallDuck.isSmoothing() || recallDuck.getCurrentValue() < 1.0f)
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
