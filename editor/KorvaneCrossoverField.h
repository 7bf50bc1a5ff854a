#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace KorvaneGUI
{
/** The text control for one crossover frequency ("250 Hz", "3.03 kHz") over a thin underline.
    Dragging right or up raises it, Shift drags finer, arrow keys step it, double-click resets it,
    and Return, Ctrl-click or right-click open a field for a typed value in Hz or kHz. It talks
    to the parameter directly: each drag, step, reset or typed value is one change gesture.
*/
class CrossoverField : public juce::Component,
                       public juce::SettableTooltipClient,
                       public juce::Timer,
                       public juce::KeyListener
{
public:
    struct Config
    {
        juce::String paramId;
        juce::String title;
        juce::String tooltip;
    };

    CrossoverField (juce::AudioProcessorValueTreeState& apvts, Config config);
    ~CrossoverField() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    /** The text for the parameter's current value. */
    juce::String getDisplayText() const;

    void openValueEditor();
    void closeValueEditor (bool applyText, bool focusField);

    /** The open entry field, or null. */
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }
    bool isFocusRingShown() const noexcept { return showFocusRing; }

    /** Reads typed text as a frequency in Hz: blanks, "h" and "z" are ignored, a "k" anywhere means
        kHz. Returns a finite value above 0, or nothing for text that isn't one. */
    static std::optional<double> parseFrequency (const juce::String& text);

private:
    juce::RangedAudioParameter* findParameter() const;
    /** The parameter's normalised value, or 0 (the range start) when it isn't a number. */
    float normalisedValue (const juce::RangedAudioParameter&) const;
    /** Snaps a plain value to the parameter's range and grid and sets it as one change gesture. */
    static void setAsGesture (juce::RangedAudioParameter&, double plainValue);

    juce::AudioProcessorValueTreeState& apvts;
    Config config;
    std::unique_ptr<juce::TextEditor> valueEditor;
    bool dragging = false;
    bool showFocusRing = false;
    bool focusByMouse = false;
    double dragStartValue = 0.0;
    juce::String displayText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverField)
};
} // namespace KorvaneGUI
