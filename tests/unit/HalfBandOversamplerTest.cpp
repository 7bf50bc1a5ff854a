/*
 * Checks KorvaneDSP::HalfBandOversampler against the juce::dsp::Oversampling objects that
 * TheKorvaneAudioProcessor::makeOversampler builds, for exponents 0 to 3. Both sides get the same
 * seeded input in ragged block lengths. Their oversampled samples are bent in place by the same
 * nonlinearity, and the up and down results must match bit for bit. Other tests write the
 * oversampled buffers directly, without upsampling, and check that advanceDown leaves the filter
 * state as full downsampling would. Every comparison goes through countDifferences, which has no
 * tolerance, so any rounding difference fails.
 */
#include "engine/HalfBandOversampler.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Counts the indices where a and b are not exactly equal, with no tolerance; first receives the
// earliest such index, or -1 when all n match.
int countDifferences (const float* a, const float* b, int n, int& first)
{
    int differences = 0;
    first = -1;
    for (int i = 0; i < n; ++i)
        if (! juce::exactlyEqual (a[i], b[i]))
        {
            // Only the first mismatch is recorded, so later ones never overwrite it.
            first = first < 0 ? i : first;
            ++differences;
        }
    return differences;
}

// Loud and quiet passages, full-scale steps and values beyond full scale: every tap matters.
float testSample (juce::Random& random, int i)
{
    // The envelope changes every 97 samples, cycling through 1.7, 0.3 and 1e-3. For example, i =
    // 0..96 gives 1.7, i = 97..193 gives 0.3, i = 194..290 gives 1e-3, and then the cycle repeats.
    // Callers pass a running stream position, so the envelope follows the stream rather than each
    // block.
    const auto envelope = (i / 97) % 3 == 0 ? 1.7f : ((i / 97) % 3 == 1 ? 0.3f : 1.0e-3f);
    // Uniform noise in [-envelope, envelope), scaled by the current envelope.
    return envelope * (random.nextFloat() * 2.0f - 1.0f);
}

// Something nonlinear for the oversampled samples, so that the downsampling filters see content
// the upsampling ones did not produce.
float bend (float x) { return std::tanh (3.0f * x) + 0.1f * x * x; }
} // namespace

TEST (HalfBandOversampler, FactorAndLatencyAreTheFrameworkOversamplers)
{
    // Exponents 0 to 3 give factors 1, 2, 4 and 8, with 1 being no oversampling at all.
    for (int exponent = 0; exponent <= 3; ++exponent)
    {
        SCOPED_TRACE (exponent);
        KorvaneDSP::HalfBandOversampler ours (exponent);
        const auto reference = TheKorvaneAudioProcessor::makeOversampler (exponent);

        // The framework reports the factor as size_t, so ours is cast before comparing.
        EXPECT_EQ ((size_t) ours.getOversamplingFactor(), reference->getOversamplingFactor());
        // Latency is a float and must match exactly; the failure message prints both values.
        EXPECT_TRUE (juce::exactlyEqual (ours.getLatencyInSamples(), reference->getLatencyInSamples()))
            << ours.getLatencyInSamples() << " vs " << reference->getLatencyInSamples();
    }
}

