/*
 * Gives the product's colours one name each in a single namespace; most copy a colour of the
 * shared kit's palette, so they follow it, and the rest are set here.
 */
#pragma once

#include "style/OstrandGUIPalette.h"

/** The product's colours: mostly copies of kit colours, plus the knob, label and meter colours. */
namespace TarnwellPalette
{
inline const juce::Colour backgroundOuter { OstrandGUIPalette::background };
inline const juce::Colour backgroundPanel { OstrandGUIPalette::panel };
inline const juce::Colour raisedSurface { OstrandGUIPalette::raisedSurface };
inline const juce::Colour borderIdle { OstrandGUIPalette::border };
inline const juce::Colour textPrimary { OstrandGUIPalette::textPrimary };
inline const juce::Colour textMuted { OstrandGUIPalette::textMuted };
inline const juce::Colour accent { OstrandGUIPalette::accent };
inline const juce::Colour clipWarning { OstrandGUIPalette::clipWarning };
// From here on, the colours are the product's own fixed values rather than copies of the kit
// palette, except activeStatePink.
inline const juce::Colour meterNearClip { 0xfff0b8b8 };
inline const juce::Colour knobNeutral { 0xff8a8a87 };
inline const juce::Colour activeStatePink { OstrandGUIPalette::brandPink };
inline const juce::Colour faceplateLabel { 0xffa6a6a2 };
inline const juce::Colour knobHub { 0xff101114 };
} // namespace TarnwellPalette
