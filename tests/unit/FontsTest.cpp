/*
 * Checks the embedded font data and the two font classes built from it. Each face's two byte
 * arrays must equal the matching file in the resources folder. A font-file check must accept those
 * arrays and reject a table of damaged copies of the regular face, damaged by writing big-endian
 * fields at fixed offsets in the header and table directory. Both Fonts classes go through the
 * same typed tests: they must build three faces from the embedded data, reuse them across calls,
 * and fall back to the platform's default sans-serif for any face the data cannot make.
 */
#include "style/Fonts.h"
#include "style/OstrandCoreFontData.h"
#include "style/OstrandFontData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Built from a compile-time macro naming the resources directory, so the test reads the same
// source files the arrays were made from.
const juce::File kFontFolder { KORVANE_RESOURCES_DIR "/fonts" };

// Pairs a resource file with two arrays of that face, one from each data header; both arrays must
// equal the file yet sit at different addresses.
struct EmbeddedFace
{
    const char* fileName;
    const unsigned char* product;
    std::size_t productSize;
    const unsigned char* kit;
    std::size_t kitSize;
};

const EmbeddedFace kFaces[] {
    { "Manrope-Regular.ttf", OstrandFontData::satoshiRegularData, OstrandFontData::satoshiRegularDataSize,
      OstrandCoreFontData::satoshiRegularData, OstrandCoreFontData::satoshiRegularDataSize },
    { "Manrope-Medium.ttf", OstrandFontData::satoshiMediumData, OstrandFontData::satoshiMediumDataSize,
      OstrandCoreFontData::satoshiMediumData, OstrandCoreFontData::satoshiMediumDataSize },
    { "Manrope-Light.ttf", OstrandFontData::satoshiLightData, OstrandFontData::satoshiLightDataSize,
      OstrandCoreFontData::satoshiLightData, OstrandCoreFontData::satoshiLightDataSize },
};

// The MemoryBlock copies the array, so each damaging lambda changes only its own copy, never the
// embedded data.
juce::MemoryBlock regularFile()
{
    return { OstrandFontData::satoshiRegularData, OstrandFontData::satoshiRegularDataSize };
}

// Writes big-endian, as font files store their fields; the caller must keep at + 4 within the
// block.
void put32 (juce::MemoryBlock& m, std::size_t at, juce::uint32 v)
{
    auto* p = static_cast<unsigned char*> (m.getData()) + at;
    p[0] = (unsigned char) (v >> 24);
    p[1] = (unsigned char) (v >> 16);
    p[2] = (unsigned char) (v >> 8);
    p[3] = (unsigned char) v;
}

// The 16-bit big-endian counterpart of put32; at + 2 must lie within the block.
void put16 (juce::MemoryBlock& m, std::size_t at, juce::uint16 v)
{
    auto* p = static_cast<unsigned char*> (m.getData()) + at;
    p[0] = (unsigned char) (v >> 8);
    p[1] = (unsigned char) v;
}

