#pragma once

#include "editor/KorvaneProductInfo.h"

/** Keeps the product's update check off the network in tests.

    The editor finds the product's service through the process-wide registry, which keeps the first
    configuration it was given. The test main registers one without a feed, which an editor turns
    into `failed` without starting a thread; a test that needs another state seeds its own service
    with this class and gets the offline one back when it ends.
*/
namespace OfflineUpdates
{
inline juce::String productId() { return KorvaneProductInfo::product().slug; }

/** The guard every test starts with: no feed, so the check fails without a fetch. */
inline void install()
{
    OstrandUpdate::serviceFor ({ productId(), {}, {}, {} });
}

/** Replaces the product's service for one test. */
class SeededService
{
public:
    /** A service already finished (or still checking) with this status and latest version. */
    SeededService (int status, const juce::String& latestVersion = {})
        : SeededService (KorvaneProductInfo::updateConfig (KorvaneProductInfo::product()))
    {
        service.latestVersion = latestVersion;
        service.status = status;
    }

    /** An idle service with this configuration: an editor starts it (a loopback feed in tests). */
    explicit SeededService (const OstrandUpdate::ProductConfig& config)
        : service (replace (config))
    {
    }

    ~SeededService()
    {
        OstrandUpdate::discardServiceForTesting (productId());
        install();
    }

    OstrandUpdate::Service& service;

private:
    static OstrandUpdate::Service& replace (const OstrandUpdate::ProductConfig& config)
    {
        OstrandUpdate::discardServiceForTesting (productId());
        return *OstrandUpdate::serviceFor (config);
    }

    JUCE_DECLARE_NON_COPYABLE (SeededService)
};
} // namespace OfflineUpdates
