/*
 * Tests the update-check service in two ways. The pure helpers for versions, feed addresses and
 * redirect targets are checked against tables. Full checks run against a local ScriptedHttpServer
 * that plays a scripted exchange for each request. runCheck claims a Service by moving its status
 * from idle to checking, starts its thread and polls until the status leaves checking. checkEach
 * runs table rows on parallel threads, each row with its own server and a fresh product id, and
 * returns the outcomes in row order. The registry tests go through serviceFor and show that
 * concurrent callers share one service and start only one fetch.
 */
#include "update/OstrandUpdateService.h"
#include "support/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

using OstrandUpdate::ProductConfig;
using OstrandUpdate::Service;

namespace
{
// The atomic counter gives each caller a distinct id even when cases run on parallel threads. For
// example, the first call with "feed" gives "test-feed-1". The registry keeps a service per id, so
// a reused id would return an earlier, finished service.
juce::String uniqueProductId (const char* what)
{
    static std::atomic<int> counter { 0 };
    return "test-" + juce::String (what) + "-" + juce::String (++counter);
}

// Fields go in declaration order: id, feed address, a page address built from the id, and the
// running version. The default 1.0.2 is the version the comparison table is measured against.
ProductConfig configFor (const juce::String& productId, const juce::String& feedUrl, const juce::String& currentVersion = "1.0.2")
{
    return { productId, feedUrl, "https://ostrand-audio.example/" + productId + ".html", currentVersion };
}

// latestStableJson is inserted unquoted, so a row can supply a number or a quoted string. For
// example, feed ("p", quoted ("2.0.0")) gives {"product": "p", "latestStable": "2.0.0"}. Neither
// argument is escaped.
juce::String feed (const juce::String& product, const juce::String& latestStableJson)
{
    return "{\"product\": \"" + product + "\", \"latestStable\": " + latestStableJson + "}";
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::uint32 millisecondsSince (juce::uint32 start)
{
    // Unsigned subtraction still gives the right difference if the millisecond counter wraps
    // between the two reads.
    return juce::Time::getMillisecondCounter() - start;
}

struct Outcome
{
    // Stays -1 when runCheck returns early because it could not claim the service or start its
    // thread.
    int status = -1;
    juce::String latestVersion;
    juce::uint32 elapsedMs = 0;
};

// Starts the check the way the editor does and waits for its final status.
Outcome runCheck (Service& service)
{
    Outcome outcome;
    int expected = Service::idle;

    // If the status is not idle, nothing starts and the default Outcome comes back. This is how a
    // second check on the same service is refused.
    if (! service.status.compare_exchange_strong (expected, Service::checking) || ! service.startThread (juce::Thread::Priority::low))
        return outcome;

    const auto start = juce::Time::getMillisecondCounter();

    // Polls every 2 ms. The 20-second cap makes a hung service fail the expectations instead of
    // hanging the run. elapsedMs is the time until the status left checking.
    while (service.status.load() == Service::checking && millisecondsSince (start) < 20000)
        juce::Thread::sleep (2);

    outcome.elapsedMs = millisecondsSince (start);
    outcome.status = service.status.load();

    // latestVersion is read only after an updateAvailable status has been published. Other
    // outcomes keep it empty, which is what the tables expect.
    if (outcome.status == Service::updateAvailable)
        outcome.latestVersion = service.latestVersion;

    // Lets the worker thread finish before the caller destroys the Service.
    service.waitForThreadToExit (5000);
    return outcome;
}

// One check of a fresh product against a server running the script, which is handed the
// product id so that it can name it in the feed.
Outcome checkWithScript (std::function<void (ScriptedHttpServer::Exchange&, const juce::String& productId)> script,
                         const juce::String& currentVersion = "1.0.2")
{
    const auto productId = uniqueProductId ("feed");
    // The script is called once per request with this row's id. The server is declared before the
    // service, so it is destroyed after it and still answers while the service shuts down.
    ScriptedHttpServer server ([&] (auto& exchange) { script (exchange, productId); });
    Service service (configFor (productId, server.url ("/updates/" + productId + ".json"), currentVersion));
    return runCheck (service);
}

Outcome checkWithBody (const std::function<juce::String (const juce::String& productId)>& body, int httpStatus = 200)
{
    // body and httpStatus are captured by reference. They outlive the server, which is destroyed
    // before checkWithScript returns.
    return checkWithScript ([&] (auto& exchange, const auto& productId) { exchange.respond (httpStatus, body (productId)); });
}

// Runs one check per case side by side (each against its own server, for its own product), so
// that a table costs about as long as its slowest case.
template <typename Cases, typename Check>
std::vector<Outcome> checkEach (const Cases& cases, Check check)
{
    // Sizing the vector up front means each thread writes only its own slot and needs no lock. The
    // index is captured by value for each row. check is shared by every thread, so it is called
    // concurrently.
    std::vector<Outcome> outcomes (std::size (cases));
    std::vector<std::thread> threads;
    size_t i = 0;

    for (const auto& c : cases)
        threads.emplace_back ([&outcomes, &check, &c, index = i++] { outcomes[index] = check (c); });

    for (auto& t : threads)
        t.join();

    return outcomes;
}

class UpdateService : public ::testing::Test
{
protected:
    // Runs once before the first fixture test. The plain TEST cases call only pure helpers and
    // need no network.
    static void SetUpTestSuite()
    {
        // Keeps a proxy configured on the machine away from the local test server.
        setenv ("no_proxy", "127.0.0.1,localhost", 1);
        setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
    }
};
} // namespace

//==============================================================================
TEST (UpdateVersion, ParsesThreeNumbersWithOptionalLeadingV)
{
    using Triple = std::array<int, 3>;
    struct Case { const char* text; std::optional<Triple> expected; };

    const Case cases[] {
        { " v1.2.3 ", Triple { 1, 2, 3 } },
        { "V01.002.0003", Triple { 1, 2, 3 } },
        { "123456789.0.0", Triple { 123456789, 0, 0 } },
        { "0.0.0", Triple { 0, 0, 0 } },
        { "\t2.10.7\n", Triple { 2, 10, 7 } },
        { "1.2", std::nullopt },
        { "1.2.3.4", std::nullopt },
        { "1..3", std::nullopt },
        { "1.2.", std::nullopt },
        { ".1.2", std::nullopt },
        { "vv1.2.3", std::nullopt },
        { "v", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "1.2.3-beta", std::nullopt },
        { "+1.2.3", std::nullopt },
        { "-1.2.3", std::nullopt },
        { "1. 2.3", std::nullopt },
        { "1234567890.0.0", std::nullopt },
        { "1.2.0x3", std::nullopt },
    };

    // Accepts exactly three dot-separated decimal parts, an optional single leading v or V,
    // surrounding whitespace and leading zeros. Empty parts, signs, suffixes, inner spaces, hex
    // and a ten-digit part are rejected. A nine-digit part such as 123456789 parses.
    for (const auto& c : cases)
        EXPECT_EQ (OstrandUpdate::parseVersion (c.text), c.expected) << "\"" << c.text << "\"";

    // Digits of other scripts are not version numbers.
    EXPECT_FALSE (OstrandUpdate::parseVersion (juce::CharPointer_UTF8 ("1.2.\xd9\xa3")).has_value());
}

TEST (UpdateFeedAddress, OnlyHttpsOrLoopbackHttpIsFetched)
{
    struct Case { const char* address; bool permitted; };

    const Case cases[] {
        { "https://ostrand-audio.example/updates/the-korvane.json", true },
        { "HTTPS://ostrand-audio.example/updates/the-korvane.json", true },
        { "http://127.0.0.1:8080/updates/x.json", true },
        { "http://127.0.0.1/updates/x.json", true },
        { "http://localhost:1234/x.json", true },
        { "http://[::1]:1234/x.json", true },
        { "http://127.0.0.1", true },
        { "http://ostrand-audio.example/updates/the-korvane.json", false },
        { "http://127.0.0.1@ostrand-audio.example/x.json", false },
        { "http://127.0.0.1:80@ostrand-audio.example/x.json", false },
        { "http://127.0.0.1.ostrand-audio.example/x.json", false },
        { "http://127.0.0.1:80x/x.json", false },
        { "http://localhost.ostrand-audio.example/x.json", false },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/x.json", false },
        { "https://", false },
        { "127.0.0.1/x.json", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OstrandUpdate::isPermittedFeedUrl (c.address), c.permitted) << c.address;

    // The feed address is the base followed by updates/<id>.json.
    EXPECT_EQ (OstrandUpdate::makeFeedUrl ("https://ostrand-audio.example/", "the-korvane"),
               "https://ostrand-audio.example/updates/the-korvane.json");
}

//==============================================================================
TEST_F (UpdateService, ComparesTheFeedVersionWithTheRunningOne)
{
    struct Case { const char* latestStable; int status; const char* latestVersion; };

    // Parts compare as numbers, not text. For example, 1.0.10 is newer than 1.0.2 because 10 > 2.
    // The reported version is normalised, so " 01.0.3 " comes back as "1.0.3". An equal or older
    // feed gives upToDate and an empty latestVersion.
    const Case cases[] {
        { "1.0.10", Service::updateAvailable, "1.0.10" },
        { "1.0.2", Service::upToDate, "" },
        { "0.9.9", Service::upToDate, "" },
        { "v2.0.0", Service::updateAvailable, "2.0.0" },
        { "V1.1.0", Service::updateAvailable, "1.1.0" },
        { " 01.0.3 ", Service::updateAvailable, "1.0.3" },
        { "1.0.1", Service::upToDate, "" },
        { "0.99.99", Service::upToDate, "" },
    };

    const auto outcomes = checkEach (cases, [] (const Case& c) {
        // Both lambdas capture the row by reference. checkEach joins every thread before the table
        // goes out of scope.
        return checkWithBody ([&] (const auto& id) { return feed (id, quoted (c.latestStable)); });
    });

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (outcomes[i].status, cases[i].status) << cases[i].latestStable;
        EXPECT_EQ (outcomes[i].latestVersion, cases[i].latestVersion) << cases[i].latestStable;
    }
}

TEST_F (UpdateService, BadFeedsFail)
{
    struct Case { const char* what; std::function<juce::String (const juce::String&)> body; };

    // deepArray (n) gives n opening brackets followed by n closing ones, so deepArray (2) is
    // "[[]]".
    const auto deepArray = [] (int levels) { return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels); };

