#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace KorvaneDSP
{
/** Filter widths (normalised) and stop-band attenuations (dB) of one 2x stage. */
struct OversamplingStageFilters
{
    float upWidth, upAttenuationDb, downWidth, downAttenuationDb;
};

/** Stage 1 runs at the host rate and needs the steepest filters; later stages run at already raised
    rates, where wider, shallower filters are inaudible. */
OversamplingStageFilters oversamplingStageFilters (int stage) noexcept;

/** 2^exponent oversampling through a chain of half-band equiripple FIR stages, for one or two channels.

    The filters are those of juce::dsp::Oversampling's FIR equiripple stages, designed by the same
    function, and every output sample is computed with the same operations in the same order, so the
    results are identical. What differs is the schedule: the framework convolves one output at a time
    through a shifting state buffer; here neighbouring outputs are independent sums that run side by
    side in SIMD lanes over a linear history, each lane adding its taps in the framework's order.
*/
class HalfBandOversampler
{
public:
    static constexpr int maxChannels = 2;

    /** Designs the stages for a factor of 2^exponent (0 to 3). Allocates: not for the audio thread. */
    explicit HalfBandOversampler (int exponent);

    /** Sizes every buffer for blocks of up to this many host-rate samples, then reset(). */
    void initProcessing (int maxSamplesPerBlock);

    /** Clears every filter memory. */
    void reset() noexcept;

    int getOversamplingFactor() const noexcept { return 1 << (int) stages.size(); }

    /** The delay of the up and down filters together, in host-rate samples, as the framework
        computes it (float arithmetic, integer-latency compensation off). */
    float getLatencyInSamples() const noexcept;

    /** Upsamples n host-rate samples of each channel into the oversampled buffer. */
    void processSamplesUp (const float* const* input, int numChannels, int n) noexcept;

    /** The oversampled buffer of a channel: n × factor samples, written by processSamplesUp or by
        the caller, read by processSamplesDown. */
    float* getOversampledChannel (int channel) noexcept { return oversampled[static_cast<std::size_t> (channel)]; }

    /** Downsamples n × factor oversampled samples of each channel into n host-rate samples. */
    void processSamplesDown (float* const* output, int numChannels, int n) noexcept;

    /** Takes in n × factor oversampled samples as processSamplesDown does, leaving every filter
        memory exactly as it would be, but computes no output: for a block whose downsampled
        signal nobody reads. Only the last few outputs of the inner stages are worked out, those
        that the memories of the stages below them keep. */
    void advanceDown (int numChannels, int n) noexcept;

private:
    struct Stage
    {
        std::vector<float> upTaps, downTaps; // the even taps before the centre, as the framework uses them
        float upCentre = 0.0f, downCentre = 0.0f;
        int upOrder = 0, downOrder = 0;

        // Linear histories: the last samples of the previous block followed by this block's.
        std::array<std::vector<float>, maxChannels> upHistory;   // 2 × input
        std::array<std::vector<float>, maxChannels> downEven;    // even input samples
        std::array<std::vector<float>, maxChannels> downOdd;     // odd input samples
        std::array<std::vector<float>, maxChannels> output;      // this stage's oversampled samples

        int upMemory() const noexcept { return upOrder / 2; }
        int downMemory() const noexcept { return downOrder / 2; }
        int oddDelay() const noexcept { return (int) downTaps.size(); }

        void up (const float* in, int channel, int n) noexcept;
        /** Outputs first to n - 1; earlier outputs of this block are not computed. */
        void down (float* out, int channel, int n, int first) noexcept;
    };

    std::vector<Stage> stages;
    int maxBlock = 0;
    std::array<std::vector<float>, maxChannels> passThrough; // the 1x buffer
    std::array<float*, maxChannels> oversampled {};
};
} // namespace KorvaneDSP
