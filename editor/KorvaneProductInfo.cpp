/*
 * Fills in this product's identity strings and derives from them the About card content, the user
 * guide address and the update check's configuration. Each derived value calls product() and
 * version() afresh, so these two are the only source of the slug and the version.
 */
#include "editor/KorvaneProductInfo.h"

namespace KorvaneProductInfo
{
OstrandProductInfo::Product product()
{
    OstrandProductInfo::Product p;
    p.slug = "the-korvane";
    p.name = "The Korvane";
    p.tagline = "Three-Band Harmonic Saturation";
    return p;
}

OstrandAbout::Content aboutContent()
{
    OstrandAbout::Content c;
    c.product = product();
    c.version = version();
    c.year = 2026;
    return c;
}

juce::String version()
{
    // Defined by the build from the VERSION file.
    return JucePlugin_VersionString;
}

juce::String userGuideUrl()
{
    // The guide lives in the company site's guides folder, in a page named after the product's
    // slug with an .html extension.
    return OstrandProductInfo::Company::websiteBaseUrl + "guides/" + product().slug + ".html";
}

OstrandUpdate::ProductConfig updateConfig (const OstrandProductInfo::Product& p)
{
    // An empty override falls back to the feed address built from the company site and the slug.
    const auto feed = p.feedUrlOverride.isNotEmpty() ? p.feedUrlOverride
                                                     : OstrandUpdate::makeFeedUrl (OstrandProductInfo::Company::websiteBaseUrl, p.slug);
    return { p.slug, feed, p.productPageUrl(), version() };
}
} // namespace KorvaneProductInfo
