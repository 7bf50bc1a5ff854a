#pragma once

#include <juce_core/juce_core.h>

/** The names in the parameter state tree, the host's state block and preset files. Saved sessions
    and presets hold them, so these texts never change.

    Inline variables: a static of another file that includes this header is initialised after them. */
namespace StateNames
{
/** The parameter state: one parameter child per parameter, plus the preset identity. Preset files
    hold the same tree. */
inline const juce::Identifier parametersType { "PARAMETERS" };
inline const juce::Identifier parameterType { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };

/** The host's state block: both compare slots, each holding a parameter state. */
inline const juce::Identifier hostStateType { "TheKorvaneHostState" };
inline const juce::Identifier slotAType { "ABSlotA" };
inline const juce::Identifier slotBType { "ABSlotB" };
inline const juce::Identifier schemaVersion { "schemaVersion" };
/** "A" or "B": the slot that was live. */
inline const juce::Identifier activeSlot { "activeSlot" };
inline constexpr const char* slotAValue = "A";
inline constexpr const char* slotBValue = "B";

/** The current preset, as properties of the parameter state: origin, file path and name. */
inline const juce::Identifier presetOrigin { "presetOrigin" };
inline const juce::Identifier presetKey { "presetKey" };
inline const juce::Identifier presetName { "presetName" };
inline const juce::Identifier presetIdentity[] { presetOrigin, presetKey, presetName };
/** The origin of a preset file the user saved or chose; a state without a preset has none. */
inline constexpr const char* userOrigin = "user";
} // namespace StateNames
