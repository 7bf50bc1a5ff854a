#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KorvaneGUI
{
/** A knob card for one continuous parameter: caption, knob and a value read-out that shows while
    the knob is worked or hovered and then fades. Shift at the press makes the whole drag fine,
    arrow keys step it, Return, Ctrl-click or right-click open a field for an exact value.
    Every drag, key step, reset or typed value is one change gesture, so one undo step.
*/
class ParameterCard : public juce::Component,
                      public juce::Timer,
                      public juce::KeyListener
{
public:
    struct Config
    {
        juce::String caption;
        juce::String paramId;
        juce::String tooltip;
        int variant = 0; // 0 normal, 1 compact
    };

    /** The card's knob. A press that opens the value field (Ctrl or the right button) belongs to the
        card: the knob neither drags nor resets on it, also when Ctrl is let go during the drag. */
    class Knob : public juce::Slider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        bool pressOpensEntry = false;
    };

    ParameterCard (juce::AudioProcessorValueTreeState& apvts, Config config);
    ~ParameterCard() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    void openValueEditor();
    void closeValueEditor (bool applyText, bool focusKnob);

    /** The open value field, or null. */
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }
    /** The read-out's opacity, 0 to 1. */
    float getReadoutAlpha() const noexcept { return readoutAlpha; }
    /** The read-out's text for the knob's current value, e.g. "+3.20 dB". */
    juce::String getReadoutText();
    bool isFocusRingShown() const noexcept { return showFocusRing; }

private:
    void showReadout();
    void stepByKey (int direction, bool fine);
    /** The knob's value, or its range start when a host sent something that isn't a number. */
    double knobValue() const;
    juce::Font readoutFont() const;

    Config config;

public:
    Knob slider;

private:
    // Kept for the destructor: a drag still open when the card goes must end on the parameter.
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    std::unique_ptr<juce::TextEditor> valueEditor;
    juce::String unitLabel;
    bool bipolar = false;
    bool dragging = false;
    float readoutAlpha = 0.0f;
    int readoutHoldTicks = 0;
    int baseDragPixels = 250;
    bool focusByMouse = false;
    bool showFocusRing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterCard)
};
} // namespace KorvaneGUI