    // Every row must end as failed. Failures include a product that differs only in letter case,
    // bodies that are not a feed object, and nesting too deep. The feed object itself adds one
    // level, so 64 arrays inside it nest 65 deep. The next test shows that 63 arrays inside it, 64
    // deep in all, still parse.
    const Case cases[] {
        { "numeric latestStable", [] (const auto& id) { return feed (id, "2"); } },
        { "version not a version", [] (const auto& id) { return feed (id, quoted ("2.0")); } },
        { "product differs in letter case", [] (const auto& id) { return feed (id.toUpperCase(), quoted ("2.0.0")); } },
        { "other product", [] (const auto&) { return feed ("another-product", quoted ("2.0.0")); } },
        { "no product", [] (const auto&) { return juce::String ("{\"latestStable\": \"2.0.0\"}"); } },
        { "no latestStable", [] (const auto& id) { return "{\"product\": \"" + id + "\"}"; } },
        { "empty body", [] (const auto&) { return juce::String(); } },
        { "not JSON", [] (const auto&) { return juce::String ("<html><body>Not found</body></html>"); } },
        { "truncated JSON", [] (const auto& id) { return feed (id, quoted ("2.0.0")).dropLastCharacters (1); } },
        { "array", [] (const auto& id) { return "[" + feed (id, quoted ("2.0.0")) + "]"; } },
        { "string", [] (const auto&) { return juce::String ("\"2.0.0\""); } },
        { "deep nesting", [&] (const auto&) { return deepArray (8000); } },
        { "deep nesting inside the feed",
          [&] (const auto& id) { return feed (id, quoted ("2.0.0")).dropLastCharacters (1) + ", \"x\": " + deepArray (64) + "}"; } },
        { "deep nesting after a quote inside a single-quoted string",
          [&] (const auto& id) { return feed (id, quoted ("2.0.0")).dropLastCharacters (1) + ", \"x\": ['\"', " + deepArray (5000) + "]}"; } },
    };

