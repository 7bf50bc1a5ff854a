#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace KorvaneGUI
{
/** A band's Character chooser: the caption, four glowing lenses (Soft, Warm, Punchy, Vintage) and
    their names. A hidden slider bound to the band's Mode parameter carries the value; a lens click
    sets it, and the selector's own timer follows the parameter, so host automation moves the glow
    exactly like a click.
*/
class CharacterSelector : public juce::Component,
                          public juce::Timer
{
public:
    static constexpr int numModes = 4;

    /** One lens: a toggle that draws itself from its accent colour and glow; its name is drawn by
        the selector. */
    class ModeButton : public juce::Button
    {
    public:
        ModeButton (const juce::String& name, juce::Colour accent);
        ~ModeButton() override;

        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        /** Takes the value clamped to 0..1; repaints only for a visible difference. */
        void setGlow (float);

        juce::Colour accentColour;
        float glow = 0.0f;
        bool showFocusRing = false;

    private:
        // The window lost the input focus while this lens held it without a ring (a click gave it).
        bool awayWithoutRing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeButton)
    };

    /** bandName ("Low", "Mid", "High") only goes into the lenses' accessibility titles. */
    CharacterSelector (juce::AudioProcessorValueTreeState&, const juce::String& paramId, const juce::String& bandName);
    ~CharacterSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** "SOFT", "WARM", "PUNCHY", "VINTAGE" for 0 to 3. */
    static juce::String nameForMode (int);
    static juce::String tooltipForMode (int);
    static juce::Colour accentForMode (int);

    /** A Mode raw value as a lens index: nearest whole number, clamped to 0..3; NaN is Soft. */
    static int modeFromRawValue (float);

    int getCurrentMode() const noexcept { return currentMode; }
    float getGlowLevel (int index) const { return glowLevels[(size_t) index]; }
    ModeButton& getLens (int index) const { return *buttons.getUnchecked (index); }

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::String paramId;
    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::OwnedArray<ModeButton> buttons;
    int currentMode = 0;
    std::array<float, numModes> glowLevels {};
    std::atomic<float>* modeRaw = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CharacterSelector)
};
} // namespace KorvaneGUI