// Reads a big-endian 32-bit field, used to follow a directory record's offset to its table.
juce::uint32 get32 (const juce::MemoryBlock& m, std::size_t at)
{
    const auto* p = static_cast<const unsigned char*> (m.getData()) + at;
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

/** Offset of the table-directory record with the given tag. */
std::size_t recordOf (const juce::MemoryBlock& m, const char* tag)
{
    // The table count is the big-endian 16-bit field at bytes 4–5. Records follow the 12-byte
    // header at 16 bytes each, so the third record starts at 12 + 2 × 16 = 44.
    const auto numTables = (std::size_t) ((static_cast<const unsigned char*> (m.getData())[4] << 8) | static_cast<const unsigned char*> (m.getData())[5]);
    for (std::size_t i = 0; i < numTables; ++i)
        if (std::memcmp (static_cast<const char*> (m.getData()) + 12 + i * 16, tag, 4) == 0)
            return 12 + i * 16;

    // On a missing tag the failure is reported and the first record's offset is returned, so the
    // damaging lambda still writes inside the block.
    ADD_FAILURE() << "no table " << tag;
    return 12;
}

/** A real font file with one thing broken, as a named case. */
struct BrokenFont
{
    const char* what;
    std::function<void (juce::MemoryBlock&)> breakIt;
};

// Within a directory record the table offset sits at +8 and its length at +12. Within the head
// table, the magic number sits at +12 and units-per-em at +18. The "no head table" case overwrites
// the tag, so the head table can no longer be found.
const BrokenFont kBrokenFonts[] {
    { "empty", [] (juce::MemoryBlock& m) { m.setSize (0); } },
    { "shorter than the header", [] (juce::MemoryBlock& m) { m.setSize (11); } },
    { "cut in half", [] (juce::MemoryBlock& m) { m.setSize (m.getSize() / 2); } },
    { "font collection tag", [] (juce::MemoryBlock& m) { put32 (m, 0, 0x74746366); } },
    { "WOFF wrapper tag", [] (juce::MemoryBlock& m) { put32 (m, 0, 0x774f4646); } },
    { "no tables", [] (juce::MemoryBlock& m) { put16 (m, 4, 0); } },
    { "directory past the end", [] (juce::MemoryBlock& m) { put16 (m, 4, 0xffff); } },
    { "table offset past the end", [] (juce::MemoryBlock& m) { put32 (m, recordOf (m, "glyf") + 8, 0xfffffff0); } },
    { "table length past the end", [] (juce::MemoryBlock& m) { put32 (m, recordOf (m, "cmap") + 12, 0x7fffffff); } },
    { "no head table", [] (juce::MemoryBlock& m) { put32 (m, recordOf (m, "head"), 0x78787878); } },
    { "head magic wrong", [] (juce::MemoryBlock& m) { put32 (m, get32 (m, recordOf (m, "head") + 8) + 12, 0); } },
    { "zero units per em", [] (juce::MemoryBlock& m) { put16 (m, get32 (m, recordOf (m, "head") + 8) + 18, 0); } },
    { "random bytes", [] (juce::MemoryBlock& m) {
          // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
          juce::Random r (7);
          for (std::size_t i = 0; i < m.getSize(); ++i)
              m[(int) i] = (char) r.nextInt (256);
      } },
};

bool isDefaultSansSerif (const juce::Font& f)
{
    // A fallback font is recognised only by its typeface name matching JUCE's default sans-serif
    // name.
    return f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName();
}

template <typename FontsClass>
struct FontSingletonTest : ::testing::Test
{
};

using FontSingletons = ::testing::Types<Fonts, OstrandTypography::Fonts>;
// Runs every TYPED_TEST once for the product's Fonts class and once for the kit's.
TYPED_TEST_SUITE (FontSingletonTest, FontSingletons);
} // namespace

TEST (EmbeddedFonts, ArraysEqualTheirSourceFiles)
{
    for (const auto& face : kFaces)
    {
        SCOPED_TRACE (face.fileName);
        juce::MemoryBlock file;
        ASSERT_TRUE (kFontFolder.getChildFile (face.fileName).loadFileAsData (file));

        // Both the sizes and the bytes must match, so neither a shorter nor an altered array
        // passes.
        EXPECT_EQ (face.productSize, file.getSize());
        EXPECT_EQ (face.kitSize, file.getSize());
        EXPECT_EQ (std::memcmp (face.product, file.getData(), file.getSize()), 0);
        EXPECT_EQ (std::memcmp (face.kit, file.getData(), file.getSize()), 0);
        EXPECT_NE (static_cast<const void*> (face.product), static_cast<const void*> (face.kit))
            << "the product and the kit each keep their own copy";
    }
}

TEST (EmbeddedFonts, FontFileCheckAcceptsEachEmbeddedFace)
{
    for (const auto& face : kFaces)
    {
        EXPECT_TRUE (OstrandTypography::looksLikeFontFile (face.product, face.productSize)) << face.fileName;
        EXPECT_TRUE (OstrandTypography::looksLikeFontFile (face.kit, face.kitSize)) << face.fileName;
    }
}

