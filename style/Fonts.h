#pragma once

#include "style/OstrandTypography.h"

/** The product's font singleton over its own copy of the embedded faces, for the product
    look-and-feel and the editor's widgets. The widget kit has its own (OstrandTypography::Fonts).
*/
class Fonts
{
public:
    /** The one instance, made on the first call. */
    static const Fonts& get();

    /** Makes the faces from the given files; the singleton uses the embedded ones. A file the
        platform can't use leaves its face null, and its accessor falls back to the default font.
    */
    explicit Fonts (const OstrandTypography::FontFiles& files);

    juce::Font medium (float height) const;
    juce::Font regular (float height) const;

    /** The platform's monospaced font, for numeric read-outs; needs no instance. */
    static juce::Font monospace (float height);

    /** The product's embedded font files. */
    static OstrandTypography::FontFiles embeddedFontFiles() noexcept;

    // Declared in this order, so they are released light, medium, regular.
    const juce::Typeface::Ptr regularTypeface;
    const juce::Typeface::Ptr mediumTypeface;
    const juce::Typeface::Ptr lightTypeface;

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};
