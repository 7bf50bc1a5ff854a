/*
 * Builds the plug-in's editor: a design-size content component that holds every control and is
 * scaled uniformly into whatever window the host gives, with a vignette painted in any strip it
 * leaves free. The content component forwards its paint, paintOverChildren and resized calls to
 * the editor's paintNative, paintNativeOverlay and layoutNative, so all drawing and layout happen
 * in design coordinates. A message-thread timer polls the processor's atomics (meter peaks, clip
 * counts, solo, crossovers, bypass, undo availability, the active A/B slot). Each poll caches the
 * last value it saw and repaints or updates widgets only on a change. Undo, redo and slot
 * switching are passed straight to the processor.
 */
#include "editor/PluginEditor.h"

#include "editor/DesignLayout.h"
#include "editor/KorvaneEditorText.h"
#include "editor/KorvaneFaceplate.h"
#include "editor/KorvaneEditorTiming.h"
#include "engine/ExactCompare.h"
#include "engine/ParameterIds.h"
#include "engine/TitleCase.h"
#include "style/Fonts.h"
#include "style/KorvaneHeader.h"
#include "style/TarnwellPalette.h"

#include <functional>

namespace
{
// Colour of the vertical column dividers stroked in paintNative.
const juce::Colour kDivider { 0xd9262626 };

/** "LOW" becomes "Low". */
juce::String bandName (int band)
{
    // Used for the tooltips and the accessible titles of each band's controls.
    return KorvaneText::titleCase (TheKorvaneAudioProcessor::bandLabel (band));
}

juce::String soloTip (int band)
{
    // The same text serves as the Solo toggle's tooltip and as its accessible description.
    return "Solo the " + bandName (band)
         + " band. Any number of bands can be soloed; while any band is soloed, only soloed bands are heard, "
           "and the Global Mix dry blend is suspended.";
}

// Starts with a space so it follows a tip's last sentence; each tip then appends its own reset
// value and typing hint.
const juce::String kDragHint = " Drag to adjust, Shift-drag for fine control; double-click resets to ";

const juce::String kTrimTip = "Output Trim: level of the processed signal, from -24 to +24 dB, applied before the Global Mix "
                              "blend, so it can match the processed level to the dry signal."
                            + kDragHint + "0 dB, right-click to type a value.";

const juce::String kGlobalMixTip = "Global Mix: blends the unprocessed signal with the fully processed output. 0% is the "
                                   "unprocessed path, 100% is fully processed; for an exactly untouched comparison, use "
                                   "the host's own bypass. Suspended while any band is soloed."
                                 + kDragHint + "100%, right-click to type a value.";

const juce::String kLowMidTip = "Low/Mid crossover, from 60 Hz to 900 Hz: where the Low band ends and the Mid band begins. "
                                "This is a 24 dB/octave Linkwitz-Riley split, so the two bands overlap through the "
                                "transition rather than switching over."
                              + kDragHint + "250 Hz, right-click to type a frequency. Values resolve in 1 Hz steps.";

const juce::String kMidHighTip = "Mid/High crossover, from 1.1 kHz to 12 kHz: where the Mid band ends and the High band "
                                 "begins. This is a 24 dB/octave Linkwitz-Riley split, so the two bands overlap through "
                                 "the transition rather than switching over."
                               + kDragHint + "3 kHz, right-click to type a frequency. Values resolve in 10 Hz steps.";

// pollSolo appends this to the Global Mix slider's accessible description while any band is
// soloed.
const juce::String kSoloSuspendedNote = "Suspended: a band is soloed, so only soloed bands are heard.";
} // namespace