    const auto outcomes = checkEach (cases, [] (const Case& c) { return checkWithBody (c.body); });

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (outcomes[i].status, Service::failed) << cases[i].what;

    // Text that is not UTF-8.
    const auto invalid = checkWithScript ([] (auto& exchange, const auto& id) {
        auto body = feed (id, quoted ("2.0.0"));
        juce::MemoryBlock bytes (body.toRawUTF8(), body.getNumBytesAsUTF8());
        // The fourth byte is replaced with 0xff, a byte that never occurs in UTF-8. The rest of
        // the body is unchanged, so only the encoding makes the feed bad.
        bytes[3] = (char) 0xff;
        exchange.respond (200, bytes);
    });
    EXPECT_EQ (invalid.status, Service::failed);

    // The running version must parse too.
    const auto unparsedCurrent = checkWithScript ([] (auto& exchange, const auto& id) { exchange.respond (200, feed (id, quoted ("2.0.0"))); }, "1.0");
    EXPECT_EQ (unparsedCurrent.status, Service::failed);
}

TEST_F (UpdateService, FeedsWithinTheLimitsParse)
{
    struct Case { const char* what; std::function<juce::String (const juce::String&)> body; };

    // Brackets inside a JSON string do not count as nesting, and an escaped quote does not end the
    // string. The "extra fields" row uses substring (1) to drop the feed's opening brace, so
    // unknown fields come before "product" in the same object.
    const Case cases[] {
        { "nesting at the limit",
          [] (const auto& id) {
              return feed (id, quoted ("2.0.0")).dropLastCharacters (1) + ", \"x\": "
                     + juce::String::repeatedString ("[", 63) + juce::String::repeatedString ("]", 63) + "}";
          } },
        { "brackets inside a string",
          [] (const auto& id) { return feed (id, quoted ("2.0.0")).dropLastCharacters (1) + ", \"x\": \"" + juce::String::repeatedString ("[{", 500) + "\"}"; } },
        { "escaped quote before brackets",
          [] (const auto& id) { return feed (id, quoted ("2.0.0")).dropLastCharacters (1) + ", \"x\": \"\\\"" + juce::String::repeatedString ("[", 500) + "\"}"; } },
        { "extra fields", [] (const auto& id) { return "{\"notes\": {\"en\": [\"Faster\"]}, " + feed (id, quoted ("2.0.0")).substring (1); } },
    };

    const auto outcomes = checkEach (cases, [] (const Case& c) { return checkWithBody (c.body); });

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (outcomes[i].status, Service::updateAvailable) << cases[i].what;
        EXPECT_EQ (outcomes[i].latestVersion, "2.0.0") << cases[i].what;
    }
}

