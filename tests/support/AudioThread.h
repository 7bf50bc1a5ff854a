#pragma once

#include "engine/PluginProcessor.h"

#include <atomic>
#include <functional>
#include <thread>

/** A host's audio thread: processBlock on a thread of its own, block after block, until stopped or
    until `afterBlock` returns false. `beforeBlock` fills the buffer; both run on that thread. */
class AudioThread
{
public:
    using BeforeBlock = std::function<void (juce::AudioBuffer<float>&)>;
    using AfterBlock = std::function<bool (const juce::AudioBuffer<float>&)>;

    AudioThread (TheKorvaneAudioProcessor& p, int blockSizeToUse, BeforeBlock before, AfterBlock after)
        : processor (p), blockSize (blockSizeToUse), beforeBlock (std::move (before)), afterBlock (std::move (after))
    {
    }

    ~AudioThread() { stop(); }

    void start()
    {
        running = true;
        thread = std::thread ([this] { run(); });
    }

    /** Waits until at least this many blocks have been processed in all. */
    void waitForBlocks (int count) const
    {
        while (blocks.load() < count && running.load())
            std::this_thread::yield();
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocksProcessed() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (running.load())
        {
            buffer.clear();
            beforeBlock (buffer);
            processor.processBlock (buffer, midi);
            ++blocks;
            if (! afterBlock (buffer))
                break;
            std::this_thread::yield();
        }
        running = false;
    }

    TheKorvaneAudioProcessor& processor;
    const int blockSize;
    BeforeBlock beforeBlock;
    AfterBlock afterBlock;
    std::atomic<bool> running { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
