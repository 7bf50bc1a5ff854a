/*
 * Builds the product's three typefaces once, from font files compiled into the binary, and hands
 * out fonts of a requested height. get() creates the single instance on first use, the constructor
 * turns each file into a typeface, and medium and regular wrap the stored typeface at that height.
 */
#include "style/Fonts.h"

#include "style/OstrandFontData.h"

const Fonts& Fonts::get()
{
    // A function-local static, so construction runs once, on the first call, and its
    // initialisation is thread-safe.
    static const Fonts instance { embeddedFontFiles() };
    return instance;
}

Fonts::Fonts (const OstrandTypography::FontFiles& files)
    : regularTypeface (OstrandTypography::makeTypeface (files.regular)),
      mediumTypeface (OstrandTypography::makeTypeface (files.medium)),
      lightTypeface (OstrandTypography::makeTypeface (files.light))
{
}

juce::Font Fonts::medium (float height) const
{
    return OstrandTypography::fontFor (mediumTypeface, height);
}

juce::Font Fonts::regular (float height) const
{
    return OstrandTypography::fontFor (regularTypeface, height);
}

juce::Font Fonts::monospace (float height)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain));
}

OstrandTypography::FontFiles Fonts::embeddedFontFiles() noexcept
{
    using namespace OstrandFontData;
    return { { satoshiRegularData, satoshiRegularDataSize },
             { satoshiMediumData, satoshiMediumDataSize },
             { satoshiLightData, satoshiLightDataSize } };
}
