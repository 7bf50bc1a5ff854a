// Every output sample of the processor, pinned by hash: a sweep of renders over characters, sample
// rates, mono and stereo and host block patterns, with parameter jumps, character fades, crossover
// glides, Solo, Global Mix moves, Bypass and a host reset along the way. Any change to the audio
// path that alters a single sample, a clip count or a meter value changes a hash here.
//
// The expected hashes were recorded from the straightforward implementation (JUCE's oversamplers,
// one channel at a time). Speed-ups must keep every one of them.

#include "engine/ParameterIds.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
// One host buffer pattern. prepared is the block size passed to prepare, and hostBlocks are the
// lengths handed to processBlock in turn.
struct BlockPattern
{
    const char* name;
    int prepared;
    // Indexed by the block counter modulo its size, so ragged plays 256, 17, 1, 203, 600, 3, 255
    // and then starts again at 256 until the render ends; the last block is cut to whatever
    // remains.
    std::vector<int> hostBlocks; // cycled
};

const std::vector<BlockPattern>& blockPatterns()
{
    // Host blocks of the prepared size, tiny blocks, and a ragged pattern with odd lengths, single
    // samples and a block longer than prepared (split into sub-blocks by the processor).
    static const std::vector<BlockPattern> patterns {
        { "512", 512, { 512 } },
        { "64", 64, { 64 } },
        { "ragged", 256, { 256, 17, 1, 203, 600, 3, 255 } },
    };
    // A function-local static, so the patterns are built once, on first use.
    return patterns;
}

// A parameter change at a time in seconds. render converts the time to a sample position and
// applies the change before the first block that starts at or after it, so events land on block
// boundaries and move with the block pattern.
struct Event
{
    double atSeconds;
    const char* id; // nullptr: a host reset
    // The raw value passed to harness::set; for the mode parameters it is a character index.
    float value;
};

// What happens during a render. Global Mix stays at 100 % for a long stretch before it moves, so
// the first samples of a Global Mix move follow a steady, fully processed stretch.
std::vector<Event> schedule (int character)
{
    // The two characters after the rendered one, wrapping around four; for character 3, other is 0
    // and next is 1. Neither equals character, so every mode change is a real switch.
    const auto other = (float) ((character + 1) % 4);
    const auto next = (float) ((character + 2) % 4);
    // Must stay in time order, because render walks the list with one cursor and never looks back.
    // The two 0.030 entries and the two 0.110 entries apply in listed order before the same block,
    // and the last event returns the low band to the rendered character.
    return {
        { 0.030, ParameterIds::midDriveDb, 24.0f },
        { 0.030, ParameterIds::lowMode, other },
        { 0.045, ParameterIds::crossoverLowMidHz, 700.0f },
        { 0.050, ParameterIds::highMode, other }, // interrupts nothing yet
        { 0.055, ParameterIds::highMode, next }, // interrupts the fade that just started
        { 0.070, ParameterIds::globalMixPct, 35.0f },
        { 0.090, ParameterIds::midSolo, 1.0f },
        { 0.110, ParameterIds::midSolo, 0.0f },
        { 0.110, ParameterIds::globalMixPct, 100.0f },
        { 0.112, ParameterIds::outputTrimDb, 9.0f },
        { 0.150, ParameterIds::globalMixPct, 60.0f },
        { 0.160, ParameterIds::crossoverMidHighHz, 9000.0f },
        { 0.170, ParameterIds::bypass, 1.0f },
        { 0.185, ParameterIds::lowDriveDb, 0.0f },
        { 0.200, ParameterIds::bypass, 0.0f },
        { 0.205, ParameterIds::autoGain, 0.0f },
        { 0.220, nullptr, 0.0f },
        { 0.225, ParameterIds::globalMixPct, 0.0f },
        { 0.240, ParameterIds::highMixPct, 20.0f },
        { 0.245, ParameterIds::globalMixPct, 100.0f },
        { 0.260, ParameterIds::lowMode, (float) character },
    };
}

// The fixed seed makes the noise identical on every run, which the hashes rely on. The per-channel
// frequency offsets make the two stereo channels differ.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double rate)
{
    // Sines across the bands, a little noise, and a swell that drives the curves past full scale.
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (1234);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / rate;
            // swell runs from 0.25 to 1.2. With sine amplitudes summing to 1.1, peaks reach about
            // 1.32 before noise, which is past full scale as intended.
            const auto swell = 0.25 + 0.95 * std::abs (std::sin (juce::MathConstants<double>::twoPi * 3.1 * t));
            const auto v = 0.6 * std::sin (juce::MathConstants<double>::twoPi * (90.0 + 23.0 * ch) * t)
                           + 0.3 * std::sin (juce::MathConstants<double>::twoPi * (1450.0 + 70.0 * ch) * t)
                           + 0.2 * std::sin (juce::MathConstants<double>::twoPi * (7800.0 - 300.0 * ch) * t);
            // Adds noise of at most ±0.01 to each sample.
            audio.setSample (ch, i, (float) (swell * v) + 0.02f * (random.nextFloat() - 0.5f));
        }
    return audio;
}

