#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything sits on the face, in design units: the window at its design size, before the
    editor's uniform scale. The layout places the widgets here and the painting draws around them;
    korvane_design_layout writes the same rectangles out for the window tests. */
namespace DesignLayout
{
inline constexpr int width = 1152, height = 476;
inline constexpr int headerRowHeight = 64;

/** The header row, inset from the face's edges. */
inline juce::Rectangle<int> headerArea()
{
    return { 12, 12, width - 24, headerRowHeight - 12 };
}

/** The header row's controls, taken from its right end: slots and gaps in design units. */
struct HeaderSlots
{
    juce::Rectangle<int> bypass, abCompare, presetStrip, redo, undo;
};

inline HeaderSlots headerSlots()
{
    auto row = headerArea();
    HeaderSlots slots;
    const auto take = [&row] (int slotWidth, int w, int h) { return row.removeFromRight (slotWidth).withSizeKeepingCentre (w, h); };
    const auto gap = [&row] (int w) { row.removeFromRight (w); };

    slots.bypass = take (78, 70, 24);
    gap (14);
    slots.abCompare = take (40, 40, 20);
    gap (14);
    slots.presetStrip = take (140, 140, 20);
    gap (14);
    slots.redo = take (20, 20, 20);
    gap (4);
    slots.undo = take (20, 20, 20);
    return slots;
}

/** Headings and dividers run from here to the bottom of the columns. */
inline constexpr int columnsTop = 80, columnsBottom = 448;
/** Meters, Character selectors and the output cards start here, below the headings. */
inline constexpr int controlsTop = 122;

/** A column's heading: the title along its top, the band's range below it. */
inline constexpr int headingTitleHeight = 16;
inline constexpr int headingSubtitleTop = 98, headingSubtitleHeight = 14;

inline const juce::Rectangle<int> inputColumn { 24, columnsTop, 72, columnsBottom - columnsTop };
inline const juce::Rectangle<int> outputColumn { 948, columnsTop, 180, columnsBottom - columnsTop };

/** Left edge of a band's column (0 Low, 1 Mid, 2 High). */
inline constexpr int bandColumnX (int band)
{
    return 120 + 276 * band;
}

inline constexpr int bandColumnWidth = 252;

inline juce::Rectangle<int> bandColumn (int band)
{
    return { bandColumnX (band), columnsTop, bandColumnWidth, columnsBottom - columnsTop };
}

inline juce::Rectangle<int> characterSelector (int band)
{
    return { bandColumnX (band), controlsTop, bandColumnWidth, 92 };
}

inline juce::Rectangle<int> driveCard (int band)
{
    return { bandColumnX (band) + 8, 224, 124, 160 };
}

inline juce::Rectangle<int> mixCard (int band)
{
    return { bandColumnX (band) + 138, 240, 106, 128 };
}

inline juce::Rectangle<int> soloToggle (int band)
{
    return { bandColumnX (band) + 90, 398, 72, 22 };
}

/** The dividers left of each band column and of the output column, on pixel centres. */
inline constexpr int numDividers = 4;

inline constexpr float dividerX (int divider)
{
    return 108.5f + 276.0f * (float) divider;
}

/** A divider under a crossover field starts below the field. */
inline constexpr float dividerTopUnderField = 101.0f;

inline const juce::Rectangle<int> inputMeter { 18, controlsTop, 74, 300 };
inline const juce::Rectangle<int> outputMeter { 1060, controlsTop, 74, 300 };
inline const juce::Rectangle<int> trimCard { 948, controlsTop, 104, 136 };
inline const juce::Rectangle<int> globalMixCard { 948, 266, 104, 136 };
inline const juce::Rectangle<int> autoGainToggle { 964, 406, 72, 22 };
/** "DRY BLEND OFF", under Auto Gain while a band is soloed. */
inline const juce::Rectangle<int> dryBlendNote { 948, 430, 104, 18 };
inline const juce::Rectangle<int> lowMidField { 356, columnsTop, 56, 18 };
inline const juce::Rectangle<int> midHighField { 632, columnsTop, 56, 18 };

/** The About card, centred on the face over everything else. */
inline constexpr int aboutCardWidth = 340, aboutCardHeight = 286;

inline juce::Rectangle<int> aboutCard()
{
    return { (width - aboutCardWidth) / 2, (height - aboutCardHeight) / 2, aboutCardWidth, aboutCardHeight };
}
} // namespace DesignLayout