TEST (EmbeddedFonts, FontFileCheckRejectsBrokenFiles)
{
    // A null pointer with a nonzero size must be rejected.
    EXPECT_FALSE (OstrandTypography::looksLikeFontFile (nullptr, 100000));

    for (const auto& broken : kBrokenFonts)
    {
        // A fresh copy for each case, so the damage from earlier cases never adds up.
        auto data = regularFile();
        broken.breakIt (data);
        EXPECT_FALSE (OstrandTypography::looksLikeFontFile (data.getData(), data.getSize())) << broken.what;
    }
}

TYPED_TEST (FontSingletonTest, FacesAreTheEmbeddedFamilyAtTheAskedHeight)
{
    const auto& fonts = TypeParam::get();
    ASSERT_NE (fonts.regularTypeface, nullptr);
    ASSERT_NE (fonts.mediumTypeface, nullptr);
    ASSERT_NE (fonts.lightTypeface, nullptr);

    // The family is not installed on this machine, so the name can only come from the embedded data.
    EXPECT_EQ (fonts.regularTypeface->getName(), "Manrope");
    EXPECT_EQ (fonts.regularTypeface->getStyle(), "Regular");
    EXPECT_EQ (fonts.mediumTypeface->getStyle(), "Medium");
    EXPECT_EQ (fonts.lightTypeface->getStyle(), "Light");

    // Includes a fractional height; each font must use the stored typeface, keep the exact height
    // asked for and stay plain.
    for (const float height : { 6.0f, 9.5f, 10.0f, 13.0f, 24.0f })
    {
        SCOPED_TRACE (height);
        const auto medium = fonts.medium (height);
        const auto regular = fonts.regular (height);

        EXPECT_EQ (medium.getTypefacePtr().get(), fonts.mediumTypeface.get());
        EXPECT_EQ (regular.getTypefacePtr().get(), fonts.regularTypeface.get());
        EXPECT_FLOAT_EQ (medium.getHeight(), height);
        EXPECT_FLOAT_EQ (regular.getHeight(), height);
        EXPECT_EQ (medium.getStyleFlags(), juce::Font::plain);
    }
}

TYPED_TEST (FontSingletonTest, LaterCallsReuseTheSameFaces)
{
    const auto& first = TypeParam::get();
    // The counter is read after the first get, so later calls must leave it unchanged.
    const auto made = OstrandTypography::typefacesMade();

    EXPECT_EQ (&TypeParam::get(), &first);
    EXPECT_EQ (first.medium (13.0f).getTypefacePtr().get(), first.medium (20.0f).getTypefacePtr().get());
    EXPECT_EQ (OstrandTypography::typefacesMade(), made);
}

TYPED_TEST (FontSingletonTest, AFaceThePlatformRefusesFallsBackToDefaultSansSerif)
{
    auto bad = regularFile();
    bad.setSize (bad.getSize() / 2);
    const OstrandTypography::FontFile good { OstrandFontData::satoshiMediumData, OstrandFontData::satoshiMediumDataSize };

    const auto madeBefore = OstrandTypography::typefacesMade();
    // Faces are given in the order regular, medium, light: a halved regular file, a whole medium
    // file, and a null light pointer with a nonzero size.
    const TypeParam fonts ({ { bad.getData(), bad.getSize() }, good, { nullptr, 5000 } });

    EXPECT_EQ (fonts.regularTypeface, nullptr);
    EXPECT_EQ (fonts.lightTypeface, nullptr);
    ASSERT_NE (fonts.mediumTypeface, nullptr) << "a refused face must not stop the others";
    // Only the medium face is made, so the counter grows by exactly one.
    EXPECT_EQ (OstrandTypography::typefacesMade(), madeBefore + 1);

    // The fallback keeps the asked height and plain style, so only the face differs.
    const auto fallback = fonts.regular (13.0f);
    EXPECT_TRUE (isDefaultSansSerif (fallback)) << fallback.getTypefaceName();
    EXPECT_FLOAT_EQ (fallback.getHeight(), 13.0f);
    EXPECT_EQ (fallback.getStyleFlags(), juce::Font::plain);

    EXPECT_EQ (fonts.medium (13.0f).getTypefaceName(), "Manrope");
}