//==============================================================================
TheKorvaneAudioProcessorEditor::TheKorvaneAudioProcessorEditor (TheKorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      trimCard (p.apvts, { "TRIM", ParameterIds::outputTrimDb, kTrimTip, 0 }),
      globalMixCard (p.apvts, { "GLOBAL MIX", ParameterIds::globalMixPct, kGlobalMixTip, 0 }),
      lowMidField (p.apvts, { ParameterIds::crossoverLowMidHz, "Low/Mid crossover", kLowMidTip }),
      midHighField (p.apvts, { ParameterIds::crossoverMidHighHz, "Mid/High crossover", kMidHighTip }),
      soloRaw { p.apvts.getRawParameterValue (ParameterIds::lowSolo), p.apvts.getRawParameterValue (ParameterIds::midSolo),
                p.apvts.getRawParameterValue (ParameterIds::highSolo) },
      crossoverLowMidRaw (p.apvts.getRawParameterValue (ParameterIds::crossoverLowMidHz)),
      crossoverMidHighRaw (p.apvts.getRawParameterValue (ParameterIds::crossoverMidHighHz)),
      bypassRaw (p.apvts.getRawParameterValue (ParameterIds::bypass))
{
    auto& apvts = audioProcessor.apvts;
    // Every widget goes into the scaled content rather than onto the editor, so it shares the
    // design-space coordinates that layoutNative uses.
    const auto add = [this] (juce::Component& c) { nativeContent.addAndMakeVisible (c); };

    // Children inherit this look-and-feel; the destructor clears it before the member it points to
    // is destroyed.
    setLookAndFeel (&mainLookAndFeel);

    nativeContent.setComponentID ("nativeContent");
    addAndMakeVisible (nativeContent);

    brandHeader = std::make_unique<OstrandBrandHeader> ("THE KORVANE.");
    brandHeader->setComponentID ("header");
    add (*brandHeader);

    // An invisible hit area over the painted logo; clicks don't take keyboard focus, Tab can.
    aboutButton.setClickingTogglesState (false);
    aboutButton.setAlpha (0.0f);
    aboutButton.setTooltip ("About The Korvane");
    aboutButton.setTitle ("About The Korvane");
    aboutButton.setComponentID ("about");
    aboutButton.setMouseClickGrabsKeyboardFocus (false);
    aboutButton.setWantsKeyboardFocus (true);
    // The click hit area is placed over the logo by aboutHitArea in layoutNative; the focus ring
    // is drawn in paintNativeOverlay, since the button itself paints nothing visible.
    aboutButton.onClick = [this] { doShowAbout(); };
    add (aboutButton);

    undoButton.isRedo = false;
    undoButton.idleColour = TarnwellPalette::faceplateLabel;
    undoButton.setTitle ("Undo");
    undoButton.setDescription ("Undo the last change. One drag, typed value or reset counts as a single step.");
    undoButton.setTooltip ("Undo the last change. One drag, typed value or reset counts as a single step.");
    undoButton.onClick = [this] { doUndo(); };
    add (undoButton);

    redoButton.isRedo = true;
    redoButton.idleColour = TarnwellPalette::faceplateLabel;
    redoButton.setTitle ("Redo");
    redoButton.setDescription ("Redo the last undone change.");
    redoButton.setTooltip ("Redo the last undone change.");
    redoButton.onClick = [this] { doRedo(); };
    add (redoButton);

    // The timer enables them once the undo manager has something to offer.
    undoButton.setEnabled (false);
    redoButton.setEnabled (false);

    // The strip asks for its dialog area only when it needs it, so the screen position and scale
    // are the ones in effect at that moment.
    presetStrip.dialogArea = [this] { return getPresetDialogArea(); };
    add (presetStrip);

    abCompareButton.idleColour = TarnwellPalette::faceplateLabel;
    abCompareButton.setTitle ("A/B compare");
    abCompareButton.setDescription ("Two independent parameter snapshots. Activates the other slot.");
    abCompareButton.setTooltip ("Stores two independent parameter snapshots. Click to compare A and B; edits apply "
                                "to the active side. Switching A/B clears Undo history.");
    abCompareButton.onClick = [this] { doSwitchSlot(); };
    add (abCompareButton);

    bypassButton.setTitle ("Bypass");
    bypassButton.setDescription ("Passes the input through unprocessed.");
    bypassButton.setTooltip ("Passes the input through unprocessed and responds to the host's plug-in bypass control.");
    bypassButton.getProperties().set (TarnwellLookAndFeel::bypassStyleProperty, true);
    add (bypassButton);
    // The attachment keeps the toggle and the bypass parameter in step both ways; pollBypass reads
    // the same parameter separately to drive the dimming shade.
    bypassAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIds::bypass, bypassButton);

    inputMeter.setTooltip ("Input peak level, left and right. The number is the held peak. A channel that went above "
                           "0 dBFS keeps a red cap at the top of its own meter until you click the meter.");
    inputMeter.setComponentID ("inMeter");
    add (inputMeter);

    outputMeter.setTooltip ("Output peak level, left and right. The number is the held peak. A channel that reached "
                            "0 dBFS keeps a red cap at the top of its own meter until you click the meter. The output "
                            "safety stage holds the processed signal at 0 dBFS; at a partial Global Mix, an input that "
                            "is already above 0 dBFS can still pass through.");
    outputMeter.setComponentID ("outMeter");
    add (outputMeter);

    for (auto* meter : { &inputMeter, &outputMeter })
        meter->setStaticLayerPaintedBehind (true);

    // Fills the per-band arrays of selectors, cards, toggles and attachments; the focus order and
    // layoutNative read these slots, so every one is set before either runs.
    for (int band = 0; band < TheKorvaneAudioProcessor::numBands; ++band)
    {
        characterSelectors[(size_t) band] = std::make_unique<KorvaneGUI::CharacterSelector> (
            apvts, juce::String (ParameterIds::bands[band].mode), bandName (band));
        add (*characterSelectors[(size_t) band]);

        const auto driveId = juce::String (ParameterIds::bands[band].driveDb);
        const auto driveTip = bandName (band) + " band Drive: gain into this band's Character curve, from 0 to 24 dB. More "
                              "Drive means more saturation and more level; turn on Auto Gain to compensate for that, or "
                              "use Output Trim." + kDragHint + "0 dB, right-click to type a value.";
        // Stores the new card in its slot and binds a reference to it in one expression.
        auto& drive = *(driveCards[(size_t) band] = std::make_unique<KorvaneGUI::ParameterCard> (
                            apvts, KorvaneGUI::ParameterCard::Config { "DRIVE", driveId, driveTip, 0 }));
        drive.slider.setComponentID (driveId);
        drive.slider.setTitle (bandName (band) + " Drive");
        add (drive);

        const auto mixId = juce::String (ParameterIds::bands[band].mixPct);
        const auto mixTip = bandName (band) + " band Mix: blends this band's saturated signal with its own clean signal. "
                            "100% is fully saturated, 0% leaves the band clean." + kDragHint + "100%, right-click to type a value.";
        auto& mix = *(mixCards[(size_t) band] = std::make_unique<KorvaneGUI::ParameterCard> (
                          apvts, KorvaneGUI::ParameterCard::Config { "MIX", mixId, mixTip, 0 }));
        mix.slider.setComponentID (mixId);
        mix.slider.setTitle (bandName (band) + " Mix");
        add (mix);

        const auto soloId = juce::String (ParameterIds::bands[band].solo);
        auto& solo = *(soloButtons[(size_t) band] = std::make_unique<OstrandGUI::FocusRingToggleButton> ("Solo"));
        solo.getProperties().set (OstrandLookAndFeelBase::propToggleStyle, (int) OstrandLookAndFeelBase::indicatorStyle);
        solo.setColour (juce::ToggleButton::textColourId, TarnwellPalette::faceplateLabel);
        solo.setLookAndFeel (&toggleLookAndFeel);
        solo.setTooltip (soloTip (band));
        solo.setTitle (bandName (band) + " Solo");
        solo.setDescription (soloTip (band));
        solo.setComponentID (soloId);
        add (solo);
        // The attachment is made after the toggle is configured and added, and it keeps the toggle
        // in step with that band's solo parameter.
        soloAttachments[(size_t) band] = std::make_unique<ButtonAttachment> (apvts, soloId, solo);
    }

    trimCard.slider.setComponentID ("outputTrim");
    add (trimCard);
    globalMixCard.slider.setComponentID ("globalMix");
    add (globalMixCard);

    autoGainButton.getProperties().set (OstrandLookAndFeelBase::propToggleStyle, (int) OstrandLookAndFeelBase::indicatorStyle);
    autoGainButton.setColour (juce::ToggleButton::textColourId, TarnwellPalette::faceplateLabel);
    autoGainButton.setLookAndFeel (&toggleLookAndFeel);
    // Hands the button the processor's current compensation, in dB, through an atomic load with no
    // lock.
    autoGainButton.valueProvider = [this] { return audioProcessor.autoGainCompensationDb.load(); };
    add (autoGainButton);
    autoGainAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIds::autoGain, autoGainButton);

    lowMidField.setComponentID ("crossoverLowMid");
    midHighField.setComponentID ("crossoverMidHigh");
    add (lowMidField);
    add (midHighField);

    // The card is added hidden; its close callback reports whether the mouse closed it, so the
    // focus ring can stay off after a mouse close.
    aboutOverlay.onClose = [this] (bool byMouse) { doHideAbout (byMouse); };
    nativeContent.addChildComponent (aboutOverlay);

    updateBadgeButton.setLookAndFeel (&badgeLookAndFeel);
    updateBadgeButton.setButtonText ("UPDATE AVAILABLE");
    updateBadgeButton.setTooltip ("A newer version of The Korvane is available. Click to open the product page.");
    updateBadgeButton.setTitle ("Update available: open The Korvane product page");
    updateBadgeButton.setWantsKeyboardFocus (true);
    updateBadgeButton.setMouseClickGrabsKeyboardFocus (false);
    updateBadgeButton.setComponentID ("updateBadge");
    updateBadgeButton.onClick = [this] { doOpenUpdatePage(); };
    // Added hidden like the About card.
    nativeContent.addChildComponent (updateBadgeButton);

    // Read through a lambda, so a change to the atomic flag takes effect without rebuilding the
    // tooltip window.
    tooltipWindow.shouldShowTips = [this] { return tooltipsEnabled.load(); };

    // Makes the editor the root of Tab traversal, so focus cycles only through its own children,
    // in the explicit order below.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setTitle ("The Korvane");

    // Keyboard traversal: About, each band column top to bottom, the output column, then the header.
    juce::Component* const focusOrder[] {
        &aboutButton,
        characterSelectors[0].get(),
        driveCards[0].get(),
        mixCards[0].get(),
        soloButtons[0].get(),
        &lowMidField,
        characterSelectors[1].get(),
        driveCards[1].get(),
        mixCards[1].get(),
        soloButtons[1].get(),
        &midHighField,
        characterSelectors[2].get(),
        driveCards[2].get(),
        mixCards[2].get(),
        soloButtons[2].get(),
        &trimCard,
        &globalMixCard,
        &autoGainButton,
        &undoButton,
        &redoButton,
        &presetStrip,
        &updateBadgeButton,
        &abCompareButton,
        &bypassButton,
    };
    // Numbering starts at 1, because JUCE treats an explicit order of 0 as no order at all.
    int order = 0;
    for (auto* component : focusOrder)
        component->setExplicitFocusOrder (++order);

    // Every pixel is painted, by the face or by the editor's vignette beside it. Saying so spares the
    // windows around the editor repainting what lies behind it (the Standalone its background and
    // title bar) for each meter repaint.
    setOpaque (true);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // Host and corner resizes keep the design aspect; resized still copes with windows off that
    // ratio.
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // setSize triggers resized, which sizes the content and, through its resized, runs the first
    // layout.
    setSize (designWidth, designHeight);

    // The Standalone app's window tells the window manager nothing of these limits.
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        standaloneWindow = std::make_unique<KorvaneGUI::StandaloneWindow> (*this);

    // Polling starts only once every widget it touches exists.
    startTimer (KorvaneGUI::timerPeriodMs);
}