TEST_F (UpdateService, AnswersOverTheByteLimitFail)
{
    // The feed padded with trailing spaces to an exact size: still valid JSON at any size.
    const auto paddedTo = [] (size_t size) {
        // Pads with trailing spaces, which JSON permits after the value. size must be at least the
        // feed's byte length, and every row here meets that.
        return [size] (const juce::String& id) {
            const auto text = feed (id, quoted ("2.0.0"));
            return text + juce::String::repeatedString (" ", (int) (size - text.getNumBytesAsUTF8()));
        };
    };

    // Without a length the answer ends when the server closes.
    const auto openEnded = [] (size_t size) {
        return [size] (ScriptedHttpServer::Exchange& exchange, const juce::String& id) {
            const auto text = feed (id, quoted ("2.0.0"));
            // No length is given in the head, so the body ends only when the exchange ends and the
            // client must count the bytes itself.
            exchange.sendOpenEndedHead();
            exchange.send (text + juce::String::repeatedString (" ", (int) (size - text.getNumBytesAsUTF8())));
        };
    };

    struct Case { size_t size; bool withLength; int status; };

    // The limit is 16384 bytes. Exactly 16384 passes and one byte more fails, both with a length
    // and without one.
    const Case cases[] {
        { 16384, true, Service::updateAvailable },
        { 16385, true, Service::failed },
        { 200000, true, Service::failed },
        { 16384, false, Service::updateAvailable },
        { 16385, false, Service::failed },
    };

    const auto outcomes = checkEach (cases, [&] (const Case& c) {
        return c.withLength ? checkWithBody (paddedTo (c.size)) : checkWithScript (openEnded (c.size));
    });

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (outcomes[i].status, cases[i].status) << cases[i].size << (cases[i].withLength ? " bytes with a length" : " bytes open-ended");
}

