#include "support/ExpectedJuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <stdlib.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Every test run gets a fresh, empty home folder, so nothing a test does (factory presets, user
// presets) lands in the real home of whoever runs it.
static juce::File makeTemporaryHome()
{
    char pattern[] = "/tmp/korvane-test-home-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        std::abort();

    setenv ("HOME", pattern, 1);
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR" })
        unsetenv (name);
    return juce::File (pattern);
}

// Tests that open real windows (menus, dialogs, the editor) run with KORVANE_TEST_XVFB set: each
// process then gets a private X server of its own, so parallel runs never share a display and
// nothing appears on the desktop of whoever runs them.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;

        pid = fork();
        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            const int quiet = open ("/dev/null", O_WRONLY);
            dup2 (quiet, 1);
            dup2 (quiet, 2);
            char fdText[16];
            std::snprintf (fdText, sizeof (fdText), "%d", fds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fdText, "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
                    (char*) nullptr);
            _exit (127);
        }

        close (fds[1]);
        char number[32] {};
        size_t length = 0;
        pollfd wait { fds[0], POLLIN, 0 };

        // Xvfb writes the display number it took, then a newline, once it accepts connections.
        while (pid > 0 && length + 1 < sizeof (number) && poll (&wait, 1, 20000) > 0)
        {
            const auto n = read (fds[0], number + length, 1);
            if (n <= 0 || number[length] == '\n')
                break;
            ++length;
        }

        close (fds[0]);
        number[length] = 0;

        if (length > 0)
        {
            setenv ("DISPLAY", (std::string (":") + number).c_str(), 1);
            keepXLibrariesLoaded();
            internWindowManagerAtoms();
        }
        else
            std::fprintf (stderr, "Could not start Xvfb for a private display\n");
    }

    ~PrivateXServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

private:
    /** JUCE opens the X libraries at run time and closes them at exit, when what they hold for the
        whole process is still allocated: LeakSanitizer would then find those blocks with nothing
        pointing at them and report them as leaks. Kept loaded, they stay reachable. */
    static void keepXLibrariesLoaded()
    {
        for (auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
            dlopen (name, RTLD_NOW | RTLD_NODELETE);
    }

    /** A bare server knows none of the window manager's atoms; JUCE looks several of them up
        without creating them and then sets properties with atom 0, which X rejects fatally. */
    static void internWindowManagerAtoms()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using CloseDisplay = int (*) (void*);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        if (open != nullptr && intern != nullptr && close != nullptr)
        {
            if (auto* display = open (nullptr))
            {
                for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                    "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                    "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                    "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS",
                                    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
                                    "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN" })
                    intern (display, name, 0);

                close (display);
            }
        }

        dlclose (x11);
    }

    pid_t pid = -1;
};

static bool listingOnly (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

static std::atomic<const char*> expectedAssertionFile { nullptr };
static std::atomic<int> expectedAssertionCount { 0 };

ExpectedJuceAssertions::ExpectedJuceAssertions (const char* juceFileName)
{
    expectedAssertionCount = 0;
    expectedAssertionFile = juceFileName;
}

ExpectedJuceAssertions::~ExpectedJuceAssertions()
{
    expectedAssertionFile = nullptr;
#if JUCE_LOG_ASSERTIONS
    EXPECT_GT (expectedAssertionCount.load(), 0) << "JUCE's check did not fire: the test no longer plays the faulty host";
#endif
}

// In a build that checks JUCE's assertions (JUCE_LOG_ASSERTIONS), each one is logged; a logged
// assertion fails the running test, on whichever thread it fired, unless the test expects it.
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
            return;
        }

        const auto* expected = expectedAssertionFile.load();
        if (expected != nullptr && message.contains (juce::String (" ") + expected + ":"))
            ++expectedAssertionCount;
        else
            ADD_FAILURE() << message;
    }
};

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    std::unique_ptr<PrivateXServer> display;
    if (std::getenv ("KORVANE_TEST_XVFB") != nullptr && ! listingOnly (argc, argv))
        display = std::make_unique<PrivateXServer>();
    else
        // Offscreen tests need no display. Left unset, JUCE would connect to ":0", which may be a
        // window test's private Xvfb running beside them, and die with it when that test ends.
        setenv ("DISPLAY", "none", 1);

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        // Keeps JUCE's message manager and singletons alive for the whole run.
        juce::ScopedJuceInitialiser_GUI juce;
        AssertionsFailTests assertions;
        juce::Logger::setCurrentLogger (&assertions);
        result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger (nullptr);
    }

    home.deleteRecursively();
    return result;
}
