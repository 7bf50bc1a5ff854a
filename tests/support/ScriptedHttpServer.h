/*
 * Runs a loopback HTTP server for tests, with one handler script answering each request. The
 * constructor binds a listening socket, reads back the port the system assigned, and starts a
 * thread that runs serve(). serve() accepts one connection at a time and reads the request head up
 * to the blank line. It then counts the request and passes an Exchange for that connection to the
 * script, and closes the connection once the script returns. The destructor raises the shared
 * stopping flag, which every wait loop checks, then joins the thread. The request and byte
 * counters are atomics because the test thread reads them while the server thread writes them.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

/** A plain-HTTP server on 127.0.0.1 (a port the system picks) that answers each request with a
    script, one connection at a time, on its own thread. Every wait inside it gives up once the
    server is being destroyed, so a test that forgets a hanging script still ends.
*/
class ScriptedHttpServer
{
public:
    /** One request and the connection it arrived on. */
    class Exchange
    {
    public:
        /* The request target, for example "/a?b" from "GET /a?b HTTP/1.1". */
        juce::String path;

        /** The port the server listens on, for answers that name the server itself. */
        int serverPort() const { return server.getPort(); }

        /* ::send may write only part of the buffer, so this loops until everything is out.
           MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
           would end the test process. */
        bool send (const void* data, size_t size)
        {
            auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);

                if (sent <= 0)
                    return false;

                /* Counts only bytes actually written, so a client that hangs up midway leaves a
                   partial total. */
                server.bytesSent += (int) sent;
                bytes += sent;
                size -= (size_t) sent;
            }

            return true;
        }

        bool send (const juce::String& text)
        {
            return send (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        /** A complete answer with a Content-Length; the connection closes after it. */
        bool respond (int statusCode, const juce::MemoryBlock& body, const juce::String& extraHeaders = {})
        {
            /* The body is sent only if the head went out, because && short-circuits. A 5-byte body
               gives "Content-Length: 5\r\n\r\n" before it. */
            return send (head (statusCode, extraHeaders) + "Content-Length: " + juce::String ((juce::int64) body.getSize()) + "\r\n\r\n")
                   && send (body.getData(), body.getSize());
        }

        bool respond (int statusCode, const juce::String& body, const juce::String& extraHeaders = {})
        {
            return respond (statusCode, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), extraHeaders);
        }

        /** A head without a length: the body runs until the connection closes. */
        bool sendOpenEndedHead (int statusCode = 200)
        {
            /* head() ends each of its lines with CRLF, so this extra "\r\n" closes the header
               block. */
            return send (head (statusCode, {}) + "\r\n");
        }

        /** Sends nothing until the client hangs up or the server stops. */
        void holdSilently()
        {
            /* Checks every 20 ms. A zero-byte recv means the client closed the connection. Any
               bytes the client sends in the meantime are read and dropped one at a time. */
            while (pause (20))
            {
                char byte;

                if (waitReadable (fd, 0) && ::recv (fd, &byte, 1, MSG_DONTWAIT) == 0)
                    return;
            }
        }

        /** Waits, and returns false once the server is stopping. */
        bool pause (int milliseconds)
        {
            /* Sleeps in 5 ms steps, so a stop is noticed within about that long. The final check
               catches a stop that arrives during the last step. */
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

            while (std::chrono::steady_clock::now() < end)
            {
                if (server.stopping)
                    return false;

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            return ! server.stopping;
        }

    private:
        friend class ScriptedHttpServer;
        Exchange (ScriptedHttpServer& s, int socket) : server (s), fd (socket) {}

        static juce::String head (int statusCode, const juce::String& extraHeaders)
        {
            /* Every line ends in CRLF and extraHeaders is appended directly after them, so each
               extra header must end with "\r\n" too. */
            return "HTTP/1.1 " + juce::String (statusCode) + " Scripted\r\n"
                   "Content-Type: application/json\r\nConnection: close\r\n" + extraHeaders;
        }

        ScriptedHttpServer& server;
        int fd;
    };

    using Script = std::function<void (Exchange&)>;

    explicit ScriptedHttpServer (Script scriptToUse) : script (std::move (scriptToUse))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        /* Port 0 lets the system choose a free port; getsockname below reads the choice back. */
        address.sin_port = 0;
        socklen_t length = sizeof (address);

        /* If any step fails, no thread starts and port stays 0, so url() names port 0. */
        if (listener < 0
            || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 16) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return;

        port = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
    }

    ~ScriptedHttpServer()
    {
        /* Set before the join, so serve(), readRequestHead() and any pausing script leave their
           loops within one 20 ms or 5 ms slice. */
        stopping = true;

        if (thread.joinable())
            thread.join();

        if (listener >= 0)
            ::close (listener);
    }

    int getPort() const { return port; }
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }
    int getRequestCount() const { return requests; }
    int getBytesSent() const { return bytesSent; }

    /** A port on 127.0.0.1 where nothing listens. */
    static int closedPort()
    {
        /* Binds to a system-chosen port only to learn its number, then closes the socket, so
           nothing is left listening there. */
        const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
        ::close (fd);
        return ntohs (address.sin_port);
    }

private:
    static bool waitReadable (int fd, int milliseconds)
    {
        pollfd p { fd, POLLIN, 0 };
        return ::poll (&p, 1, milliseconds) > 0;
    }

    void serve()
    {
        while (! stopping)
        {
            /* The short timeout makes the loop recheck stopping regularly instead of blocking in
               accept. */
            if (! waitReadable (listener, 20))
                continue;

            const auto connection = ::accept (listener, nullptr, nullptr);

            if (connection < 0)
                continue;

            /* The Exchange refers to the connection only while the script runs; the connection is
               closed right after. */
            Exchange exchange (*this, connection);

            /* A head that never completes does not count as a request and does not reach the
               script. This happens when the client closes, after 5 s, or when stopping. */
            if (readRequestHead (connection, exchange.path))
            {
                ++requests;
                script (exchange);
            }

            ::shutdown (connection, SHUT_RDWR);
            ::close (connection);
        }
    }

    bool readRequestHead (int fd, juce::String& path)
    {
        std::string received;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (received.find ("\r\n\r\n") == std::string::npos)
        {
            if (stopping || std::chrono::steady_clock::now() > giveUp)
                return false;

            if (! waitReadable (fd, 20))
                continue;

            char buffer[1024];
            const auto got = ::recv (fd, buffer, sizeof (buffer), 0);

            if (got <= 0)
                return false;

            received.append (buffer, (size_t) got);
        }

        const auto firstLine = juce::String (received).upToFirstOccurrenceOf ("\r\n", false, false);
        /* Takes the text between the first and second spaces of the request line. */
        path = firstLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        return true;
    }

    Script script;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    std::atomic<int> bytesSent { 0 };
    std::thread thread;
};
