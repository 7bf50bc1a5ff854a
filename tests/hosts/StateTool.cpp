// Writes the host state block of a processor whose two compare slots differ, for host tests that
// hand a saved state to the plug-in inside a host's project.
//
//   korvane_state --output STATE.bin [--a ID=PLAIN_VALUE ...] [--b ID=PLAIN_VALUE ...]
//
// The --a values are set while slot A is live, then the A/B switch runs and the --b values are
// set, so slot B is live. Prints one line per parameter for the live slot, as a host sees it:
// "normalised <value as a C hex float> <name>".

#include "engine/PluginProcessor.h"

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

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]), value (argv[i + 1]);
        if (flag == "--output")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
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

    auto setSlot = [&] (const juce::StringPairArray& values)
    {
        for (const auto& id : values.getAllKeys())
        {
            auto* param = processor.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (values[id].getFloatValue()));
        }
    };

    setSlot (slotValues[0]);
    processor.doSwitchSlot();
    setSlot (slotValues[1]);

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
