// Writes the host state block of a processor whose two compare slots differ, for host tests that
// hand a saved state to the plug-in inside a host's project.
//
//   korvane_state --output STATE.bin [--a ID=PLAIN_VALUE ...] [--b ID=PLAIN_VALUE ...]
//                 [--a-preset FILE] [--b-preset FILE]
//
// The --a values are set while slot A is live, then the A/B switch runs and the --b values are
// set, so slot B is live. A slot's preset file (which need not exist) becomes its current preset. Prints one line per parameter for the live slot, as a host sees it:
// "normalised <value as a C hex float> <name>".

#include "engine/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <cstdio>
#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "korvane_state: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::File output;
    juce::StringPairArray slotValues[2];
    juce::String slotPresets[2];

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const auto flag = juce::String::fromUTF8 (argv[i]), value = juce::String::fromUTF8 (argv[i + 1]);
        if (flag == "--output")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--a-preset" || flag == "--b-preset")
            slotPresets[flag == "--a-preset" ? 0 : 1] = value;
        else if ((flag == "--a" || flag == "--b") && value.containsChar ('='))
            slotValues[flag == "--a" ? 0 : 1].set (value.upToFirstOccurrenceOf ("=", false, false),
                                                   value.fromFirstOccurrenceOf ("=", false, false));
        else
            return fail ("unknown argument " + flag);
    }

    if (output == juce::File())
        return fail ("usage: --output STATE.bin [--a ID=VALUE ...] [--b ID=VALUE ...]");

    TheKorvaneAudioProcessor processor;

    for (const auto& values : slotValues)
        for (const auto& id : values.getAllKeys())
            if (processor.apvts.getParameter (id) == nullptr)
                return fail ("no parameter " + id);

    auto setSlot = [&] (int slot)
    {
        for (const auto& id : slotValues[slot].getAllKeys())
            harness::set (processor, id, slotValues[slot][id].getFloatValue());
        if (slotPresets[slot].isNotEmpty())
            processor.adoptPresetIdentity (juce::File (slotPresets[slot]));
    };

    setSlot (0);
    processor.doSwitchSlot();
    setSlot (1);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (! output.replaceWithData (state.getData(), state.getSize()))
        return fail ("can't write " + output.getFullPathName());

    for (auto* param : processor.getParameters())
    {
        char hex[64];
        std::snprintf (hex, sizeof (hex), "%a", (double) param->getValue());
        std::cout << "normalised " << hex << " " << param->getName (1024) << "\n";
    }

    return 0;
}
