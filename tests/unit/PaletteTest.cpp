/*
 * Checks the palette constants against fixed ARGB values, and checks that each product-palette
 * alias equals its kit colour exactly. Statics in this translation unit are built during static
 * initialisation from values defined in other units; the tests then show those statics saw
 * finished values. Company strings are checked for the forms that joining code depends on: a
 * scheme, exactly one trailing slash and no doubled slashes. The product page address must be
 * built from the slug unless an override is set.
 */
#include "style/OstrandProductInfo.h"
#include "style/TarnwellPalette.h"

#include <gtest/gtest.h>

namespace
{
struct ColourRow
{
    const char* name;
    // A reference, so the test reads the palette object itself when it runs rather than a copy
    // made at load.
    const juce::Colour& colour;
    juce::uint32 argb;
};

// Kit colours with the ARGB value each must hold.
const ColourRow kKitColours[] {
    { "background", OstrandGUIPalette::background, 0xff0a0a0a },
    { "panel", OstrandGUIPalette::panel, 0xff101010 },
    { "border", OstrandGUIPalette::border, 0xff262626 },
    { "accent", OstrandGUIPalette::accent, 0xff3d7ce0 },
    { "clipWarning", OstrandGUIPalette::clipWarning, 0xffd84a4a },
    { "brandPink", OstrandGUIPalette::brandPink, 0xffffe0ff },
    { "brandCyan", OstrandGUIPalette::brandCyan, 0xffb8f8ff },
    { "textPrimary", OstrandGUIPalette::textPrimary, 0xffe8e8e5 },
    { "textMuted", OstrandGUIPalette::textMuted, 0xff6e6e6c },
    { "raisedSurface", OstrandGUIPalette::raisedSurface, 0xff1a1b1c },
};

const ColourRow kProductOwnColours[] {
    { "meterNearClip", TarnwellPalette::meterNearClip, 0xfff0b8b8 },
    { "knobNeutral", TarnwellPalette::knobNeutral, 0xff8a8a87 },
    { "faceplateLabel", TarnwellPalette::faceplateLabel, 0xffa6a6a2 },
    { "knobHub", TarnwellPalette::knobHub, 0xff101114 },
};

struct AliasRow
{
    const char* name;
    const juce::Colour& alias;
    // Both members are references, compared when the test runs.
    const juce::Colour& source;
};

const AliasRow kAliases[] {
    { "backgroundOuter", TarnwellPalette::backgroundOuter, OstrandGUIPalette::background },
    { "backgroundPanel", TarnwellPalette::backgroundPanel, OstrandGUIPalette::panel },
    { "raisedSurface", TarnwellPalette::raisedSurface, OstrandGUIPalette::raisedSurface },
    { "borderIdle", TarnwellPalette::borderIdle, OstrandGUIPalette::border },
    { "textPrimary", TarnwellPalette::textPrimary, OstrandGUIPalette::textPrimary },
    { "textMuted", TarnwellPalette::textMuted, OstrandGUIPalette::textMuted },
    { "accent", TarnwellPalette::accent, OstrandGUIPalette::accent },
    { "clipWarning", TarnwellPalette::clipWarning, OstrandGUIPalette::clipWarning },
    { "activeStatePink", TarnwellPalette::activeStatePink, OstrandGUIPalette::brandPink },
};

// A static of another translation unit's kind, made during static initialisation: it must see the
// palette and company values already constructed.
const juce::uint32 kAliasSeenAtLoad = TarnwellPalette::activeStatePink.getARGB();
// Built at load by joining the base address and a path; it is compared with the full expected text
// later on.
const juce::String kFeedSeenAtLoad = OstrandProductInfo::Company::websiteBaseUrl + "updates/the-korvane.json";
} // namespace

TEST (Palette, ColoursHaveTheirValues)
{
    for (const auto& row : kKitColours)
        EXPECT_EQ (row.colour.getARGB(), row.argb) << row.name;

    for (const auto& row : kProductOwnColours)
        EXPECT_EQ (row.colour.getARGB(), row.argb) << row.name;
}

TEST (Palette, EachAliasEqualsItsSourceBitForBit)
{
    for (const auto& row : kAliases)
    {
        EXPECT_EQ (row.alias.getARGB(), row.source.getARGB()) << row.name;
        // A zero value is what a colour looks like before its constructor has run, so it is
        // rejected even when the alias matches it.
        EXPECT_NE (row.source.getARGB(), 0u) << row.name << ": source read before it was made";
    }

    EXPECT_EQ (TarnwellPalette::backgroundOuter.getARGB(), 0xff0a0a0au);
    EXPECT_EQ (TarnwellPalette::activeStatePink.getARGB(), 0xffffe0ffu);
}

TEST (Palette, StaticsMadeAtLoadSeeFinishedValues)
{
    // Equal values show the alias was already constructed when this unit's statics were made.
    EXPECT_EQ (kAliasSeenAtLoad, 0xffffe0ffu);
    EXPECT_EQ (kFeedSeenAtLoad, "https://ostrand-audio.example/updates/the-korvane.json");
}

TEST (CompanyInfo, StringsHaveTheFormsTheirReadersAssume)
{
    using namespace OstrandProductInfo;

    EXPECT_EQ (Company::name, "Ostrand Audio");
    for (const auto* s : { &Company::legalName, &Company::developerName, &Company::websiteDisplay, &Company::supportEmail })
        EXPECT_TRUE (s->isNotEmpty());

    const auto& base = Company::websiteBaseUrl;
    EXPECT_TRUE (base.startsWith ("https://")) << base;
    EXPECT_TRUE (base.endsWith ("/")) << base;
    // After the scheme there may be no "//", so appending a path that starts without a slash gives
    // exactly one separator.
    EXPECT_FALSE (base.fromFirstOccurrenceOf ("https://", false, false).contains ("//")) << base;
    EXPECT_TRUE (juce::URL (base).isWellFormed());

    EXPECT_FALSE (Company::websiteDisplay.contains ("://"));
    EXPECT_FALSE (Company::websiteDisplay.endsWith ("/"));
    // The display form is the base address without its scheme and trailing slash.
    EXPECT_TRUE (base.contains (Company::websiteDisplay));
    EXPECT_TRUE (juce::URL::isProbablyAnEmailAddress (Company::supportEmail));
}

TEST (CompanyInfo, AddressesJoinWithExactlyOneSlash)
{
    OstrandProductInfo::Product product;
    product.slug = "the-korvane";

    // Base address plus slug plus ".html"; the base's trailing slash supplies the separator.
    EXPECT_EQ (product.productPageUrl(), "https://ostrand-audio.example/the-korvane.html");
    EXPECT_EQ (OstrandProductInfo::Company::websiteBaseUrl + "updates/" + product.slug + ".json",
               "https://ostrand-audio.example/updates/the-korvane.json");

    product.pageUrlOverride = "https://elsewhere.example/page";
    // A non-empty override is returned exactly as given.
    EXPECT_EQ (product.productPageUrl(), "https://elsewhere.example/page");
}
