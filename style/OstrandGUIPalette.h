#pragma once

#include <juce_graphics/juce_graphics.h>

/** The widget kit's colours. Base values only: callers derive alpha and brightness variants.

    Inline variables, so each colour exists once per process and is initialised before any static
    defined after this header (an alias in TarnwellPalette, for instance) reads it.
*/
namespace OstrandGUIPalette
{
inline const juce::Colour background { 0xff0a0a0a };
inline const juce::Colour panel { 0xff101010 };
inline const juce::Colour border { 0xff262626 };
inline const juce::Colour accent { 0xff3d7ce0 };
inline const juce::Colour clipWarning { 0xffd84a4a };
inline const juce::Colour brandPink { 0xffffe0ff };
inline const juce::Colour brandCyan { 0xffb8f8ff };
inline const juce::Colour textPrimary { 0xffe8e8e5 };
inline const juce::Colour textMuted { 0xff6e6e6c };
inline const juce::Colour raisedSurface { 0xff1a1b1c };
} // namespace OstrandGUIPalette
