#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace OstrandUpdate
{

/** What one product's update check needs to know. */
struct ProductConfig
{
    juce::String productId;      // registry key and the value the feed's "product" must equal
    juce::String feedUrl;        // address of the JSON feed
    juce::String pageUrl;        // product page opened from the badge; not read by the service
    juce::String currentVersion; // version of the running build
};

/** The feed address of a product: the company's web base address (ending in "/") followed by
    "updates/", the product id and ".json".
*/
juce::String makeFeedUrl (const juce::String& websiteBaseUrl, const juce::String& productId);

/** True for the feed addresses the service will fetch: https, or plain http to a loopback host
    (which only a local test server uses). Anything else would travel in clear or read local files.
*/
bool isPermittedFeedUrl (const juce::String& address);

/** The address a redirect's Location names, resolved against the address that answered with it,
    or an empty string when the service must not follow it: the target must itself be a permitted
    feed address, and an https address never redirects to plain http.
*/
juce::String permittedRedirectTarget (const juce::String& from, const juce::String& location);

/** Three dot-separated numbers of one to nine ASCII digits each, after trimming white space and
    dropping one leading 'v' or 'V'; nothing when the text is anything else.
*/
std::optional<std::array<int, 3>> parseVersion (const juce::String& text);

/** Checks once, on its own thread, whether a newer release than the running build exists.

    The editor moves `status` from idle to checking with a compare-and-exchange and only then starts
    the thread, so the feed is fetched at most once per process. `run` publishes exactly one final
    status, unless it was asked to stop. `latestVersion` is written before `updateAvailable` is
    published and never changes afterwards, so it may be read without a lock once that status is seen.
*/
class Service : private juce::Thread
{
public:
    enum Status
    {
        idle = 0,
        checking = 1,
        upToDate = 2,
        updateAvailable = 3,
        failed = 4
    };

    explicit Service (const ProductConfig& configToUse);

    /** Cancels a fetch in progress, then stops the thread. */
    ~Service() override;

    using juce::Thread::getThreadName;
    using juce::Thread::isThreadRunning;
    using juce::Thread::signalThreadShouldExit;
    using juce::Thread::startThread;
    using juce::Thread::waitForThreadToExit;

    const ProductConfig config;
    std::atomic<int> status { idle };
    juce::String latestVersion;

private:
    void run() override;
    std::optional<juce::MemoryBlock> fetchBody();

    class PendingRequest;
    std::unique_ptr<PendingRequest> pendingRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Service)
};

/** The process-wide service of a product id, created (not started) on first request. The same
    object comes back for every later call with that id, whatever the other fields say; it lives
    until the code is unloaded. Never null.
*/
Service* serviceFor (const ProductConfig& config);

/** Test seam, never called by the plug-in: removes a product's service (stopping its thread), so
    that the next `serviceFor` creates a fresh one from the configuration it is given. Tests use it
    to seed the service the editor will find. Message thread, while nothing holds the old pointer.
*/
void discardServiceForTesting (const juce::String& productId);

} // namespace OstrandUpdate
