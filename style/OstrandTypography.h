#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** The widget kit's typography: its font singleton and the loading of embedded font files. */
namespace OstrandTypography
{
/** One font file in memory. */
struct FontFile
{
    const void* data = nullptr;
    std::size_t size = 0;
};

/** The three faces a font singleton is made from. */
struct FontFiles
{
    FontFile regular, medium, light;
};

/** True when the data is laid out like a single TrueType or OpenType file: a known sfnt version,
    a table directory and every table inside the data, and a 'head' table with its magic number and
    a usable units-per-em. FreeType is only ever handed data that passes, because on Linux some
    malformed files crash it instead of failing.
*/
bool looksLikeFontFile (const void* data, std::size_t size) noexcept;

/** A typeface made from a font file in memory, or null when the file is unusable. */
juce::Typeface::Ptr makeTypeface (FontFile file);

/** How many typefaces makeTypeface has made in this process (successful ones only). */
int typefacesMade() noexcept;

/** The typeface at the given height, or the default sans-serif font at that height when there
    is no typeface.
*/
juce::Font fontFor (const juce::Typeface::Ptr& typeface, float height);

/** The kit's font singleton over its own copy of the embedded faces.
    The product has its own (::Fonts); kit code never uses that one, nor product code this one.
*/
class Fonts
{
public:
    /** The one instance, made on the first call. */
    static const Fonts& get();

    /** Makes the faces from the given files; the singleton uses the embedded ones. A file the
        platform can't use leaves its face null, and its accessor falls back to the default font.
    */
    explicit Fonts (const FontFiles& files);

    juce::Font medium (float height) const;
    juce::Font regular (float height) const;

    /** The kit's embedded font files. */
    static FontFiles embeddedFontFiles() noexcept;

    // Declared in this order, so they are released light, medium, regular.
    const juce::Typeface::Ptr regularTypeface;
    const juce::Typeface::Ptr mediumTypeface;
    const juce::Typeface::Ptr lightTypeface;

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};
} // namespace OstrandTypography
