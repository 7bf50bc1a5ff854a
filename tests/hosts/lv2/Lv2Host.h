#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** How a host hands over its integer options (the block lengths, the sequence size): their atom
    type and byte size. Most hosts give a 4-byte atom:Int; Audacity gives an atom:Int 8 bytes long. */
struct Lv2IntegerOptions
{
    std::string typeUri = "http://lv2plug.in/ns/ext/atom#Int";
    uint32_t size = 4;
};

/** A small LV2 host on lilv, for driving a built bundle the way a DAW does: its own URID map, the
    options a plug-in reads at instantiation (block lengths, sample rate), a bounded block length,
    atom sequences in and out, and the `enabled` port under its control.

    It runs one plug-in instance with equal numbers of audio inputs and outputs, block by block. */
class Lv2Host
{
public:
    /** Loads the bundle and instantiates the plug-in; check isReady() and error(). */
    Lv2Host (const std::string& bundleDirectory, const std::string& pluginUri, double sampleRate, int maxBlockLength,
             const Lv2IntegerOptions& integerOptions = {});
    ~Lv2Host();

    Lv2Host (const Lv2Host&) = delete;
    Lv2Host& operator= (const Lv2Host&) = delete;

    bool isReady() const;
    const std::string& error() const;

    int numAudioChannels() const;
    bool hasEnabledPort() const;

    /** The value of the `enabled` port from the next block on (1 processes, 0 bypasses). */
    void setEnabled (float value);

    /** Sends a patch:Set of the parameter with this URI, delivered at the start of the next block. */
    void setParameter (const std::string& parameterUri, float value);

    /** Sends a patch:Get for all of the plug-in's properties, delivered at the start of the next block. */
    void requestParameters();

    /** Sends an atom object of this type, with this patch:subject unless it is empty, delivered at
        the start of the next block. */
    void sendObject (const std::string& typeUri, const std::string& subjectUri = {});

    /** Runs one block of at most the maximum length: channels[c] is processed in place. */
    void run (std::vector<float*> channels, int numSamples);

    /** Runs one block of silence. */
    void runSilence (int numSamples);

    /** The patch:Set messages the plug-in sent in the last block, as (property URI, value), in order. */
    const std::vector<std::pair<std::string, float>>& reportedParameters() const;

    /** The plug-in's state through its state interface, saved and restored as a host keeps it in a
        session: each property as its key, type and bytes. */
    struct StateProperty
    {
        std::string key, type;
        std::vector<char> value;
        uint32_t flags = 0;
    };
    std::vector<StateProperty> saveState();
    bool restoreState (const std::vector<StateProperty>&);

    /** The latency the plug-in reported on its latency port after the last block, or -1. */
    int reportedLatency() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** Writes 32-bit float WAV, channel-separate samples interleaved on the way out. */
bool writeFloatWavFile (const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate);