TEST_F (UpdateService, TheHttpStatusIsNotExamined)
{
    // Each of these statuses comes with a valid feed body and still yields updateAvailable, so
    // only the body decides the result.
    const int httpStatuses[] { 404, 500, 301 };
    const auto outcomes = checkEach (httpStatuses, [] (int httpStatus) {
        return checkWithBody ([] (const auto& id) { return feed (id, quoted ("1.1.0")); }, httpStatus);
    });

    for (size_t i = 0; i < std::size (httpStatuses); ++i)
        EXPECT_EQ (outcomes[i].status, Service::updateAvailable) << httpStatuses[i];

    // An empty body fails whatever the status, as in BadFeedsFail.
    EXPECT_EQ (checkWithBody ([] (const auto&) { return juce::String(); }, 404).status, Service::failed);
}

TEST_F (UpdateService, FollowsFiveRedirectsButNotSix)
{
    const int redirectCounts[] { 1, 5, 6, 7 };
    const auto outcomes = checkEach (redirectCounts, [] (int redirects) {
        return checkWithScript ([redirects] (auto& exchange, const auto& id) {
            // The feed address redirects to /hop1, each hop to the next, the last hop answers.
            const auto hop = exchange.path.startsWith ("/hop") ? exchange.path.substring (4).getIntValue() : 0;

            // Hop numbers come from the path, so "/hop3" gives 3 and the feed path gives 0. With
            // five redirects, requests go to the feed path and then /hop1 to /hop5, and /hop5
            // answers. Six or more must fail.
            if (hop < redirects)
                exchange.respond (302, juce::String ("moved"), "Location: /hop" + juce::String (hop + 1) + "\r\n");
            else
                exchange.respond (200, feed (id, quoted ("1.2.0")));
        });
    });

    for (size_t i = 0; i < std::size (redirectCounts); ++i)
        EXPECT_EQ (outcomes[i].status, redirectCounts[i] <= 5 ? Service::updateAvailable : Service::failed) << redirectCounts[i] << " redirects";
}