TheKorvaneAudioProcessorEditor::~TheKorvaneAudioProcessorEditor()
{
    // Touches no processor data: the processor and its threads carry on after the view closes.
    stopTimer();
    // Keeps children from referring to mainLookAndFeel once the editor's members start being
    // destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void TheKorvaneAudioProcessorEditor::doUndo()
{
    audioProcessor.undo();
}

void TheKorvaneAudioProcessorEditor::doRedo()
{
    audioProcessor.redo();
}

void TheKorvaneAudioProcessorEditor::doSwitchSlot()
{
    audioProcessor.doSwitchSlot();
}

juce::Rectangle<int> TheKorvaneAudioProcessorEditor::getPresetDialogArea() const
{
    // Both corners go through nativeContent's transform, so the returned screen rectangle covers
    // the face below the header row at the current scale.
    const auto topLeft = nativeContent.localPointToGlobal (juce::Point<int> (0, DesignLayout::headerRowHeight));
    const auto bottomRight = nativeContent.localPointToGlobal (juce::Point<int> (designWidth, designHeight));
    return { topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y };
}

//==============================================================================
void TheKorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The face is opaque, but JUCE only skips painting behind untransformed children: leave out the
    // whole pixels it covers, so only the strip it may leave free gets this vignette.
    const auto face = nativeContent.getLocalBounds().toFloat().transformedBy (nativeContent.getTransform());
    // Truncating to ints can only shrink the excluded rectangle, so every pixel of the free strip
    // still gets the vignette.
    g.excludeClipRegion (juce::Rectangle<int> ((int) face.getX(), (int) face.getY(), (int) face.getWidth(), (int) face.getHeight()));

    KorvaneGUI::FaceplateSurface { getLocalBounds() }.paintVignette (g);
}

