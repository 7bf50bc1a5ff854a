#include "update/OstrandUpdateService.h"

#include <cstdio>
#include <functional>
#include <map>

namespace OstrandUpdate
{

namespace
{
constexpr int kConnectTimeoutMs = 4000;
constexpr int kMaxRedirects = 5;
constexpr juce::uint32 kReadTimeoutMs = 4000;
constexpr size_t kMaxBodyBytes = 16384;
constexpr size_t kChunkBytes = 4096;

// The feed is one flat object; JUCE's JSON parser recurses once per level, so a hostile document
// of nothing but brackets would otherwise run the thread out of stack.
constexpr int kMaxJsonNesting = 64;

bool isAsciiDigits (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < '0' || *p > '9')
            return false;

    return true;
}

bool isLoopbackHost (const juce::String& host)
{
    return host.equalsIgnoreCase ("localhost") || host == "127.0.0.1" || host == "[::1]";
}

// Mirrors how JUCE's parser reads strings (both quote characters, a backslash hiding the next
// character), so that every bracket counted here is a level that the parser would descend into.
bool nestsTooDeep (const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > kMaxJsonNesting)
                return true;
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
    }

    return false;
}

// The newest stable version a feed names, or nothing when the feed is not one for this product.
std::optional<std::array<int, 3>> latestVersionInFeed (const juce::MemoryBlock& body, const juce::String& productId)
{
    const auto* data = static_cast<const char*> (body.getData());
    const auto size = (int) body.getSize();

    if (size == 0 || productId.isEmpty() || ! juce::CharPointer_UTF8::isValidString (data, size))
        return {};

    const auto text = juce::String::fromUTF8 (data, size);

    if (text.isEmpty() || nestsTooDeep (text))
        return {};

    const auto feed = juce::JSON::parse (text);
    auto* object = feed.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto& properties = object->getProperties();
    const auto* product = properties.getVarPointer ("product");
    const auto* latestStable = properties.getVarPointer ("latestStable");

    if (product == nullptr || latestStable == nullptr || product->isMethod() || latestStable->isMethod())
        return {};

    if (product->toString() != productId || ! latestStable->isString())
        return {};

    return parseVersion (latestStable->toString());
}

// Cancels the request when the read deadline passes, unless it is destroyed first: a read on
// libcurl's stream returns only when the whole requested count has arrived, the transfer ends or
// the stream is cancelled, so a slow drip would otherwise hold the read far past the deadline.
class ReadDeadline final : private juce::Thread
{
public:
    ReadDeadline (std::function<void()> onExpiryToUse, juce::uint32 deadlineToUse)
        : juce::Thread ("OstrandUpdateDeadline"), onExpiry (std::move (onExpiryToUse)), deadline (deadlineToUse)
    {
    }

    ~ReadDeadline() override
    {
        stopThread (-1);
    }

    bool start()
    {
        return startThread();
    }

    bool hasExpired() const
    {
        return expired.load();
    }

private:
    void run() override
    {
        for (;;)
        {
            if (threadShouldExit())
                return;

            const auto remaining = (juce::int32) (deadline - juce::Time::getMillisecondCounter());

            if (remaining <= 0)
                break;

            wait (remaining);
        }

        expired = true;
        onExpiry();
    }

    std::function<void()> onExpiry;
    const juce::uint32 deadline;
    std::atomic<bool> expired { false };
};

class Registry
{
public:
    Service* serviceFor (const ProductConfig& config)
    {
        const juce::ScopedLock sl (lock);
        auto& service = services[config.productId];

        if (service == nullptr)
            service = std::make_unique<Service> (config);

        return service.get();
    }

