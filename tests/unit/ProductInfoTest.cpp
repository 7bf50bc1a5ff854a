/*
 * Checks the product's fixed records and the link launcher used by the editor. The version is read
 * from a VERSION file and must agree with the wrapper macro, the product info, the about content
 * and the update configuration. The update configuration is derived from a product record, taking
 * its overrides when set and otherwise building feed and page addresses from the company's website
 * base. The launcher is exercised through RecordedLinks, which captures opened addresses for its
 * scope, and through replace, which swaps the process-wide launcher and hands back the one it
 * displaced.
 */
#include "editor/KorvaneLinkLauncher.h"
#include "editor/KorvaneProductInfo.h"
#include "support/RecordedLinks.h"

#include <gtest/gtest.h>

namespace Company = OstrandProductInfo::Company;

TEST (ProductInfo, OneVersionFromTheVersionFile)
{
    // VERSION sits beside the resources directory rather than inside it, hence getSiblingFile.
    // Trimming drops surrounding whitespace such as a trailing newline, so the text compares equal
    // to the compiled-in strings.
    const auto fromFile = juce::File (KORVANE_RESOURCES_DIR).getSiblingFile ("VERSION").loadFileAsString().trim();
    // Parsed first so that a malformed file fails here with its contents printed, instead of
    // showing up below as a plain string mismatch.
    ASSERT_TRUE (OstrandUpdate::parseVersion (fromFile).has_value()) << "the update check compares it: " << fromFile;

    // What the plug-in wrappers report to hosts.
    EXPECT_EQ (juce::String (JucePlugin_VersionString), fromFile);
    EXPECT_EQ (KorvaneProductInfo::version(), fromFile);
    EXPECT_EQ (KorvaneProductInfo::aboutContent().version, fromFile);
    EXPECT_EQ (KorvaneProductInfo::updateConfig (KorvaneProductInfo::product()).currentVersion, fromFile);
}

TEST (ProductInfo, ShippedRecords)
{
    const auto p = KorvaneProductInfo::product();
    EXPECT_EQ (p.slug, "the-korvane");
    EXPECT_EQ (p.name, "The Korvane");
    EXPECT_EQ (p.tagline, "Three-Band Harmonic Saturation");
    EXPECT_TRUE (p.pageUrlOverride.isEmpty());
    EXPECT_TRUE (p.feedUrlOverride.isEmpty());

    const auto c = KorvaneProductInfo::aboutContent();
    EXPECT_EQ (c.product.slug, p.slug);
    EXPECT_EQ (c.year, 2026);
    EXPECT_TRUE (c.productPageUrlOverride.isEmpty());
    EXPECT_TRUE (c.titleOverride.isEmpty());
}

TEST (ProductInfo, DeveloperCreditIsNotTheCompanyRowAgain)
{
    EXPECT_TRUE (Company::developerName.isNotEmpty());
    // Compared in upper case, so a credit that differs from the company name only in capitals
    // still fails.
    EXPECT_NE (Company::developerName.toUpperCase(), Company::name.toUpperCase());
}

TEST (ProductInfo, ProductionUpdateCheckFetchesTheProductsOwnFeedOverHttps)
{
    const auto config = KorvaneProductInfo::updateConfig (KorvaneProductInfo::product());

    EXPECT_EQ (config.productId, "the-korvane");
    EXPECT_EQ (config.feedUrl, "https://ostrand-audio.example/updates/the-korvane.json");
    // Ties the feed address to the website base, so moving the base moves the feed.
    // isPermittedFeedUrl is checked as well, so the update checker will accept the address.
    EXPECT_TRUE (config.feedUrl.startsWith (Company::websiteBaseUrl + "updates/"));
    EXPECT_TRUE (OstrandUpdate::isPermittedFeedUrl (config.feedUrl));
    EXPECT_EQ (config.pageUrl, "https://ostrand-audio.example/the-korvane.html");
}