void TheKorvaneAudioProcessorEditor::resized()
{
    // The content always keeps the design size; only its transform changes with the window.
    nativeContent.setBounds (0, 0, designWidth, designHeight);

    // Uniform scale, anchored top-left: a window off the design ratio shows the editor's own
    // vignette in the strip the face leaves free. A host may make the window larger than the size
    // limits (a window manager's resize, a maximised window): the face stays within them all the same.
    const auto scaleFor = [] (int width, int height)
    {
        // For example, a window twice the design size in both directions gives 2; a window twice
        // as wide but of design height gives 1, leaving a strip on the right.
        return juce::jmin ((float) width / (float) designWidth, (float) height / (float) designHeight);
    };
    auto scale = scaleFor (getWidth(), getHeight());
    if (const auto* limits = getConstrainer())
        scale = juce::jlimit (scaleFor (limits->getMinimumWidth(), limits->getMinimumHeight()),
                              scaleFor (limits->getMaximumWidth(), limits->getMaximumHeight()), scale);
    // A zero-size window gives 0; the transform is then left as it was rather than collapsing the
    // face to nothing.
    if (scale > 0.0f)
        nativeContent.setTransform (juce::AffineTransform::scale (scale));
}

juce::Rectangle<int> TheKorvaneAudioProcessorEditor::aboutHitArea() const
{
    // Without a logo the hit area is an empty rectangle at the header's origin, expanded.
    juce::Rectangle<float> logo;
    if (auto* header = dynamic_cast<OstrandBrandHeader*> (brandHeader.get()))
        logo = header->getLogoBounds();
    // Moves the logo from header-local into content coordinates, which is where the About button
    // is placed.
    logo = logo.translated ((float) brandHeader->getX(), (float) brandHeader->getY());

    // For example, a logo at 10,8 sized 100×20 gives a hit area at 4,4 sized 112×28.
    return juce::Rectangle<int> ((int) logo.getX(), (int) logo.getY(), (int) logo.getWidth(), (int) logo.getHeight())
        .expanded (6, 4);
}

