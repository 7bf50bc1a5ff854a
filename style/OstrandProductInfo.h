#pragma once

#include <juce_core/juce_core.h>

/** The maker's and the product's strings, shared by the About overlay, its links and the update check. */
namespace OstrandProductInfo
{
/** Process-wide company strings.

    Inline variables: one object per process, and because every reader has to include this header
    first, each one is initialised before any static that is defined after the include reads it.
*/
namespace Company
{
    inline const juce::String name { "Ostrand Audio" };
    inline const juce::String legalName { "Ostrand Audio Ltd." };
    /** A team credit, shown above the company row on the About card, so it differs from `name`. */
    inline const juce::String developerName { "Ostrand Development Team" };
    /** Absolute https address; ends in "/" because paths are appended to it directly. */
    inline const juce::String websiteBaseUrl { "https://ostrand-audio.example/" };
    /** Host name as shown to the user: no scheme, no trailing "/". */
    inline const juce::String websiteDisplay { "ostrand-audio.example" };
    inline const juce::String supportEmail { "support@ostrand-audio.example" };
} // namespace Company

/** One product's strings: its id in addresses, its names and optional address overrides. */
struct Product
{
    juce::String slug;
    juce::String name;
    juce::String tagline;
    juce::String pageUrlOverride;
    juce::String feedUrlOverride;

    /** The override when set, else the company site's page for this product. */
    juce::String productPageUrl() const
    {
        if (pageUrlOverride.isNotEmpty())
            return pageUrlOverride;

        return Company::websiteBaseUrl + slug + ".html";
    }
};
} // namespace OstrandProductInfo
