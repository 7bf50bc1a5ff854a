#pragma once

#include "editor/DesignLayout.h"
#include "editor/KorvaneAboutOverlay.h"
#include "editor/KorvaneAutoGainButton.h"
#include "editor/KorvaneCharacterSelector.h"
#include "editor/KorvaneCrossoverField.h"
#include "editor/KorvaneFaceplate.h"
#include "editor/host/KorvaneHostFocus.h"
#include "editor/KorvaneLevelMeter.h"
#include "editor/KorvaneParameterCard.h"
#include "editor/KorvanePresetStrip.h"
#include "editor/host/KorvaneStandaloneWindow.h"
#include "engine/PluginProcessor.h"
#include "style/OstrandKitButtons.h"
#include "style/OstrandLookAndFeelBase.h"
#include "style/TarnwellLookAndFeel.h"

#include <array>
#include <atomic>
#include <memory>

/** The plug-in's window. The whole face is one fixed-size content component laid out once in
    design units and scaled uniformly to whatever size the host gives the window. The editor
    registers no listener: controls bind through attachments, and one 33 ms timer polls the
    processor and repaints only what changed.
*/
class TheKorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Timer
{
public:
    static constexpr int designWidth = DesignLayout::width, designHeight = DesignLayout::height;
    static constexpr int minWidth = 922, minHeight = 381, maxWidth = 1613, maxHeight = 666;

    explicit TheKorvaneAudioProcessorEditor (TheKorvaneAudioProcessor&);
    ~TheKorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** This product's update check: its own feed, product page and running version. Tests of the real
        window may point the feed at this machine with KORVANE_TEST_UPDATE_FEED (loopback http only).
    */
    static OstrandUpdate::ProductConfig makeUpdateConfig();

    /** The subtitle of a band's heading for the crossovers' current values. */
    juce::String liveBandRangeLabel (int band) const;

private:
    /** The face: every widget's parent, always designWidth x designHeight, scaled by its transform. */
    class NativeContent : public juce::Component
    {
    public:
        explicit NativeContent (TheKorvaneAudioProcessorEditor&);
        ~NativeContent() override;

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

    private:
        TheKorvaneAudioProcessorEditor& editor;

        JUCE_DECLARE_NON_COPYABLE (NativeContent)
    };

    /** The update badge: text only, in the brand pink, fully opaque under the mouse. */
    class UpdateBadgeLookAndFeel : public TarnwellLookAndFeel
    {
    public:
        UpdateBadgeLookAndFeel();
        ~UpdateBadgeLookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool) override;

        /** The badge's font. */
        static juce::Font font();

        JUCE_DECLARE_NON_COPYABLE (UpdateBadgeLookAndFeel)
    };

    void layoutNative();
    void paintNative (juce::Graphics&) const;
    void paintNativeOverlay (juce::Graphics&) const;
    juce::Rectangle<int> aboutHitArea() const;
    juce::Rectangle<int> updateBadgeArea (juce::Rectangle<int> undoArea) const;
    float crossoverHz (std::atomic<float>* raw, const char* parameterID) const;

    // Editor actions.
    void doUndo();
    void doRedo();
    void doSwitchSlot();
    /** The face below the header row, in screen pixels: where the preset dialogs are centred. */
    juce::Rectangle<int> getPresetDialogArea() const;
    void doShowAbout();
    void doHideAbout (bool byMouse);
    void doOpenUpdatePage();

    // Timer steps, in the order a tick runs them.
    void pollMeters (double nowSeconds);
    void pollClipCounts();
    void pollSolo();
    void pollCrossovers();
    void pollAboutFocus();
    void pollUndoRedo();
    void pollSlot();
    void pollBypass();
    void pollUpdateCheck();
    void pollHeaderFocusRings();
    void pollPresetStrip();

    /** Moves keyboard focus from a header button about to be disabled to the next enabled control
        other than `passedOver`; JUCE would otherwise leave nothing focused.
    */
    void handFocusOn (OstrandGUI::OstrandKitButton&, juce::Component& passedOver);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Declaration order is construction order: look-and-feels before the widgets that use them,
    // each attachment after its button, so destruction detaches before the button goes.
    TheKorvaneAudioProcessor& audioProcessor;
    OstrandLookAndFeelBase toggleLookAndFeel;
    TarnwellLookAndFeel mainLookAndFeel;
    std::atomic<bool> tooltipsEnabled { true };
    NativeContent nativeContent { *this };
    std::unique_ptr<juce::Component> brandHeader;
    OstrandGUI::FocusRingTextButton aboutButton;
    OstrandGUI::OstrandUndoRedoButton undoButton;
    OstrandGUI::OstrandUndoRedoButton redoButton;
    KorvaneHeader::PresetStrip presetStrip { audioProcessor };
    OstrandGUI::OstrandABCompareButton abCompareButton;
    OstrandGUI::FocusRingToggleButton bypassButton { "Bypass" };
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    bool lastCanUndo = false, lastCanRedo = false, lastSlotAActive = true, lastBypassed = false;
    UpdateBadgeLookAndFeel badgeLookAndFeel;
    juce::TextButton updateBadgeButton;
    bool updateCheckStarted = false, updateBadgeShown = false;
    int updateTickCount = 0;
    juce::String updatePageUrl;
    KorvaneGUI::Meter inputMeter { "Input", KorvaneGUI::Meter::Side::input };
    KorvaneGUI::Meter outputMeter { "Output", KorvaneGUI::Meter::Side::output };
    std::array<std::unique_ptr<KorvaneGUI::CharacterSelector>, TheKorvaneAudioProcessor::numBands> characterSelectors;
    std::array<std::unique_ptr<KorvaneGUI::ParameterCard>, TheKorvaneAudioProcessor::numBands> driveCards;
    std::array<std::unique_ptr<KorvaneGUI::ParameterCard>, TheKorvaneAudioProcessor::numBands> mixCards;
    std::array<std::unique_ptr<OstrandGUI::FocusRingToggleButton>, TheKorvaneAudioProcessor::numBands> soloButtons;
    std::array<std::unique_ptr<ButtonAttachment>, TheKorvaneAudioProcessor::numBands> soloAttachments;
    KorvaneGUI::ParameterCard trimCard;
    KorvaneGUI::ParameterCard globalMixCard;
    KorvaneGUI::AutoGainButton autoGainButton { "AUTO" };
    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    KorvaneGUI::CrossoverField lowMidField;
    KorvaneGUI::CrossoverField midHighField;
    bool bandMutedBySolo[TheKorvaneAudioProcessor::numBands] {};
    bool anySolo = false;
    bool aboutFocusRing = false;
    bool aboutOpenedByKeyboard = false;
    juce::String crossoverKey;
    // The vignette and texture under everything, kept as an image between paints.
    mutable KorvaneGUI::FaceplateBackground faceplateBackground;
    // Raw values the timer and the face read, looked up once.
    const std::array<std::atomic<float>*, TheKorvaneAudioProcessor::numBands> soloRaw;
    std::atomic<float>* const crossoverLowMidRaw;
    std::atomic<float>* const crossoverMidHighRaw;
    std::atomic<float>* const bypassRaw;
    KorvaneGUI::AboutOverlay aboutOverlay { tooltipsEnabled };
    KorvaneGUI::HostTooltipWindow tooltipWindow { this, 500 };
    KorvaneGUI::HostFocus hostFocus { *this };
    std::unique_ptr<KorvaneGUI::StandaloneWindow> standaloneWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheKorvaneAudioProcessorEditor)
};