void TheKorvaneAudioProcessorEditor::layoutNative()
{
    namespace Design = DesignLayout;
    const auto headerArea = Design::headerArea();
    const auto header = Design::headerSlots();

    // The About hit area follows the logo, which the header places for its own size.
    brandHeader->setBounds (headerArea);

    struct Placement
    {
        juce::Component* widget;
        juce::Rectangle<int> area;
    };
    // The badge takes its place from the Undo slot; aboutHitArea reads the header's new bounds.
    std::vector<Placement> layout {
        { &aboutButton, aboutHitArea() },
        { &bypassButton, header.bypass },
        { &abCompareButton, header.abCompare },
        { &redoButton, header.redo },
        { &presetStrip, header.presetStrip },
        { &undoButton, header.undo },
        { &updateBadgeButton, updateBadgeArea (header.undo) },
        { &inputMeter, Design::inputMeter },
    };

    for (int band = 0; band < TheKorvaneAudioProcessor::numBands; ++band)
    {
        layout.push_back ({ characterSelectors[(size_t) band].get(), Design::characterSelector (band) });
        layout.push_back ({ driveCards[(size_t) band].get(), Design::driveCard (band) });
        layout.push_back ({ mixCards[(size_t) band].get(), Design::mixCard (band) });
        layout.push_back ({ soloButtons[(size_t) band].get(), Design::soloToggle (band) });
    }

    layout.insert (layout.end(), {
        { &trimCard, Design::trimCard },
        { &globalMixCard, Design::globalMixCard },
        { &autoGainButton, Design::autoGainToggle },
        { &outputMeter, Design::outputMeter },
        { &lowMidField, Design::lowMidField },
        { &midHighField, Design::midHighField },
        { &aboutOverlay, { 0, 0, Design::width, Design::height } },
    });

    for (const auto& [widget, area] : layout)
        widget->setBounds (area);

    // The face's kept layer holds the meters' scales and frames where the meters are now.
    faceplateBackground = {};
}

//==============================================================================
float TheKorvaneAudioProcessorEditor::crossoverHz (std::atomic<float>* raw, const char* parameterID) const
{
    // A host can deliver NaN; the face then shows the start of the parameter's range.
    return KorvaneDSP::finiteOr (raw->load(), audioProcessor.apvts.getParameterRange (parameterID).start);
}

juce::String TheKorvaneAudioProcessorEditor::liveBandRangeLabel (int band) const
{
    // Both crossovers are read fresh at each call, so a band's subtitle shows the split in force
    // at the moment it is painted.
    return KorvaneGUI::bandRangeLabel (band, crossoverHz (crossoverLowMidRaw, ParameterIds::crossoverLowMidHz),
                                       crossoverHz (crossoverMidHighRaw, ParameterIds::crossoverMidHighHz));
}

