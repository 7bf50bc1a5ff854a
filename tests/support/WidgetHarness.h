#pragma once

#include "engine/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

/** A processor for widget tests: values set as a host sets them, the message loop turned between
    gestures as in a host, and undo steps counted through the processor's own undo. */
struct WidgetHarness
{
    TheKorvaneAudioProcessor processor;

    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    /** Sets a plain value outside any gesture, then starts the undo history afresh (two A/B
        switches leave the live state as it was, with an empty history). */
    void hostSets (const juce::String& id, float plainValue)
    {
        harness::set (processor, id, plainValue);
        settle();
        processor.doSwitchSlot();
        processor.doSwitchSlot();
        settle();
    }

    /** A turn of the message loop: the attachments follow and async calls run. */
    static void settle() { pumpMessages (5); }

    /** A person's pause between two gestures on one control. Values reach the parameter tree (and
        so the undo history) on the parameter state's own timer, up to half a second apart; two
        gestures on one parameter before that write share a step. */
    static void pause() { pumpMessages (600); }

    /** Types into a card's or field's value entry and presses Return (or another key). */
    template <typename Widget>
    static void type (Widget& widget, const juce::String& text, int key = juce::KeyPress::returnKey)
    {
        widget.openValueEditor();
        ASSERT_NE (widget.getValueEditor(), nullptr);
        widget.getValueEditor()->setText (text, juce::dontSendNotification);
        widget.getValueEditor()->keyPressed (juce::KeyPress (key));
        settle(); // the text field reports Return and Escape on the message loop
        EXPECT_EQ (widget.getValueEditor(), nullptr);
    }

    /** Undoes everything, counting the steps. */
    int undoAll()
    {
        int steps = 0;
        while (steps < 50 && processor.undo())
            ++steps;
        return steps;
    }
};
