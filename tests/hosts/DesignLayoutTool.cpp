// Writes the face's design rectangles as JSON, so the window tests click and look where the editor
// lays out and paints, without a copy of their own.
//
//   korvane_design_layout OUTPUT.json
//
// Every rectangle is [x, y, width, height] in design units.

#include "editor/DesignLayout.h"
#include "engine/ParameterIds.h"

#include <iostream>

namespace
{
juce::var box (juce::Rectangle<int> area)
{
    return juce::Array<juce::var> { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: korvane_design_layout OUTPUT.json" << std::endl;
        return 2;
    }

    namespace Design = DesignLayout;
    auto* root = new juce::DynamicObject();
    const auto put = [] (juce::DynamicObject& object, const char* name, juce::var value) { object.setProperty (name, std::move (value)); };

    put (*root, "design", juce::Array<juce::var> { Design::width, Design::height });
    put (*root, "headerRowHeight", Design::headerRowHeight);

    const auto header = Design::headerSlots();
    put (*root, "bypass", box (header.bypass));
    put (*root, "abCompare", box (header.abCompare));
    put (*root, "presetStrip", box (header.presetStrip));
    put (*root, "undo", box (header.undo));
    put (*root, "redo", box (header.redo));

    put (*root, "inputMeter", box (Design::inputMeter));
    put (*root, "outputMeter", box (Design::outputMeter));
    put (*root, "autoGain", box (Design::autoGainToggle));
    put (*root, "dryBlendNote", box (Design::dryBlendNote));
    put (*root, "aboutCard", box (Design::aboutCard()));
    put (*root, "crossoverFields", juce::Array<juce::var> { box (Design::lowMidField), box (Design::midHighField) });

    // Keyed by parameter ID: a knob card, or the toggle or selector of a band's parameter.
    auto* cards = new juce::DynamicObject();
    auto* toggles = new juce::DynamicObject();
    auto* selectors = new juce::DynamicObject();
    juce::Array<juce::var> columns;
    for (int band = 0; band < ParameterIds::numBands; ++band)
    {
        const auto& ids = ParameterIds::bands[band];
        put (*cards, ids.driveDb, box (Design::driveCard (band)));
        put (*cards, ids.mixPct, box (Design::mixCard (band)));
        put (*toggles, ids.solo, box (Design::soloToggle (band)));
        put (*selectors, ids.mode, box (Design::characterSelector (band)));
        columns.add (box (Design::bandColumn (band)));
    }
    put (*cards, ParameterIds::outputTrimDb, box (Design::trimCard));
    put (*cards, ParameterIds::globalMixPct, box (Design::globalMixCard));
    put (*root, "knobCards", juce::var (cards));
    put (*root, "soloToggles", juce::var (toggles));
    put (*root, "characterSelectors", juce::var (selectors));
    put (*root, "bandColumns", columns);

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! output.replaceWithText (juce::JSON::toString (juce::var (root))))
    {
        std::cerr << "korvane_design_layout: cannot write " << output.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