    void discard (const juce::String& productId)
    {
        std::unique_ptr<Service> removed;

        {
            const juce::ScopedLock sl (lock);
            const auto found = services.find (productId);

            if (found == services.end())
                return;

            removed = std::move (found->second);
            services.erase (found);
        }

        // Destroyed outside the lock: stopping its thread may take a while.
    }

private:
    juce::CriticalSection lock;
    std::map<juce::String, std::unique_ptr<Service>> services;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

//==============================================================================
juce::String makeFeedUrl (const juce::String& websiteBaseUrl, const juce::String& productId)
{
    return websiteBaseUrl + "updates/" + productId + ".json";
}

bool isPermittedFeedUrl (const juce::String& address)
{
    if (address.startsWithIgnoreCase ("https://"))
        return address.length() > 8;

    if (! address.startsWithIgnoreCase ("http://"))
        return false;

    const auto rest = address.substring (7);
    const auto authority = rest.substring (0, rest.indexOfAnyOf ("/?#") >= 0 ? rest.indexOfAnyOf ("/?#") : rest.length());

    // User information would move the real host behind the '@'.
    if (authority.containsChar ('@'))
        return false;

    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);
    const auto afterHost = authority.substring (host.length());

    if (afterHost.isNotEmpty() && (! afterHost.startsWithChar (':') || ! isAsciiDigits (afterHost.substring (1))))
        return false;

    return isLoopbackHost (host);
}

juce::String permittedRedirectTarget (const juce::String& from, const juce::String& location)
{
    const auto trimmed = location.trim();
    const auto schemeEnd = trimmed.indexOf ("://");
    const auto hasScheme = schemeEnd > 0
                           && trimmed.substring (0, schemeEnd).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");

    const auto fromScheme = from.upToFirstOccurrenceOf ("://", true, false);
    const auto afterScheme = from.fromFirstOccurrenceOf ("://", false, false);
    const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    const auto origin = fromScheme + (authorityEnd >= 0 ? afterScheme.substring (0, authorityEnd) : afterScheme);
    const auto path = authorityEnd >= 0 ? afterScheme.substring (authorityEnd).upToFirstOccurrenceOf ("?", false, false)
                                                .upToFirstOccurrenceOf ("#", false, false)
                                        : juce::String ("/");

    juce::String target;

    if (trimmed.isEmpty())
        return {};
    if (hasScheme)
        target = trimmed;
    else if (trimmed.startsWith ("//"))
        target = from.upToFirstOccurrenceOf ("://", false, false) + ":" + trimmed;
    else if (trimmed.startsWithChar ('/'))
        target = origin + trimmed;
    else
        target = origin + path.upToLastOccurrenceOf ("/", true, false) + trimmed;

    // libcurl would follow any protocol it knows; only what the feed itself may use is followed.
    if (! isPermittedFeedUrl (target))
        return {};
    if (from.startsWithIgnoreCase ("https://") && ! target.startsWithIgnoreCase ("https://"))
        return {};

    return target;
}

std::optional<std::array<int, 3>> parseVersion (const juce::String& text)
{
    auto s = text.trim();

    if (s.startsWithChar ('v') || s.startsWithChar ('V'))
        s = s.substring (1);

    if (s.isEmpty())
        return {};

    std::array<int, 3> numbers {};
    int start = 0;

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        const auto point = s.indexOfChar (start, '.');
        const auto isLast = i + 1 == numbers.size();

        // The last piece runs to the end; any further point means more than three pieces.
        if (isLast != (point < 0))
            return {};

        const auto piece = s.substring (start, isLast ? s.length() : point);

        if (piece.isEmpty() || piece.length() > 9 || ! isAsciiDigits (piece))
            return {};

        numbers[i] = piece.getIntValue();
        start = point + 1;
    }

    return numbers;
}

Service* serviceFor (const ProductConfig& config)
{
    return registry().serviceFor (config);
}

void discardServiceForTesting (const juce::String& productId)
{
    registry().discard (productId);
}

//==============================================================================
// The stream being read, reachable from other threads so that a stop request can cancel a read
// that libcurl would otherwise keep blocked for seconds.
class Service::PendingRequest final : public juce::Thread::Listener
{
public:
    void attach (juce::WebInputStream* streamToCancel)
    {
        const juce::ScopedLock sl (lock);
        stream = streamToCancel;
    }