/** 64-bit FNV-1a: a stable fingerprint of the rendered bytes, the same on every platform. */
juce::String fingerprint (const void* data, size_t size)
{
    // The 64-bit FNV-1a offset basis and prime. Each byte is XORed in before the multiply, which
    // is the 1a order; unsigned overflow wraps modulo 2^64.
    std::uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= static_cast<const std::uint8_t*> (data)[i];
        hash *= 1099511628211ull;
    }
    // The cast to int64 keeps all 64 bits for toHexString. Padding to 16 digits keeps leading
    // zeros, so keys are fixed-width text such as "0082f3cc1d745aac".
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

/** Renders one case and hashes the output samples together with every block's meter readings. */
juce::String render (int character, double rate, int numChannels, const BlockPattern& pattern)
{
    TheKorvaneAudioProcessor processor;
    // All three bands start on the same character; scheduled events later move the low and high
    // bands away from it.
    for (auto* id : { ParameterIds::lowMode, ParameterIds::midMode, ParameterIds::highMode })
        harness::set (processor, id, (float) character);
    harness::set (processor, ParameterIds::lowDriveDb, 18.0f);
    harness::set (processor, ParameterIds::midDriveDb, 6.0f);
    harness::set (processor, ParameterIds::highDriveDb, 12.0f);
    harness::set (processor, ParameterIds::midMixPct, 70.0f);
    harness::set (processor, ParameterIds::autoGain, 1.0f);
    // Prepared with the pattern's block size even when the host then sends longer blocks, such as
    // the 600 in ragged, which the processor splits.
    harness::prepare (processor, rate, pattern.prepared, numChannels);

    // 0.3 seconds, for example 13230 samples at 44100 Hz. The last event is at 0.260 s, so every
    // event fires.
    const auto total = (int) (0.3 * rate);
    auto audio = testSignal (numChannels, total, rate);
    const auto events = schedule (character);
    size_t nextEvent = 0;
    juce::MemoryOutputStream meters;
    juce::MidiBuffer midi;

    for (int offset = 0, b = 0; offset < total; ++b)
    {
        // An event applies once atSeconds * rate is at or below the block's start. At 44100 Hz the
        // 0.030 s events fall on sample 1323, so with 512-sample blocks they apply before the
        // block at 1536, not at 1323 itself.
        for (; nextEvent < events.size() && events[nextEvent].atSeconds * rate <= offset; ++nextEvent)
        {
            if (events[nextEvent].id == nullptr)
                processor.reset();
            else
                harness::set (processor, events[nextEvent].id, events[nextEvent].value);
        }

        const auto length = juce::jmin (pattern.hostBlocks[(size_t) b % pattern.hostBlocks.size()], total - offset);
        // The block aliases audio's channel pointers at offset, so processing writes in place and
        // audio ends up holding the whole output.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, offset, length);
        processor.processBlock (block, midi);
        offset += length;

        for (auto* count : { &processor.inputClipCountLeft, &processor.inputClipCountRight, &processor.outputClipCountLeft,
                             &processor.outputClipCountRight })
            meters.writeInt (count->exchange (0));
        for (auto* level : { &processor.inputPeakLeft, &processor.inputPeakRight, &processor.outputPeakLeft,
                             &processor.outputPeakRight, &processor.autoGainCompensationDb })
            meters.writeFloat (level->load());
    }

    // All channels' samples go into one stream, followed by every block's meter bytes, so a change
    // in any sample or any reading changes the hash.
    juce::MemoryOutputStream all;
    for (int ch = 0; ch < numChannels; ++ch)
        all.write (audio.getReadPointer (ch), (size_t) total * sizeof (float));
    all.write (meters.getData(), meters.getDataSize());
    return fingerprint (all.getData(), all.getDataSize());
}

// Produces the keys of expectedHashes, in the form "Soft 44100 mono 512": the character's name,
// the integer rate, the channel layout and the pattern name.
juce::String caseName (int character, double rate, int numChannels, const BlockPattern& pattern)
{
    return juce::String (KorvaneDSP::characterModeNames[character]) + " " + juce::String ((int) rate) + " "
           + (numChannels == 1 ? "mono" : "stereo") + " " + pattern.name;
}