TEST (UpdateFeedAddress, RedirectsResolveAndStayOnPermittedAddresses)
{
    struct Case { const char* from; const char* location; const char* target; };
    // Relative locations resolve against the source address. A plain name replaces the last
    // segment and drops the query. A scheme-relative location keeps https and drops the old port.
    // An empty result means the target is refused, including https to loopback http and any move
    // from loopback to a non-loopback plain-http, ftp or file address.
    const Case cases[] {
        { "https://a.example/updates/x.json", "https://b.example/y.json", "https://b.example/y.json" },
        { "https://a.example/updates/x.json", "/other/y.json", "https://a.example/other/y.json" },
        { "https://a.example/updates/x.json?q=1", "y.json", "https://a.example/updates/y.json" },
        { "https://a.example:8443/updates/x.json", "//b.example/y.json", "https://b.example/y.json" },
        { "http://127.0.0.1:8080/x.json", "/hop1", "http://127.0.0.1:8080/hop1" },
        { "http://127.0.0.1:8080/x.json", "https://a.example/y.json", "https://a.example/y.json" },
        { "https://a.example/x.json", "http://a.example/y.json", "" },
        { "https://a.example/x.json", "http://127.0.0.1/y.json", "" },
        { "http://127.0.0.1:8080/x.json", "http://a.example/y.json", "" },
        { "http://127.0.0.1:8080/x.json", "ftp://127.0.0.1/y.json", "" },
        { "http://127.0.0.1:8080/x.json", "file:///etc/passwd", "" },
        { "https://a.example/x.json", "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OstrandUpdate::permittedRedirectTarget (c.from, c.location), juce::String (c.target)) << c.from << " -> " << c.location;
}

// libcurl would follow a redirect to any protocol and host it knows. The loopback server stands in
// for a plain-http host under a name the service doesn't treat as loopback.
TEST_F (UpdateService, RedirectsAwayFromPermittedAddressesFail)
{
    struct Case { const char* what; std::function<juce::String (int port)> location; int status; };
    const Case cases[] {
        { "plain http to another host", [] (int port) { return "http://2130706433:" + juce::String (port) + "/feed"; }, Service::failed },
        { "ftp", [] (int port) { return "ftp://127.0.0.1:" + juce::String (port) + "/feed"; }, Service::failed },
        { "loopback http", [] (int port) { return "http://127.0.0.1:" + juce::String (port) + "/feed"; }, Service::updateAvailable },
    };

    const auto outcomes = checkEach (cases, [] (const Case& c) {
        // Each redirect is built from the server's own port, so every permitted hop comes back to
        // this server's /feed. Only the loopback http row gets there.
        return checkWithScript ([&c] (auto& exchange, const auto& id) {
            if (exchange.path == "/feed")
                exchange.respond (200, feed (id, quoted ("1.2.0")));
            else
                exchange.respond (302, juce::String ("moved"), "Location: " + c.location (exchange.serverPort()) + "\r\n");
        });
    });

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (outcomes[i].status, cases[i].status) << cases[i].what;
}

TEST_F (UpdateService, LocalFilesAreNotRead)
{
    const auto productId = uniqueProductId ("file");
    juce::TemporaryFile file (".json");
    // The file holds a newer feed for this product, so a failed status can only mean the file
    // address was not read.
    ASSERT_TRUE (file.getFile().replaceWithText (feed (productId, quoted ("9.0.0"))));

    // Two spellings of the same file address are tried, one built by juce::URL and one written by
    // hand.
    for (const auto& address : { juce::URL (file.getFile()).toString (false), "file://" + file.getFile().getFullPathName() })
    {
        Service service (configFor (productId + "-" + juce::String (address.hashCode()), address));
        EXPECT_EQ (runCheck (service).status, Service::failed) << address;
    }
}

// The slow cases run side by side. Each ends within the four-second limits plus up to a second,
// the longest that libcurl's stream polls its socket before it notices a cancel.
TEST_F (UpdateService, UnresponsiveServersFailWithinTheTimeLimits)
{
    using Exchange = ScriptedHttpServer::Exchange;
    const auto dripForever = [] (Exchange& exchange, const juce::String& id) {
        exchange.sendOpenEndedHead();
        // The closing brace is withheld, so the feed never completes. Eight spaces every 20 ms
        // follow until send or pause returns false.
        exchange.send (feed (id, quoted ("9.0.0")).dropLastCharacters (1));

        // 400 bytes a second: too fast for libcurl's own low-speed abort.
        while (exchange.send ("        ") && exchange.pause (20))
        {}
    };

    struct Case
    {
        const char* what;
        std::function<void (Exchange&, const juce::String&)> script; // none: connection refused
        juce::uint32 maxMs;
        int expectedStatus = Service::failed;
        Outcome outcome {};
    };

    // A refused connection must fail within 1.5 s. Rows that hang or stall get 6 s, the limits
    // plus the second from the comment above with about a second to spare. The last row sends
    // around fifty characters at 20 ms each, about a second, and must succeed within 4 s.
    std::vector<Case> cases {
        { "refused", {}, 1500 },
        { "silent", [] (Exchange& e, const juce::String&) { e.holdSilently(); }, 6000 },
        { "head only", [] (Exchange& e, const juce::String&) { e.sendOpenEndedHead(); e.holdSilently(); }, 6000 },
        { "endless drip", dripForever, 6000 },
        { "drip that stalls",
          [] (Exchange& e, const juce::String& id) {
              e.sendOpenEndedHead();
              // pause (1000 / 150) uses integer division and waits 6 ms per character. The feed
              // minus its brace goes out, then the server goes silent.
              for (auto c : feed (id, quoted ("9.0.0")).dropLastCharacters (1))
                  if (! e.send (juce::String::charToString (c)) || ! e.pause (1000 / 150))
                      return;
              e.holdSilently();
          },
          6000 },
        { "slow but complete",
          [] (Exchange& e, const juce::String& id) {
              e.sendOpenEndedHead();
              for (auto c : feed (id, quoted ("9.0.0")))
                  if (! e.send (juce::String::charToString (c)) || ! e.pause (20))
                      return;
          },
          4000, Service::updateAvailable },
    };

    std::vector<std::thread> threads;

    for (auto& c : cases)
    {
        // Each thread writes into its own row through a reference. The vector is never resized
        // after this point, so those references stay valid until the joins below.
        threads.emplace_back ([&c] {
            if (c.script)
            {
                c.outcome = checkWithScript (c.script);
            }
            else
            {
                // A row with no script gets an address on a port from closedPort, so the
                // connection is refused.
                Service service (configFor (uniqueProductId ("refused"), "http://127.0.0.1:" + juce::String (ScriptedHttpServer::closedPort()) + "/x.json"));
                c.outcome = runCheck (service);
            }
        });
    }

    for (auto& t : threads)
        t.join();

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.outcome.status, c.expectedStatus) << c.what;
        EXPECT_LE (c.outcome.elapsedMs, c.maxMs) << c.what;
        std::cout << "[          ] " << c.what << ": " << c.outcome.elapsedMs << " ms\n";
    }
}