TEST (ProductInfo, UpdateConfigurationFollowsTheOverrides)
{
    auto p = KorvaneProductInfo::product();
    p.feedUrlOverride = "https://feeds.example/k.json";
    p.pageUrlOverride = "https://pages.example/k";

    // Both overrides replace the derived addresses outright, while productId still comes from the
    // slug.
    const auto config = KorvaneProductInfo::updateConfig (p);
    EXPECT_EQ (config.productId, "the-korvane");
    EXPECT_EQ (config.feedUrl, "https://feeds.example/k.json");
    EXPECT_EQ (config.pageUrl, "https://pages.example/k");
}

TEST (LinkLauncher, PassesOnlyPlainHttpsAndMailAddresses)
{
    const struct
    {
        const char* address;
        bool opened;
    } rows[] {
        { "https://ostrand-audio.example/", true },
        { "https://ostrand-audio.example/guides/the-korvane.html?a=1&b=%20#top", true },
        { "mailto:support@ostrand-audio.example", true },
        { "https://", false },
        { "mailto:", false },
        { "http://ostrand-audio.example/", false },
        { "HTTPS://ostrand-audio.example/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
        { " https://ostrand-audio.example/", false },
        { "https://ostrand-audio.example/\"; touch /tmp/x; \"", false },
        { "https://ostrand-audio.example/$(touch /tmp/x)", false },
        { "https://ostrand-audio.example/`touch /tmp/x`", false },
        { "https://ostrand-audio.example/a\\b", false },
        { "https://ostrand-audio.example/a'b", false },
        { "https://ostrand-audio.example/a b", false },
        { "https://ostrand-audio.example/a\tb", false },
        { "https://ostrand-audio.example/a\nb", false },
        { "https://ostrand-audio.example/a;b|c", false },
        { "https://ostrand-audio.example/\xc3\xa9", false },
    };

    // Each row goes through open, isSafeAddress and the recorder. open must return the same
    // verdict as isSafeAddress and must reach the launcher only when it accepts, passing on the
    // exact address. Rejected rows cover wrong or upper-case schemes, a scheme with nothing after
    // it, a leading space, shell metacharacters, quotes, a backslash, whitespace and non-ASCII
    // bytes.
    for (const auto& row : rows)
    {
        // Read as UTF-8 so that the row made of a multibyte sequence arrives as the character it
        // encodes rather than as separate bytes.
        const auto address = juce::String::fromUTF8 (row.address);
        SCOPED_TRACE (address);
        // A fresh recorder for each row, so each expectation sees only that row's launch.
        RecordedLinks links;

        EXPECT_EQ (KorvaneGUI::LinkLauncher::open (address), row.opened);
        EXPECT_EQ (KorvaneGUI::LinkLauncher::isSafeAddress (address), row.opened);
        EXPECT_EQ (links.opened, row.opened ? juce::StringArray (address) : juce::StringArray());
    }
}

TEST (LinkLauncher, EveryShippedAddressIsLaunchable)
{
    const auto p = KorvaneProductInfo::product();

    // Every address the product ships, including the mail link built from the support address,
    // must pass the same check the launcher applies, so none would be refused when opened.
    for (const auto& address : { Company::websiteBaseUrl, p.productPageUrl(), KorvaneProductInfo::userGuideUrl(),
                                 "mailto:" + Company::supportEmail, KorvaneProductInfo::updateConfig (p).pageUrl })
        EXPECT_TRUE (KorvaneGUI::LinkLauncher::isSafeAddress (address)) << address;
}

TEST (LinkLauncher, ReplacingRestoresThePreviousLauncher)
{
    juce::StringArray outer;
    // replace returns the launcher it displaced; it is kept here and put back at the end, so later
    // tests keep the launcher they started with.
    auto original = KorvaneGUI::LinkLauncher::replace ([&] (const juce::String& a) { outer.add (a); });

    {
        // RecordedLinks takes over from the outer lambda for this scope only; once the scope ends
        // the outer lambda is in place again, as the next open shows.
        RecordedLinks inner;
        KorvaneGUI::LinkLauncher::open ("https://a.example/");
        EXPECT_EQ (inner.opened, juce::StringArray ("https://a.example/"));
    }

    KorvaneGUI::LinkLauncher::open ("https://b.example/");
    EXPECT_EQ (outer, juce::StringArray ("https://b.example/"));

    KorvaneGUI::LinkLauncher::replace (std::move (original));
}
