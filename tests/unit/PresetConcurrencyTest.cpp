#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** Runs processBlock on its own thread, as a host's audio thread would, until destroyed. */
struct AudioThread
{
    explicit AudioThread (TheKorvaneAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] { run(); });
        while (blocks.load() < 2)
            std::this_thread::yield();
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        float phase = 0.0f;

        while (! stop.load())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                phase = std::fmod (phase + 0.0577f, juce::MathConstants<float>::twoPi);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.8f * std::sin (phase));
            }

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        nonFinite = true;

            ++blocks;
        }
    }

    TheKorvaneAudioProcessor& processor;
    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

juce::MemoryBlock asStateBlock (const juce::File& presetFile)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (presetFile))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

// processBlock is still the pass-through here; the test keeps its value once the engine runs in it.
TEST (PresetConcurrency, PresetsLoadWhileAudioRuns)
{
    TheKorvaneAudioProcessor processor;
    const auto eligible = processor.getPresetEligibleParameterIDs();
    const auto presets = PresetManager::scanFolder (PresetManager::getFactoryFolder(), true);
    ASSERT_GE (presets.size(), 6u);

    AudioThread audio (processor);

    for (int round = 0; round < 10; ++round)
    {
        for (const auto& preset : presets)
        {
            // The host's route (a bare parameter tree) and the recall's route (values onto parameters).
            const auto block = asStateBlock (preset.file);
            processor.setStateInformation (block.getData(), (int) block.getSize());

            for (const auto& [id, value] : PresetManager::readPresetFile (preset.file, eligible))
                if (auto* parameter = processor.apvts.getParameter (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

            processor.doSwitchSlot();
        }
    }

    const int processed = audio.blocks.load();
    EXPECT_GT (processed, 2);
    EXPECT_FALSE (audio.nonFinite.load());
}

// Some hosts save and restore state off the message thread while the editor switches slots.
TEST (PresetConcurrency, StateCallsFromAnotherThreadWhileSlotsSwitch)
{
    TheKorvaneAudioProcessor processor;
    processor.apvts.getParameter ("lowDriveDb")->setValueNotifyingHost (0.5f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        processor.doSwitchSlot();
        (void) processor.slotAActive.load();
    }

    stop = true;
    host.join();

    juce::MemoryBlock last;
    processor.getStateInformation (last);
    TheKorvaneAudioProcessor reloaded;
    reloaded.setStateInformation (last.getData(), (int) last.getSize());
    EXPECT_EQ (reloaded.apvts.getRawParameterValue ("lowDriveDb")->load(), processor.apvts.getRawParameterValue ("lowDriveDb")->load());
}
