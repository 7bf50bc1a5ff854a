/*
 * Checks how the processor presents itself to a host before any audio runs: which bus layouts it
 * accepts, its fixed answers to host queries, how its bypass parameter is exposed under each
 * wrapper type, and that an unprepared processor leaves audio untouched. Each test builds its own
 * processor, so no state passes between tests. The only process-wide state touched is the wrapper
 * type for the next new processor, and the LV2 test sets it back to undefined before it finishes.
 */
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input bus and one output bus, so the cases differ only in their
// channel sets. The "no output bus" case is built by hand because this helper always adds an
// output.
juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (ProcessorLifecycle, AcceptsOnlyMatchingMonoOrStereo)
{
    TheKorvaneAudioProcessor processor;

    struct Case { juce::AudioProcessor::BusesLayout layout; bool accepted; const char* what; };
    // Has an input bus and no output bus at all, unlike the "no input" case, which still has both
    // buses with the input disabled.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());

    const Case cases[] {
        { layout (Set::mono(), Set::mono()), true, "mono/mono" },
        { layout (Set::stereo(), Set::stereo()), true, "stereo/stereo" },
        { layout (Set::mono(), Set::stereo()), false, "mono/stereo" },
        { layout (Set::stereo(), Set::mono()), false, "stereo/mono" },
        { layout (Set::disabled(), Set::stereo()), false, "no input" },
        { noOutput, false, "no output bus" },
        { layout (Set::create5point1(), Set::create5point1()), false, "5.1" },
        { layout (Set::quadraphonic(), Set::quadraphonic()), false, "quad" },
    };

    // Every case is checked against the same processor, and its name goes into any failure so a
    // wrong verdict names its layout.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorLifecycle, HostAnswers)
{
    TheKorvaneAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "The Korvane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // A fresh processor reports two main input channels, so its default layout is stereo.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
}

TEST (ProcessorLifecycle, HostBypassIsTheBypassParameter)
{
    TheKorvaneAudioProcessor processor;
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The host-facing bypass must be the same object as the state tree's bypass parameter, so a
    // host toggle lands in the raw value the audio code reads, as the next two lines confirm.
    EXPECT_EQ (bypass, processor.apvts.getParameter (ParameterIds::bypass));

    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::bypass)->load(), 1.0f);
}

// LV2's wrapper would write its `enabled` port into a bypass parameter on every block, so there
// the host's bypass stays apart from ours (it arrives through processBlockBypassed).
TEST (ProcessorLifecycle, UnderLv2TheHostBypassIsNotTheBypassParameter)
{
    // As the format wrappers create the processor.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    // The wrapper type is read when a processor is constructed, so it is set just before each
    // construction and restored to undefined afterwards for later tests.
    TheKorvaneAudioProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    TheKorvaneAudioProcessor vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // Under LV2 no host bypass is offered, yet the plugin's own bypass still exists in the state
    // tree and the parameter list still holds 18 entries, so hiding it from the host removes
    // nothing from the parameters.
    EXPECT_EQ (lv2.getBypassParameter(), nullptr);
    EXPECT_NE (lv2.apvts.getParameter (ParameterIds::bypass), nullptr);
    EXPECT_EQ (lv2.getParameters().size(), 18);
    EXPECT_EQ (vst3.getBypassParameter(), vst3.apvts.getParameter (ParameterIds::bypass));
}

TEST (ProcessorLifecycle, UnpreparedProcessorPassesAudioThrough)
{
    TheKorvaneAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, std::sin ((float) i * 0.1f + (float) ch));

    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    // Without a prepare call, processBlock must leave every sample bitwise equal; EXPECT_EQ on
    // floats checks that exactly, not within a tolerance.
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}
