#pragma once

/** Marks the stretch of a test that plays a host breaking JUCE's rules (a NaN parameter value):
    JUCE's own checks must fire there. In a build that checks JUCE's assertions, those raised in the
    named JUCE file are counted instead of failing the test, and at least one must come; any other
    assertion still fails the test. In other builds the checks are compiled out and nothing is expected. */
class ExpectedJuceAssertions
{
public:
    explicit ExpectedJuceAssertions (const char* juceFileName);
    ~ExpectedJuceAssertions();

    ExpectedJuceAssertions (const ExpectedJuceAssertions&) = delete;
    ExpectedJuceAssertions& operator= (const ExpectedJuceAssertions&) = delete;
};
