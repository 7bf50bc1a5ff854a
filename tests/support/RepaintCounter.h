#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Counts requests to repaint a whole component (repaint() with no area), for as long as it lives.
    It works through the component's cached-image slot, so the component paints nothing meanwhile;
    the component has to be visible for repaints to reach it.
*/
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (counter = new Counter()); // the component owns it
        counter->whole = 0;                                          // attaching repaints once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int whole() const { return counter->whole; }

private:
    struct Counter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++whole;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}

        int whole = 0;
    };

    juce::Component& component;
    Counter* counter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};