void TheKorvaneAudioProcessorEditor::paintNative (juce::Graphics& g) const
{
    const auto bounds = nativeContent.getLocalBounds();

    // The meters' scales and frames are kept with the face, as the meters repaint on every tick.
    // Each is painted as the meter itself would paint there: clipped to it, from its origin.
    faceplateBackground.paint (g, bounds.getWidth(), bounds.getHeight(), [this] (juce::Graphics& face)
    {
        for (const auto* meter : { &inputMeter, &outputMeter })
        {
            // Restoring the state after each meter resets the clip and origin, so the second meter
            // is drawn from the whole face.
            const juce::Graphics::ScopedSaveState saved (face);
            // A meter not set to have its static layer painted behind, or one wholly outside the
            // clip, is skipped.
            if (meter->isStaticLayerPaintedBehind() && face.reduceClipRegion (meter->getBounds()))
            {
                face.setOrigin (meter->getPosition());
                meter->paintStaticLayer (face);
            }
        }
    });

    // Text is shaped only where it is repainted: the meters repaint on every tick.
    const auto heading = [&g] (juce::Rectangle<int> area, const juce::String& title, const std::function<juce::String()>& subtitle)
    {
        // The title is drawn only when the repaint region touches its area.
        if (const auto titleArea = area.withHeight (DesignLayout::headingTitleHeight); g.clipRegionIntersects (titleArea))
        {
            g.setFont (Fonts::get().medium (11.5f).withExtraKerningFactor (0.18f));
            g.setColour (TarnwellPalette::textPrimary.withAlpha ((juce::uint8) 0xeb));
            g.drawText (title, titleArea, juce::Justification::centred, true);
        }

        // The subtitle is a callback, so the range label is built only when its area is actually
        // repainted; Input and Output pass nullptr and get no subtitle.
        if (const auto subtitleArea = area.withY (DesignLayout::headingSubtitleTop).withHeight (DesignLayout::headingSubtitleHeight); subtitle != nullptr && g.clipRegionIntersects (subtitleArea))
        {
            g.setFont (Fonts::get().medium (9.0f).withExtraKerningFactor (0.12f));
            g.setColour (TarnwellPalette::textMuted);
            g.drawText (subtitle(), subtitleArea, juce::Justification::centred, true);
        }
    };

    heading (DesignLayout::inputColumn, "INPUT", nullptr);
    for (int band = 0; band < TheKorvaneAudioProcessor::numBands; ++band)
        heading (DesignLayout::bandColumn (band), TheKorvaneAudioProcessor::bandLabel (band), [this, band] { return liveBandRangeLabel (band); });
    heading (DesignLayout::outputColumn, "OUTPUT", nullptr);

    // The dividers under the crossover fields start below them. Like the text, they are stroked only
    // where they are repainted.
    g.setColour (kDivider);
    constexpr auto bottom = (float) DesignLayout::columnsBottom;
    for (int i = 0; i < DesignLayout::numDividers; ++i)
    {
        const auto x = DesignLayout::dividerX (i);
        // A divider with a crossover label starts below that field; the others span the whole
        // column height.
        const auto top = KorvaneGUI::crossoverLabel (i).isNotEmpty() ? DesignLayout::dividerTopUnderField : (float) DesignLayout::columnsTop;
        // The 1-pixel line is rounded out to whole pixels and padded by one more for the clip
        // test, so the antialiased edges count too.
        if (g.clipRegionIntersects (juce::Rectangle<float> (x - 0.5f, top, 1.0f, bottom - top).getSmallestIntegerContainer().expanded (1)))
            g.drawLine (x, top, x, bottom, 1.0f);
    }

    // anySolo is the value that pollSolo cached, so the note appears on the repaint that pollSolo
    // requests.
    if (const auto noteArea = DesignLayout::dryBlendNote; anySolo && g.clipRegionIntersects (noteArea))
    {
        g.setFont (Fonts::get().medium (8.5f).withExtraKerningFactor (0.12f));
        g.setColour (TarnwellPalette::activeStatePink);
        g.drawFittedText ("DRY BLEND OFF", noteArea, juce::Justification::centred, 1);
    }
}