TEST_F (UpdateService, AStopCancelsTheFetchAndPublishesNothing)
{
    using Exchange = ScriptedHttpServer::Exchange;

    struct Case
    {
        const char* what;
        bool reading;
        bool destroy; // else only asked to stop
        bool serverHadSentBody = false;
        bool threadEnded = false;
        int statusAfterStop = -1;
        juce::uint32 stopMs = 0;
    };

    // Rows cover stopping or destroying the service while it waits on a silent server or while it
    // reads a body that never ends.
    Case cases[] {
        { "stop while connecting", false, false },
        { "stop while reading", true, false },
        { "destroy while connecting", false, true },
        { "destroy while reading", true, true },
    };

    std::vector<std::thread> threads;

    for (auto& c : cases)
    {
        threads.emplace_back ([&c] {
            ScriptedHttpServer server ([&c] (Exchange& e) {
                // With no body sent, the service stays in its connect or wait phase.
                if (! c.reading)
                    return e.holdSilently();

                e.sendOpenEndedHead();
                e.send ("{");

                while (e.send ("        ") && e.pause (20))
                {}
            });

            auto service = std::make_unique<Service> (configFor (uniqueProductId ("stop"), server.url ("/feed.json")));
            int expected = Service::idle;

            if (! service->status.compare_exchange_strong (expected, Service::checking) || ! service->startThread (juce::Thread::Priority::low))
                return;

            juce::Thread::sleep (600);
            // At 8 bytes every 20 ms, 600 ms gives roughly 240 body bytes, well over 100. That
            // confirms the reading rows really were mid-body when stopped.
            c.serverHadSentBody = server.getBytesSent() > 100;
            const auto start = juce::Time::getMillisecondCounter();

            if (c.destroy)
            {
                // Destroying the service must stop its thread, and this timing covers the
                // destructor.
                service.reset();
            }
            else
            {
                service->signalThreadShouldExit();
                c.threadEnded = service->waitForThreadToExit (2000);
                // A cancelled fetch must leave the status at checking. No result is published for
                // a stopped check.
                c.statusAfterStop = service->status.load();
            }

            c.stopMs = millisecondsSince (start);
        });
    }

    for (auto& t : threads)
        t.join();

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.serverHadSentBody, c.reading) << c.what;
        // A stop or destroy must finish within 1.9 s, whichever phase the fetch was in.
        EXPECT_LT (c.stopMs, 1900u) << c.what;
        std::cout << "[          ] " << c.what << ": " << c.stopMs << " ms\n";

        if (! c.destroy)
        {
            EXPECT_TRUE (c.threadEnded) << c.what;
            EXPECT_EQ (c.statusAfterStop, Service::checking) << c.what;
        }
    }
}

