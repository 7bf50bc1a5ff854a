#pragma once

#include <cstddef>

/** Font files compiled in for the widget kit's font singleton (OstrandTypography::Fonts).

    Each array is one whole TrueType file, generated from resources/fonts at build time
    (cmake/EmbeddedResources.cmake). The arrays keep the names of the family the design calls
    for; the files that ship are Manrope (resources/fonts/README.md says why).
*/
namespace OstrandCoreFontData
{
extern const unsigned char satoshiRegularData[];
extern const std::size_t satoshiRegularDataSize;

extern const unsigned char satoshiMediumData[];
extern const std::size_t satoshiMediumDataSize;

extern const unsigned char satoshiLightData[];
extern const std::size_t satoshiLightDataSize;
} // namespace OstrandCoreFontData
