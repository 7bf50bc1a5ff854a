#pragma once

#include <juce_core/juce_core.h>

namespace KorvaneText
{
/** "GLOBAL MIX" gives "Global Mix": each word lower-case but its first letter; runs of spaces survive. */
juce::String titleCase (const juce::String&);
} // namespace KorvaneText