// Recorded once; regenerate only for a deliberate change of the sound (KORVANE_PRINT_RENDER_HASHES=1
// prints the table).
const std::map<juce::String, juce::String> expectedHashes {
    { "Soft 44100 mono 512", "a3fbb04eefee5112" },
    { "Soft 44100 mono 64", "fe662dcdb0159545" },
    { "Soft 44100 mono ragged", "9186971ccebd433d" },
    { "Soft 44100 stereo 512", "214becdc824e4816" },
    { "Soft 44100 stereo 64", "0a90240e9ebd7425" },
    { "Soft 44100 stereo ragged", "15c651dea06d27ba" },
    { "Soft 96000 mono 512", "37a026faec9dc8f4" },
    { "Soft 96000 mono 64", "54e2fb85187ce73c" },
    { "Soft 96000 mono ragged", "c5244d4eb647d648" },
    { "Soft 96000 stereo 512", "9a286d3752025703" },
    { "Soft 96000 stereo 64", "b81249930ba9103c" },
    { "Soft 96000 stereo ragged", "d8a2af4b1eb47e88" },
    { "Soft 192000 mono 512", "c463c421e5bf5a6e" },
    { "Soft 192000 mono 64", "76bd85bbfa89b011" },
    { "Soft 192000 mono ragged", "e3c5f8348a8e927c" },
    { "Soft 192000 stereo 512", "d64c956a566ed89e" },
    { "Soft 192000 stereo 64", "9bc13fc8d0703294" },
    { "Soft 192000 stereo ragged", "a91bd97e3478782e" },
    { "Soft 250000 mono 512", "3fb3cc2fa63dd227" },
    { "Soft 250000 mono 64", "871efe0787e4ca04" },
    { "Soft 250000 mono ragged", "7c220f0843bf7bf4" },
    { "Soft 250000 stereo 512", "c626810e00f77ba4" },
    { "Soft 250000 stereo 64", "1b00ea7ac026bcae" },
    { "Soft 250000 stereo ragged", "7f2663852518fe28" },
    { "Warm 44100 mono 512", "308d5d35fcbfe7c8" },
    { "Warm 44100 mono 64", "d67005eebc41b2d7" },
    { "Warm 44100 mono ragged", "4a43971ce51ee8dc" },
    { "Warm 44100 stereo 512", "be579817374335db" },
    { "Warm 44100 stereo 64", "f91bc3e6344fbf9f" },
    { "Warm 44100 stereo ragged", "4367a5a2b84a7594" },
    { "Warm 96000 mono 512", "863f585b0113e014" },
    { "Warm 96000 mono 64", "58a9d8a14914c02e" },
    { "Warm 96000 mono ragged", "02c44991e522fe12" },
    { "Warm 96000 stereo 512", "0c3d817f2e32712c" },
    { "Warm 96000 stereo 64", "b49c3610c4972a4c" },
    { "Warm 96000 stereo ragged", "a5c9c410b14c4b55" },
    { "Warm 192000 mono 512", "6857006cfc3a5665" },
    { "Warm 192000 mono 64", "25a0a9d0d84e6c1c" },
    { "Warm 192000 mono ragged", "2f29300c60b3c66b" },
    { "Warm 192000 stereo 512", "0485363b2c9c77f1" },
    { "Warm 192000 stereo 64", "69a538262a2f1491" },
    { "Warm 192000 stereo ragged", "b03215cd4d696a45" },
    { "Warm 250000 mono 512", "a9f604358156873a" },
    { "Warm 250000 mono 64", "f18a75d1c024708b" },
    { "Warm 250000 mono ragged", "4c9c638255d1d3bc" },
    { "Warm 250000 stereo 512", "4d9cec5a465880cf" },
    { "Warm 250000 stereo 64", "1f2d0c53e47df033" },
    { "Warm 250000 stereo ragged", "de816931be7a9414" },
    { "Punchy 44100 mono 512", "0082f3cc1d745aac" },
    { "Punchy 44100 mono 64", "b3279790173e6c5e" },
    { "Punchy 44100 mono ragged", "8c793839c62ea66b" },
    { "Punchy 44100 stereo 512", "556b6a845f278652" },
    { "Punchy 44100 stereo 64", "53fc1fe401c88df1" },
    { "Punchy 44100 stereo ragged", "d7583a4af87c6cb5" },
    { "Punchy 96000 mono 512", "6ca07d8ae58e736e" },
    { "Punchy 96000 mono 64", "cd53ca4ec2863ee1" },
    { "Punchy 96000 mono ragged", "ce47873f01d63600" },
    { "Punchy 96000 stereo 512", "30eff91cd81d2c7b" },
    { "Punchy 96000 stereo 64", "1b9f30dac623d9ef" },
    { "Punchy 96000 stereo ragged", "f0972003ea6c283f" },
    { "Punchy 192000 mono 512", "c92ecba9c6700700" },
    { "Punchy 192000 mono 64", "d72beac236efa931" },
    { "Punchy 192000 mono ragged", "6c603d37d1ed5c35" },
    { "Punchy 192000 stereo 512", "cb1c578ba2b74498" },
    { "Punchy 192000 stereo 64", "7cc770793bf73875" },
    { "Punchy 192000 stereo ragged", "35b0724e473f0b7c" },
    { "Punchy 250000 mono 512", "b9f219b73f5cb967" },
    { "Punchy 250000 mono 64", "031e5550287c0767" },
    { "Punchy 250000 mono ragged", "7351142d9777868a" },
    { "Punchy 250000 stereo 512", "fb50b0632f4037ff" },
    { "Punchy 250000 stereo 64", "8520d4c022f42175" },
    { "Punchy 250000 stereo ragged", "d2ce05d6b6636de9" },
    { "Vintage 44100 mono 512", "bb6cf0a469a63f22" },
    { "Vintage 44100 mono 64", "ca4008c871e9e12a" },
    { "Vintage 44100 mono ragged", "8240682adcae5cd1" },
    { "Vintage 44100 stereo 512", "d05f2957506f9505" },
    { "Vintage 44100 stereo 64", "580afecc1b06369b" },
    { "Vintage 44100 stereo ragged", "fec06d13cf9f6b3c" },
    { "Vintage 96000 mono 512", "603f3f627bbb4def" },
    { "Vintage 96000 mono 64", "fa3f81052596dcf7" },
    { "Vintage 96000 mono ragged", "a3669584fa77c4dc" },
    { "Vintage 96000 stereo 512", "63767af43016ea7d" },
    { "Vintage 96000 stereo 64", "b3afd2934640f167" },
    { "Vintage 96000 stereo ragged", "21f40b5d28eb881e" },
    { "Vintage 192000 mono 512", "5f1071b0f670b4e4" },
    { "Vintage 192000 mono 64", "a355831732b21bda" },
    { "Vintage 192000 mono ragged", "1c1d28254bbbc3eb" },
    { "Vintage 192000 stereo 512", "f4be4bca5ed259ac" },
    { "Vintage 192000 stereo 64", "17726eaeb8773c9e" },
    { "Vintage 192000 stereo ragged", "0e1af940b0d56880" },
    { "Vintage 250000 mono 512", "d01ca537e9b7a7bf" },
    { "Vintage 250000 mono 64", "c92cecc115a68715" },
    { "Vintage 250000 mono ragged", "d5377581d36f6993" },
    { "Vintage 250000 stereo 512", "603e53d42ba62414" },
    { "Vintage 250000 stereo 64", "851d66fa5764a6d9" },
    { "Vintage 250000 stereo ragged", "bd7b671d6a8e7dd0" },
};
} // namespace