TYPED_TEST (FontSingletonTest, EveryBrokenFileFallsBackWithoutCrashing)
{
    for (const auto& broken : kBrokenFonts)
    {
        SCOPED_TRACE (broken.what);
        auto data = regularFile();
        broken.breakIt (data);
        const OstrandTypography::FontFile file { data.getData(), data.getSize() };

        // The same damaged file for all three faces, so every call must fall back.
        const TypeParam fonts ({ file, file, file });
        EXPECT_TRUE (isDefaultSansSerif (fonts.medium (13.0f)));
        EXPECT_FLOAT_EQ (fonts.medium (13.0f).getHeight(), 13.0f);
        EXPECT_TRUE (isDefaultSansSerif (fonts.regular (9.0f)));
    }
}

TEST (FontSingletons, ProductAndKitUseSeparateFacesOfOneFamily)
{
    const auto product = Fonts::get().medium (13.0f);
    const auto kit = OstrandTypography::Fonts::get().medium (13.0f);

    // Distinct typeface objects, yet the same family, style and height, so one sample string must
    // measure the same width in both.
    EXPECT_NE (product.getTypefacePtr().get(), kit.getTypefacePtr().get());
    EXPECT_EQ (product.getTypefaceName(), kit.getTypefaceName());
    EXPECT_EQ (product.getTypefaceStyle(), kit.getTypefaceStyle());
    EXPECT_FLOAT_EQ (product.getHeight(), kit.getHeight());

    const juce::String sample { "THE KORVANE. Drive 12.5 dB" };
    EXPECT_FLOAT_EQ (juce::GlyphArrangement::getStringWidth (product, sample),
                     juce::GlyphArrangement::getStringWidth (kit, sample));
}

TEST (FontSingletons, KitRegularAtTen)
{
    const auto f = OstrandTypography::Fonts::get().regular (10.0f);
    EXPECT_EQ (f.getTypefacePtr().get(), OstrandTypography::Fonts::get().regularTypeface.get());
    EXPECT_FLOAT_EQ (f.getHeight(), 10.0f);
}

// Runs in a freshly started copy of the test program (death-test "threadsafe" style), so the
// singletons really are made here for the first time.
TEST (FontSingletonsDeathTest, EachMakesItsThreeFacesOnceAndMonospaceMakesNone)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child exits with a distinct code from 10 to 16 at the first failed check, so a nonzero
    // status shows which check failed. The counts follow the calls: 0 after monospace, 3 after the
    // first product get, still 3 after reuse, and 6 once the kit's faces exist.
    EXPECT_EXIT (
        {
            auto check = [] (bool ok, int code)
            {
                // std::_Exit ends the child at once, without destructors or atexit handlers.
                if (! ok)
                    std::_Exit (code);
            };

            const auto mono = Fonts::monospace (13.0f);
            check (mono.getTypefaceName() == juce::Font::getDefaultMonospacedFontName(), 10);
            check (juce::exactlyEqual (mono.getHeight(), 13.0f) && mono.getStyleFlags() == juce::Font::plain, 11);
            check (juce::GlyphArrangement::getStringWidth (mono, "0") > 0.0f, 12);
            check (OstrandTypography::typefacesMade() == 0, 13);

            (void) Fonts::get().medium (13.0f);
            check (OstrandTypography::typefacesMade() == 3, 14);
            (void) Fonts::get().regular (10.0f);
            (void) Fonts::get();
            check (OstrandTypography::typefacesMade() == 3, 15);

            (void) OstrandTypography::Fonts::get().regular (10.0f);
            (void) OstrandTypography::Fonts::get().medium (24.0f);
            check (OstrandTypography::typefacesMade() == 6, 16);

            // The child never returns to main, so it tidies the home folder main made for it.
            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            if (home.getFileName().startsWith ("korvane-test-home-"))
                home.deleteRecursively();

            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}