void TheKorvaneAudioProcessorEditor::paintNativeOverlay (juce::Graphics& g) const
{
    constexpr int columnTop = DesignLayout::controlsTop;

    for (int band = 0; band < TheKorvaneAudioProcessor::numBands; ++band)
    {
        // bandMutedBySolo is set by pollSolo, and is true only for bands left out while another
        // band is soloed.
        if (! bandMutedBySolo[band])
            continue;

        // Dims the column down to its Solo toggle, which stays clear to be switched back.
        const auto toggleTop = soloButtons[(size_t) band]->getY();
        // Spans from the controls' top down to the toggle's top; jmin and jmax keep the height
        // non-negative if the toggle sits above that line. For example, a toggle at 300 with the
        // controls' top at 120 gives a 180-pixel column starting at 120.
        const juce::Rectangle<int> column (DesignLayout::bandColumnX (band), juce::jmin (toggleTop, columnTop), DesignLayout::bandColumnWidth, juce::jmax (0, toggleTop - columnTop));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        // Shifted up 4 pixels, so the shade ends short of the toggle's top edge.
        g.fillRoundedRectangle (column.translated (0, -4).toFloat(), 6.0f);
    }

    // The ring is drawn here on the content because the About button is fully transparent.
    if (aboutFocusRing)
    {
        g.setColour (TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (aboutButton.getBounds().toFloat().expanded (2.0f), 4.0f, 1.2f);
    }

    // Drawn last, the bypass shade covers every child, the dimmed columns and the About ring
    // alike.
    if (lastBypassed)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        g.fillRect (nativeContent.getLocalBounds());
    }
}

//==============================================================================
void TheKorvaneAudioProcessorEditor::timerCallback()
{
    // 1. Meters
    pollMeters (juce::Time::getMillisecondCounterHiRes() * 0.001);
    // 2. Clip counters
    pollClipCounts();
    // 3. Solo
    pollSolo();
    // 4. Crossovers
    pollCrossovers();
    // 5. About focus
    pollAboutFocus();
    // 6. Undo and redo
    pollUndoRedo();
    // 7. A/B
    pollSlot();
    // 8. Bypass
    pollBypass();
    // 9. Update check
    pollUpdateCheck();
    // 11. Header focus rings
    pollHeaderFocusRings();
    // 12. Preset strip
    pollPresetStrip();
}

void TheKorvaneAudioProcessorEditor::pollMeters (double nowSeconds)
{
    // Both meters get the same time stamp for this tick.
    inputMeter.setLevels (audioProcessor.inputPeakLeft.load(), audioProcessor.inputPeakRight.load(), nowSeconds);
    outputMeter.setLevels (audioProcessor.outputPeakLeft.load(), audioProcessor.outputPeakRight.load(), nowSeconds);
}

void TheKorvaneAudioProcessorEditor::pollClipCounts()
{
    // Counts are taken every tick so none added between ticks is lost; only a click clears a cap.
    inputMeter.latchClips (audioProcessor.inputClipCountLeft.exchange (0) > 0, audioProcessor.inputClipCountRight.exchange (0) > 0);
    outputMeter.latchClips (audioProcessor.outputClipCountLeft.exchange (0) > 0, audioProcessor.outputClipCountRight.exchange (0) > 0);
}

void TheKorvaneAudioProcessorEditor::pollSolo()
{
    // Two passes are needed: whether any band is soloed must be known before any band's mute can
    // be decided.
    bool soloed[TheKorvaneAudioProcessor::numBands] {};
    bool any = false;

    for (size_t band = 0; band < soloRaw.size(); ++band)
    {
        // NaN compares false: it counts as not soloed.
        soloed[band] = soloRaw[band]->load() >= 0.5f;
        any = any || soloed[band];
    }

    bool changed = any != anySolo;
    for (size_t band = 0; band < soloRaw.size(); ++band)
    {
        // For example, with only Mid soloed, any is true, so Low and High are muted and Mid is
        // not; with no band soloed, nothing is muted.
        const bool muted = any && ! soloed[band];
        changed = changed || muted != bandMutedBySolo[band];
        bandMutedBySolo[band] = muted;
    }

    anySolo = any;
    if (changed)
    {
        // The knob's tooltip stays; only what a screen reader says changes.
        globalMixCard.slider.setDescription (any ? kGlobalMixTip + " " + kSoloSuspendedNote : kGlobalMixTip);
        nativeContent.repaint();
    }
}

void TheKorvaneAudioProcessorEditor::pollCrossovers()
{
    // The key is the two frequencies as they are displayed, so a change too small to alter the
    // shown text triggers no repaint.
    const auto key = KorvaneGUI::formatHz (crossoverHz (crossoverLowMidRaw, ParameterIds::crossoverLowMidHz)) + "|"
                   + KorvaneGUI::formatHz (crossoverHz (crossoverMidHighRaw, ParameterIds::crossoverMidHighHz));

    if (key != crossoverKey)
    {
        crossoverKey = key;
        nativeContent.repaint();
    }
}