// Up, an in-place change of the oversampled samples, and down, in ragged block lengths up to the
// prepared size, with a reset half way: sample for sample what juce::dsp::Oversampling gives.
TEST (HalfBandOversampler, EverySampleUpAndDownIsTheFrameworkOversamplers)
{
    // 96 is the largest block either side is prepared for; every entry in lengths stays within it.
    constexpr int prepared = 96;
    // The lengths mix single samples, sizes just around 16, 32 and 64, and full blocks, so buffer
    // bookkeeping is exercised at every boundary.
    const int lengths[] { 96, 1, 2, 3, 4, 5, 15, 16, 17, 33, 64, 95, 7, 96, 96 };

    for (int exponent = 0; exponent <= 3; ++exponent)
        for (const int numChannels : { 1, 2 })
            for (const bool flushDenormals : { true, false })
            {
                SCOPED_TRACE (testing::Message() << "exponent " << exponent << ", " << numChannels << " ch"
                                                 << (flushDenormals ? ", denormals flushed" : ""));
                // Runs each configuration with denormals both flushed and kept, so the match must
                // not depend on that mode.
                juce::FloatVectorOperations::disableDenormalisedNumberSupport (flushDenormals);

                KorvaneDSP::HalfBandOversampler ours (exponent);
                auto reference = TheKorvaneAudioProcessor::makeOversampler (exponent);
                ours.initProcessing (prepared);
                reference->initProcessing ((size_t) prepared);
                const auto factor = ours.getOversamplingFactor();

                // The seed is fixed per configuration, and both oversamplers are fed the same
                // samples from it.
                juce::Random random (exponent * 10 + numChannels);
                juce::AudioBuffer<float> input (numChannels, prepared), theirs (numChannels, prepared), mine (numChannels, prepared);
                int upDifferences = 0, downDifferences = 0, sample = 0;

                // There are three passes over lengths. Both sides reset before the third pass, so
                // their state after a reset must also agree.
                for (int round = 0; round < 3; ++round)
                {
                    if (round == 2)
                    {
                        ours.reset();
                        reference->reset();
                    }

                    for (const int n : lengths)
                    {
                        for (int ch = 0; ch < numChannels; ++ch)
                            for (int i = 0; i < n; ++i)
                                input.setSample (ch, i, testSample (random, sample + i));
                        sample += n;

                        // The block views only the first n samples of each input channel.
                        juce::dsp::AudioBlock<float> inBlock (input.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
                        auto up = reference->processSamplesUp (inBlock);
                        // Ours takes raw channel pointers, whereas the framework takes an
                        // AudioBlock.
                        ours.processSamplesUp (input.getArrayOfReadPointers(), numChannels, n);

                        for (int ch = 0; ch < numChannels; ++ch)
                        {
                            auto* a = up.getChannelPointer ((size_t) ch);
                            auto* b = ours.getOversampledChannel (ch);
                            int first;
                            // Upsampled output is n * factor samples per channel; for example, a
                            // length of 17 at exponent 3 gives 136 samples.
                            const auto d = countDifferences (a, b, n * factor, first);
                            EXPECT_EQ (d, 0) << "up, channel " << ch << ", length " << n << ", first at " << first;
                            upDifferences += d;

                            // Both buffers are bent in place. When the up results matched, the
                            // downsamplers therefore receive identical, newly nonlinear content.
                            for (int j = 0; j < n * factor; ++j)
                            {
                                a[j] = bend (a[j]);
                                b[j] = bend (b[j]);
                            }
                        }

                        // Receives the reference's downsampled output, n samples per channel.
                        juce::dsp::AudioBlock<float> theirBlock (theirs.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
                        reference->processSamplesDown (theirBlock);
                        ours.processSamplesDown (mine.getArrayOfWritePointers(), numChannels, n);

                        for (int ch = 0; ch < numChannels; ++ch)
                        {
                            int first;
                            const auto d = countDifferences (theirs.getReadPointer (ch), mine.getReadPointer (ch), n, first);
                            EXPECT_EQ (d, 0) << "down, channel " << ch << ", length " << n << ", first at " << first;
                            downDifferences += d;
                        }

                        // Stops the current pass at the first failing block. Each later pass then
                        // also stops after its first block, which keeps the failure output short.
                        if (upDifferences + downDifferences > 0)
                            break;
                    }
                }

                // Restores denormal support so later tests run in the default mode.
                juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
            }
}

// The processor's Global Mix dry path writes straight into the oversampled buffer and never
// upsamples; the downsampling filters must still match the framework's on that content.
TEST (HalfBandOversampler, DownsamplingAloneMatchesTheFramework)
{
    // Exponent 3 means a factor of 8, which is why the oversampled loops below run to n * 8.
    constexpr int prepared = 64;
    KorvaneDSP::HalfBandOversampler ours (3);
    auto reference = TheKorvaneAudioProcessor::makeOversampler (3);
    ours.initProcessing (prepared);
    reference->initProcessing ((size_t) prepared);

    juce::AudioBuffer<float> silence (2, prepared), theirs (2, prepared), mine (2, prepared);
    silence.clear();
    // Upsampling silence once yields the block that the test then fills as the reference's
    // oversampled buffer. The reset returns the reference's filters to their starting state, so
    // only the later content counts.
    juce::dsp::AudioBlock<float> silent (silence);
    auto theirUp = reference->processSamplesUp (silent);
    reference->reset();

    juce::Random random (7);
    int differences = 0;
    for (int block = 0; block < 20; ++block)
    {
        // Every fourth block is 13 samples long and the others are the full 64.
        const int n = block % 4 == 3 ? 13 : prepared;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < n * 8; ++j)
                theirUp.getChannelPointer ((size_t) ch)[j] = ours.getOversampledChannel (ch)[j] = testSample (random, j);

        juce::dsp::AudioBlock<float> theirBlock (theirs.getArrayOfWritePointers(), 2, (size_t) n);
        reference->processSamplesDown (theirBlock);
        ours.processSamplesDown (mine.getArrayOfWritePointers(), 2, n);

        for (int ch = 0; ch < 2; ++ch)
        {
            int first;
            differences += countDifferences (theirs.getReadPointer (ch), mine.getReadPointer (ch), n, first);
        }
    }
    EXPECT_EQ (differences, 0);
}

// Blocks whose downsampled output nobody reads may only be taken in: the next block read in full
// must still be what the framework gives after downsampling every block.
TEST (HalfBandOversampler, TakingBlocksInLeavesTheNextOutputsExact)
{
    // 128 is the prepared maximum, and every entry in lengths stays within it.
    constexpr int prepared = 128;
    const int lengths[] { 128, 1, 7, 64, 3, 128, 30, 2, 128, 100 };

    for (int exponent = 0; exponent <= 3; ++exponent)
        for (const int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "exponent " << exponent << ", " << numChannels << " ch");
            KorvaneDSP::HalfBandOversampler ours (exponent);
            auto reference = TheKorvaneAudioProcessor::makeOversampler (exponent);
            ours.initProcessing (prepared);
            reference->initProcessing ((size_t) prepared);
            const auto factor = ours.getOversamplingFactor();

            // These buffers always have two channels, even when only one is processed.
            juce::AudioBuffer<float> silence (2, prepared), theirs (2, prepared), mine (2, prepared);
            silence.clear();
            juce::dsp::AudioBlock<float> silent (silence);
            // As in the previous test, this only obtains the reference's oversampled buffer; the
            // reset discards the filter state left by the silent upsampling.
            auto theirUp = reference->processSamplesUp (silent);
            reference->reset();

            // The seed differs for each exponent and channel count.
            juce::Random random (exponent + 40 * numChannels);
            int differences = 0, sample = 0;
            for (int round = 0; round < 4; ++round)
                for (size_t b = 0; b < std::size (lengths); ++b)
                {
                    const auto n = lengths[b];
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int j = 0; j < n * factor; ++j)
                            theirUp.getChannelPointer ((size_t) ch)[j] = ours.getOversampledChannel (ch)[j] = testSample (random, sample + j);
                    // The stream position advances by oversampled samples, because testSample is
                    // indexed per oversampled sample.
                    sample += n * factor;

                    juce::dsp::AudioBlock<float> theirBlock (theirs.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
                    // The reference downsamples every block, giving the output an uninterrupted
                    // chain produces.
                    reference->processSamplesDown (theirBlock);

                    // Two blocks in every three are only taken in, at every length.
                    if ((b + (size_t) round) % 3 != 0)
                    {
                        // Ours only takes the block in, with no output written. The next full
                        // block must still equal the reference's output.
                        ours.advanceDown (numChannels, n);
                        continue;
                    }

                    // Only blocks that are read in full are compared. The (b + round) % 3 pattern
                    // shifts with each round, so across the four rounds each length is both
                    // skipped and read.
                    ours.processSamplesDown (mine.getArrayOfWritePointers(), numChannels, n);
                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        int first;
                        differences += countDifferences (theirs.getReadPointer (ch), mine.getReadPointer (ch), n, first);
                    }
                }

            EXPECT_EQ (differences, 0);
        }
}
