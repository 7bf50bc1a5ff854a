#pragma once

#include <cstddef>

/** The company logo as one whole PNG file (white shapes on transparency), generated from
    resources/logo at build time (cmake/EmbeddedResources.cmake).
*/
namespace OstrandCoreLogoData
{
extern const unsigned char pngData[];
extern const std::size_t pngDataSize;
} // namespace OstrandCoreLogoData