//==============================================================================
TEST_F (UpdateService, RegistryKeepsOneServicePerProductId)
{
    const auto productId = uniqueProductId ("registry");
    const auto first = configFor (productId, "https://ostrand-audio.example/updates/a.json", "1.0.0");
    // serviceFor only finds or creates the service. The thread is not started and the status stays
    // idle until a caller claims it.
    auto* service = OstrandUpdate::serviceFor (first);

    ASSERT_NE (service, nullptr);
    EXPECT_EQ (service->status.load(), Service::idle);
    EXPECT_TRUE (service->latestVersion.isEmpty());
    EXPECT_FALSE (service->isThreadRunning());
    EXPECT_EQ (service->getThreadName(), "OstrandUpdateCheck:" + productId);

    // The same id with other fields gives the same, unchanged service.
    auto* again = OstrandUpdate::serviceFor (configFor (productId, "https://elsewhere.example/b.json", "2.0.0"));
    // Services are keyed only by product id. The first config is kept, and later ones with the
    // same id are ignored.
    EXPECT_EQ (again, service);
    EXPECT_EQ (again->config.feedUrl, first.feedUrl);
    EXPECT_EQ (again->config.currentVersion, "1.0.0");

    EXPECT_NE (OstrandUpdate::serviceFor (configFor (productId + "-other", first.feedUrl)), service);
}

TEST_F (UpdateService, ManyCallersStartOneFetch)
{
    const auto productId = uniqueProductId ("threads");
    ScriptedHttpServer server ([&] (auto& exchange) { exchange.respond (200, feed (productId, quoted ("1.3.0"))); });
    const auto config = configFor (productId, server.url ("/updates/" + productId + ".json"));

    constexpr int numCallers = 16;
    std::atomic<int> ready { 0 };
    std::atomic<int> started { 0 };
    std::vector<Service*> seen (numCallers, nullptr);
    std::vector<std::thread> callers;

    for (int i = 0; i < numCallers; ++i)
    {
        // Every caller spins until all 16 are ready, so the serviceFor calls and the claims land
        // close together.
        callers.emplace_back ([&, i] {
            ++ready;
            while (ready.load() < numCallers)
                std::this_thread::yield();

            // What each editor does on its start tick.
            auto* service = OstrandUpdate::serviceFor (config);
            seen[(size_t) i] = service;
            int expected = Service::idle;

            // Only one compare-exchange from idle can win, so exactly one thread is started and
            // the server sees one request.
            if (service->status.compare_exchange_strong (expected, Service::checking) && service->startThread (juce::Thread::Priority::low))
                ++started;
        });
    }

    for (auto& t : callers)
        t.join();

    EXPECT_EQ (started.load(), 1);

    for (auto* s : seen)
        EXPECT_EQ (s, seen.front());

    auto* service = seen.front();
    const auto start = juce::Time::getMillisecondCounter();

    while (service->status.load() == Service::checking && millisecondsSince (start) < 10000)
        juce::Thread::sleep (2);

    ASSERT_EQ (service->status.load(), Service::updateAvailable);
    EXPECT_EQ (service->latestVersion, "1.3.0");

    // A later editor finds the finished check and fetches nothing more.
    auto* later = OstrandUpdate::serviceFor (config);
    int expected = Service::idle;
    // A finished check keeps its final status instead of returning to idle. Later claims fail, and
    // no second fetch is made.
    EXPECT_FALSE (later->status.compare_exchange_strong (expected, Service::checking));
    EXPECT_EQ (later->status.load(), Service::updateAvailable);
    EXPECT_EQ (server.getRequestCount(), 1);
}