    void cancel()
    {
        const juce::ScopedLock sl (lock);

        if (stream != nullptr)
            stream->cancel();
    }

    void exitSignalSent() override
    {
        cancel();
    }

private:
    juce::CriticalSection lock;
    juce::WebInputStream* stream = nullptr;
};

//==============================================================================
Service::Service (const ProductConfig& configToUse)
    : juce::Thread ("OstrandUpdateCheck:" + configToUse.productId),
      config (configToUse),
      pendingRequest (std::make_unique<PendingRequest>())
{
    addListener (pendingRequest.get());
}

Service::~Service()
{
    // The stop request reaches the pending request first and cancels its read.
    stopThread (2000);
    removeListener (pendingRequest.get());
}

void Service::run()
{
    const auto body = fetchBody();

    if (threadShouldExit())
        return;

    auto result = (int) failed;
    const auto latest = body.has_value() ? latestVersionInFeed (*body, config.productId) : std::nullopt;
    const auto current = parseVersion (config.currentVersion);

    if (latest.has_value() && current.has_value())
    {
        if (*latest > *current)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "%d.%d.%d", (*latest)[0], (*latest)[1], (*latest)[2]);
            latestVersion = text;
            result = updateAvailable;
        }
        else
        {
            result = upToDate;
        }
    }

    status.exchange (result);
}

std::optional<juce::MemoryBlock> Service::fetchBody()
{
    if (! isPermittedFeedUrl (config.feedUrl))
        return {};

    struct Detach
    {
        PendingRequest& request;
        ~Detach() { request.attach (nullptr); }
    };

    // Declared first so that it outlives the detach: a cancel never reaches a destroyed stream.
    std::unique_ptr<juce::WebInputStream> connection;
    const Detach detach { *pendingRequest };
    auto address = config.feedUrl;

    // Redirects are followed here rather than by libcurl, so that each target is checked first.
    for (int hop = 0;; ++hop)
    {
        pendingRequest->attach (nullptr);
        connection = std::make_unique<juce::WebInputStream> (juce::URL (address), false);
        connection->withConnectionTimeout (kConnectTimeoutMs).withNumRedirectsToFollow (0);
        pendingRequest->attach (connection.get());

        // A stop requested before the stream was attached found nothing to cancel.
        if (threadShouldExit() || ! connection->connect (nullptr) || connection->isError() || threadShouldExit())
            return {};

        const auto statusCode = connection->getStatusCode();
        const auto location = connection->getResponseHeaders()["Location"];

        if (statusCode < 300 || statusCode > 399 || location.isEmpty())
            break;

        address = permittedRedirectTarget (address, location);

        if (hop == kMaxRedirects || address.isEmpty())
            return {};
    }

    auto& stream = *connection;

    const auto t0 = juce::Time::getMillisecondCounter();
    ReadDeadline deadline ([this] { pendingRequest->cancel(); }, t0 + kReadTimeoutMs);

    if (! deadline.start())
        return {};

    // One byte past the limit is read so that an oversized answer is recognised and refused.
    juce::MemoryBlock body;
    char chunk[kChunkBytes];

    for (;;)
    {
        if (body.getSize() > kMaxBodyBytes)
            return {};

        if (threadShouldExit() || deadline.hasExpired() || juce::Time::getMillisecondCounter() - t0 > kReadTimeoutMs)
            return {};

        const auto wanted = std::min (kChunkBytes, kMaxBodyBytes + 1 - body.getSize());
        const auto got = stream.read (chunk, (int) wanted);

        if (got > 0)
        {
            body.append (chunk, (size_t) got);
            continue;
        }

        // A cancelled read ends like the stream does.
        if (threadShouldExit() || deadline.hasExpired())
            return {};

        break;
    }

    if (body.isEmpty())
        return {};

    return body;
}

} // namespace OstrandUpdate
