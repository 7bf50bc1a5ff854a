#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        // Keeps JUCE's message manager and singletons alive for the whole run.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
