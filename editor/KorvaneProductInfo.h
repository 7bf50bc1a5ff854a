#pragma once

#include "style/OstrandProductInfo.h"
#include "update/OstrandUpdateService.h"

namespace OstrandAbout
{
/** What an About card shows of a product besides the company strings. */
struct Content
{
    OstrandProductInfo::Product product;
    /** Shown as "v" + version. */
    juce::String version;
    /** When set, the product link opens it instead of the product's page. */
    juce::String productPageUrlOverride;
    /** When set, shown as written instead of the upper-cased product name. */
    juce::String titleOverride;
    /** Year in the footer. */
    int year = 0;
};
} // namespace OstrandAbout

/** This product's own strings: what the About card, its links and the update check use. */
namespace KorvaneProductInfo
{
OstrandProductInfo::Product product();
OstrandAbout::Content aboutContent();

/** The running build's version, from the VERSION file: the same text the plug-in wrappers report to
    hosts, the About card shows and the update check compares against.
*/
juce::String version();

/** The user guide's web address. */
juce::String userGuideUrl();

/** The update check's configuration: the product's own feed below the company site unless the product
    overrides it, the product page, and the running version.
*/
OstrandUpdate::ProductConfig updateConfig (const OstrandProductInfo::Product&);
} // namespace KorvaneProductInfo
