#pragma once

#include <vector>

/** The factory bank: the presets written beside "Init" into the factory folder. */
namespace FactoryPresetData
{
/** One parameter value in which a preset differs from the Init state (plain value; a Mode
    parameter takes its choice index). */
struct Override
{
    const char* paramId;
    float value;
};

struct Preset
{
    const char* name;
    /** Kept with the bank only; neither written nor shown. */
    const char* description;
    std::vector<Override> overrides;
};

/** The bank in its display order, built on first use. */
const std::vector<Preset>& voiced();
} // namespace FactoryPresetData
