#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>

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

// In a build that checks JUCE's assertions (JUCE_LOG_ASSERTIONS), each one is logged; a logged
// assertion fails the running test, on whichever thread it fired.
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }
};

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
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