void TheKorvaneAudioProcessorEditor::pollAboutFocus()
{
    // The ring is for keyboard focus only: focus that a click or a mouse close of the card left on
    // the logo shows none. Asked of the focus itself too: a window getting the input focus back
    // hands it to the control it remembers without telling the one that holds it.
    const bool ring = OstrandGUI::isFocusRingShown (aboutButton) && OstrandGUI::holdsFocusForRing (aboutButton);

    // Only a change of state repaints, since the ring is drawn by the content's overlay.
    if (ring != aboutFocusRing)
    {
        aboutFocusRing = ring;
        nativeContent.repaint();
    }
}

void TheKorvaneAudioProcessorEditor::pollUndoRedo()
{
    // Acts only when availability changes, so a button that the user is operating is not disabled
    // and repainted on every tick.
    const auto follow = [this] (OstrandGUI::OstrandUndoRedoButton& button, juce::Component& opposite, bool& cache, bool available)
    {
        if (available == cache)
            return;

        cache = available;
        // Focus is handed on while the button is still enabled; see handFocusOn.
        if (! available && button.hasKeyboardFocus (false))
            handFocusOn (button, opposite);
        button.setEnabled (available);
        button.repaint();
    };

    // Both values are read before either button changes.
    const bool canUndo = audioProcessor.canUndo(), canRedo = audioProcessor.canRedo();
    follow (undoButton, redoButton, lastCanUndo, canUndo);
    follow (redoButton, undoButton, lastCanRedo, canRedo);
}

void TheKorvaneAudioProcessorEditor::handFocusOn (OstrandGUI::OstrandKitButton& button, juce::Component& passedOver)
{
    // Taken while the button is still enabled, so the traversal starts from its place in the order.
    // The opposite button is passed over: Return pressed again on Undo would otherwise redo what it undid.
    const bool byMouse = button.focusByMouse;
    const bool passedOverWantsFocus = passedOver.getWantsKeyboardFocus();
    // Briefly refusing focus makes the opposite button skipped by the traversal; its own setting
    // is restored right after the move.
    passedOver.setWantsKeyboardFocus (false);
    button.moveKeyboardFocusToSibling (true);
    passedOver.setWantsKeyboardFocus (passedOverWantsFocus);

    // Focus that a click gave keeps showing no ring where it lands.
    if (! byMouse)
        return;

    // Carries the mouse origin over to the new holder, so it draws no ring either; only kit
    // buttons and the preset strip keep that flag.
    auto* next = juce::Component::getCurrentlyFocusedComponent();
    if (auto* kitButton = dynamic_cast<OstrandGUI::OstrandKitButton*> (next))
        kitButton->focusByMouse = true;
    else if (next == &presetStrip)
        presetStrip.focusByMouse = true;
}

void TheKorvaneAudioProcessorEditor::pollSlot()
{
    const bool slotA = audioProcessor.isSlotAActive();

    if (slotA != lastSlotAActive)
    {
        lastSlotAActive = slotA;
        // The button draws the active slot from this flag, so it is set before the repaint.
        abCompareButton.slotAActive = slotA;
        abCompareButton.repaint();
    }
}

void TheKorvaneAudioProcessorEditor::pollBypass()
{
    // NaN compares false here too, so it counts as not bypassed.
    const bool bypassed = bypassRaw->load() >= 0.5f;

    if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        nativeContent.repaint();
    }
}

void TheKorvaneAudioProcessorEditor::pollHeaderFocusRings()
{
    // Each call reworks that button's ring from its own focus state.
    OstrandGUI::updateFocusRing (undoButton);
    OstrandGUI::updateFocusRing (redoButton);
    OstrandGUI::updateFocusRing (abCompareButton);
}

void TheKorvaneAudioProcessorEditor::pollPresetStrip()
{
    // Runs on every tick; any change detection is left to the strip.
    presetStrip.updateFromProcessor();
}

//==============================================================================
TheKorvaneAudioProcessorEditor::NativeContent::NativeContent (TheKorvaneAudioProcessorEditor& owner) : editor (owner) {}

TheKorvaneAudioProcessorEditor::NativeContent::~NativeContent() = default;

void TheKorvaneAudioProcessorEditor::NativeContent::paint (juce::Graphics& g)
{
    // The editor owns every value the face draws, so painting is forwarded to it.
    editor.paintNative (g);
}

void TheKorvaneAudioProcessorEditor::NativeContent::paintOverChildren (juce::Graphics& g)
{
    editor.paintNativeOverlay (g);
}

void TheKorvaneAudioProcessorEditor::NativeContent::resized()
{
    // Runs when the editor's resized gives the content its design size, laying the children out in
    // design coordinates.
    editor.layoutNative();
}
