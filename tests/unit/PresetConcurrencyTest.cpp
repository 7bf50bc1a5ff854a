#include "support/AudioThread.h"
#include "support/ProcessorHarness.h"

#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"
#include "engine/StateNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::MemoryBlock asStateBlock (const juce::File& presetFile)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (presetFile))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

float live (TheKorvaneAudioProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

/** What a host's saved state holds: which slot was live and each slot's value of one parameter. */
struct SavedSlots
{
    bool valid = false;
    juce::String active;
    double a = 0.0, b = 0.0;
    int childrenA = 0, childrenB = 0;
};

SavedSlots readSavedSlots (const juce::MemoryBlock& block, const juce::String& id)
{
    SavedSlots saved;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return saved;

    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto a = tree.getChildWithName (StateNames::slotAType).getChildWithName (StateNames::parametersType);
    const auto b = tree.getChildWithName (StateNames::slotBType).getChildWithName (StateNames::parametersType);
    saved.valid = a.isValid() && b.isValid();
    saved.active = tree.getProperty (StateNames::activeSlot).toString();
    saved.a = a.getChildWithProperty (StateNames::id, id).getProperty (StateNames::value);
    saved.b = b.getChildWithProperty (StateNames::id, id).getProperty (StateNames::value);
    saved.childrenA = a.getNumChildren();
    saved.childrenB = b.getNumChildren();
    return saved;
}
} // namespace

TEST (PresetConcurrency, PresetsLoadWhileAudioRuns)
{
    TheKorvaneAudioProcessor processor;
    const auto eligible = processor.getPresetEligibleParameterIDs();
    const auto presets = PresetManager::scanFolder (PresetManager::getFactoryFolder(), true);
    ASSERT_GE (presets.size(), 6u);

    // A steady sine within full scale: whatever preset is live, no sample may leave full scale or
    // hold anything but finite samples.
    processor.prepareToPlay (48000.0, 256);
    float phase = 0.0f;
    std::atomic<int> badSamples { 0 };
    AudioThread audio (
        processor, 256,
        [&] (juce::AudioBuffer<float>& buffer)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                phase = std::fmod (phase + 0.0577f, juce::MathConstants<float>::twoPi);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.8f * std::sin (phase));
            }
        },
        [&] (const juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! (std::abs (buffer.getSample (ch, i)) <= 1.0f))
                        ++badSamples;
            return true;
        });
    audio.start();
    audio.waitForBlocks (2);

    for (int round = 0; round < 10; ++round)
    {
        for (const auto& preset : presets)
        {
            SCOPED_TRACE (preset.file.getFileName());
            const auto values = PresetManager::readPresetFile (preset.file, eligible);

            // The host's route: a bare parameter tree, which becomes both slots.
            const auto block = asStateBlock (preset.file);
            processor.setStateInformation (block.getData(), (int) block.getSize());
            for (const auto& [id, value] : values)
                ASSERT_NEAR (live (processor, id), value, 1.0e-3f) << id;
            ASSERT_TRUE (processor.isSlotAActive());

            // The recall's route: values onto the parameters, then the other (identical) slot.
            for (const auto& [id, value] : values)
                harness::set (processor, id, value);
            processor.doSwitchSlot();
            ASSERT_FALSE (processor.isSlotAActive());
            for (const auto& [id, value] : values)
                ASSERT_NEAR (live (processor, id), value, 1.0e-3f) << id;
        }
    }

    const auto processed = audio.blocksProcessed();
    audio.stop();
    EXPECT_GT (processed, 2);
    EXPECT_EQ (badSamples.load(), 0);
}

// Some hosts save and restore state off the message thread while the editor switches slots. Slot
// A holds 6 dB and slot B 12 dB throughout, whichever is live: every state the host saves must say
// so, as one consistent snapshot of the live slot and the stored one.
TEST (PresetConcurrency, StateCallsFromAnotherThreadWhileSlotsSwitch)
{
    TheKorvaneAudioProcessor processor;
    harness::set (processor, ParameterIds::lowDriveDb, 6.0f);
    processor.doSwitchSlot(); // A keeps 6 dB, B is live
    harness::set (processor, ParameterIds::lowDriveDb, 12.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    {
        const auto s = readSavedSlots (saved, ParameterIds::lowDriveDb);
        ASSERT_TRUE (s.valid);
        ASSERT_EQ (s.a, 6.0);
        ASSERT_EQ (s.b, 12.0);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> snapshots { 0 }, inconsistent { 0 };
    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto s = readSavedSlots (block, ParameterIds::lowDriveDb);
            if (! s.valid || (s.active != StateNames::slotAValue && s.active != StateNames::slotBValue) || ! juce::exactlyEqual (s.a, 6.0) || ! juce::exactlyEqual (s.b, 12.0) || s.childrenA != 18 || s.childrenB != 18)
                ++inconsistent;
            ++snapshots;
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        processor.doSwitchSlot();
        const auto value = live (processor, ParameterIds::lowDriveDb);
        EXPECT_TRUE (juce::exactlyEqual (value, 6.0f) || juce::exactlyEqual (value, 12.0f)) << value;
    }

    stop = true;
    host.join();

    EXPECT_GT (snapshots.load(), 10);
    EXPECT_EQ (inconsistent.load(), 0) << "of " << snapshots.load() << " saved states";

    // Whatever happened last, the processor's own state is still one of the two consistent ones.
    juce::MemoryBlock last;
    processor.getStateInformation (last);
    const auto s = readSavedSlots (last, ParameterIds::lowDriveDb);
    EXPECT_EQ (s.a, 6.0);
    EXPECT_EQ (s.b, 12.0);
    EXPECT_FLOAT_EQ (live (processor, ParameterIds::lowDriveDb), s.active == StateNames::slotAValue ? 6.0f : 12.0f);
}
