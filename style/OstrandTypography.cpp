/*
 * Checks embedded font files by hand, turns the ones that pass into platform typefaces and builds
 * fonts from them, counting each typeface made. The check reads only the sfnt header, its table
 * directory and the 'head' table, bounding every read by the given size. The font singleton is
 * built once from the embedded files, and its accessors fall back to the default font for any face
 * that failed.
 */
#include "style/OstrandTypography.h"

#include "style/OstrandCoreFontData.h"

#include <atomic>

namespace OstrandTypography
{
namespace
{
// Counts only typefaces the platform actually returned, read by typefacesMade.
std::atomic<int> madeCount { 0 };

// Callers must make sure four readable bytes start at p.
std::uint32_t readBigEndian32 (const unsigned char* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}

std::uint16_t readBigEndian16 (const unsigned char* p) noexcept
{
    return (std::uint16_t) (((unsigned) p[0] << 8) | (unsigned) p[1]);
}

// Packs four characters in the same big-endian order readBigEndian32 reads them, so tags compare
// directly with file bytes.
constexpr std::uint32_t tag (const char (&text)[5]) noexcept
{
    return ((std::uint32_t) (unsigned char) text[0] << 24) | ((std::uint32_t) (unsigned char) text[1] << 16)
         | ((std::uint32_t) (unsigned char) text[2] << 8) | (std::uint32_t) (unsigned char) text[3];
}
} // namespace

bool looksLikeFontFile (const void* data, std::size_t size) noexcept
{
    // The sfnt header is 12 bytes and each table record 16; in 'head' the magic number sits at 12
    // and units-per-em at 18.
    constexpr std::size_t headerSize = 12, recordSize = 16;
    constexpr std::size_t headMagicOffset = 12, headUnitsPerEmOffset = 18, headMinimumLength = 54;

    if (data == nullptr || size < headerSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto version = readBigEndian32 (bytes);

    // TrueType outlines (1.0 or Apple's 'true') or CFF ('OTTO'); collections are not single faces.
    if (version != 0x00010000u && version != tag ("true") && version != tag ("OTTO"))
        return false;

    const std::size_t numTables = readBigEndian16 (bytes + 4);

    // Keeps the whole directory inside the data: with 44 bytes at most (44 - 12) / 16 = 2 tables
    // fit.
    if (numTables == 0 || numTables > (size - headerSize) / recordSize)
        return false;

    bool hasHead = false;

    for (std::size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * recordSize;
        // Widened to 64 bits, and the test below subtracts after checking offset against size, so
        // no sum can wrap.
        const std::uint64_t offset = readBigEndian32 (record + 8);
        const std::uint64_t length = readBigEndian32 (record + 12);

        if (offset > size || length > size - offset)
            return false;

        if (readBigEndian32 (record) == tag ("head"))
        {
            // At least 54 bytes, so the reads at offsets 12 and 18 stay inside the table.
            if (length < headMinimumLength)
                return false;

            const auto* head = bytes + offset;
            const auto unitsPerEm = readBigEndian16 (head + headUnitsPerEmOffset);

            if (readBigEndian32 (head + headMagicOffset) != 0x5f0f3cf5u || unitsPerEm < 16 || unitsPerEm > 16384)
                return false;

            // A repeated 'head' is checked again; a file with no 'head' fails.
            hasHead = true;
        }
    }

    return hasHead;
}

juce::Typeface::Ptr makeTypeface (FontFile file)
{
    if (! looksLikeFontFile (file.data, file.size))
        return {};

    // The platform may still refuse data that passed; that gives null and leaves the count
    // unchanged.
    auto typeface = juce::Typeface::createSystemTypefaceFor (file.data, file.size);

    if (typeface != nullptr)
        ++madeCount;

    return typeface;
}

int typefacesMade() noexcept
{
    return madeCount.load();
}

juce::Font fontFor (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (juce::FontOptions (height));

    juce::Font font { juce::FontOptions (typeface) };
    font.setHeight (height);
    return font;
}

FontFiles Fonts::embeddedFontFiles() noexcept
{
    using namespace OstrandCoreFontData;
    // Order matches FontFiles: regular, medium, light.
    return { { satoshiRegularData, satoshiRegularDataSize },
             { satoshiMediumData, satoshiMediumDataSize },
             { satoshiLightData, satoshiLightDataSize } };
}

//==============================================================================
const Fonts& Fonts::get()
{
    // A function-local static, so it is built on the first call and only once.
    static const Fonts instance { embeddedFontFiles() };
    return instance;
}

// Each face is made on its own, so one bad file leaves only that face null.
Fonts::Fonts (const FontFiles& files)
    : regularTypeface (makeTypeface (files.regular)),
      mediumTypeface (makeTypeface (files.medium)),
      lightTypeface (makeTypeface (files.light))
{
}

juce::Font Fonts::medium (float height) const
{
    return fontFor (mediumTypeface, height);
}

juce::Font Fonts::regular (float height) const
{
    return fontFor (regularTypeface, height);
}
} // namespace OstrandTypography