TEST (RenderHash, EveryOutputSampleMatchesTheRecordedRenders)
{
    // Only the variable's presence is checked, so any value turns printing on. Each printed line
    // uses the table's own syntax, ready to paste in.
    const auto print = std::getenv ("KORVANE_PRINT_RENDER_HASHES") != nullptr;
    int mismatches = 0;

    // 4 characters × 4 rates × 2 channel counts × 3 patterns give 96 renders, one for each entry
    // in the table.
    for (int character = 0; character < 4; ++character)
        for (const double rate : { 44100.0, 96000.0, 192000.0, 250000.0 })
            for (const int numChannels : { 1, 2 })
                for (const auto& pattern : blockPatterns())
                {
                    const auto name = caseName (character, rate, numChannels, pattern);
                    const auto hash = render (character, rate, numChannels, pattern);

                    if (print)
                        std::cout << "    { \"" << name << "\", \"" << hash << "\" }," << std::endl;

                    const auto expected = expectedHashes.find (name);
                    // A case missing from the table counts as a failure, so adding a rate, pattern
                    // or character also means recording its hashes.
                    if (expected == expectedHashes.end())
                    {
                        ADD_FAILURE() << "no recorded hash for " << name;
                        ++mismatches;
                    }
                    else if (hash != expected->second)
                    {
                        ADD_FAILURE() << name << ": rendered " << hash << ", recorded " << expected->second;
                        ++mismatches;
                    }
                }

    // Each mismatch has already raised its own failure; the loop keeps going after one, so a print
    // run lists every case, and this line reports the total.
    EXPECT_EQ (mismatches, 0);
}
