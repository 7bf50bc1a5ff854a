#include "editor/KorvaneParameterCard.h"

#include "editor/KorvaneEditorText.h"
#include "editor/KorvaneEditorTiming.h"
#include "editor/KorvaneValueEntry.h"
#include "engine/TitleCase.h"
#include "style/Fonts.h"
#include "style/TarnwellPalette.h"

#include <cmath>

namespace KorvaneGUI
{
namespace
{
constexpr int kReadoutHoldTicks = 22;
constexpr float kReadoutFadeStep = 0.1f;
constexpr double kKeyStep = 0.01, kFineKeyStep = 0.001;
constexpr int kFineDragFactor = 5;

juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (255.0f * alpha);
}
} // namespace

ParameterCard::ParameterCard (juce::AudioProcessorValueTreeState& apvts, Config configIn)
    : config (std::move (configIn))
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (0.75f * juce::MathConstants<float>::pi, 2.25f * juce::MathConstants<float>::pi, true);

    if (config.tooltip.isNotEmpty())
        slider.setTooltip (config.tooltip);

    slider.onDragStart = [this]
    {
        dragging = true;
        showReadout();
    };
    slider.onDragEnd = [this]
    {
        dragging = false;
        showReadout();
    };
    slider.onValueChange = [this]
    {
        // A host can send NaN: the knob then stands at its range start, as the read-out does, and
        // its drawing never turns NaN into an angle or a lit tick.
        if (! std::isfinite (slider.getValue()))
            slider.setValue (slider.getMinimum(), juce::dontSendNotification);
        showReadout();
    };

    addAndMakeVisible (slider);
    slider.addMouseListener (this, false);

    slider.setTitle (KorvaneText::titleCase (config.caption));
    slider.setDescription (config.tooltip + " Arrow keys step the value.");
    slider.setWantsKeyboardFocus (true);
    slider.addKeyListener (this);

    baseDragPixels = slider.getMouseDragSensitivity();

    parameter = apvts.getParameter (config.paramId);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, config.paramId, slider);

    // The attachment's first sync of the knob is no change by anyone: the read-out starts hidden.
    readoutAlpha = 0.0f;
    readoutHoldTicks = 0;

    // The attachment writes the parameter's text with the process-wide C++ locale; under a host that
    // set a comma decimal the field would show "12,50" and read back 12. Same digits, with a point.
    slider.textFromValueFunction = [this] (double v) { return formatDecimal (v, slider.getNumDecimalPlacesToDisplay()); };

    if (parameter != nullptr)
    {
        unitLabel = parameter->getLabel();
        const auto& range = parameter->getNormalisableRange();
        bipolar = range.start < 0.0f && range.end > 0.0f;
    }

    startTimer (KorvaneGUI::timerPeriodMs);
}

ParameterCard::~ParameterCard()
{
    // Nothing may reach this half-destroyed card from the knob's last notifications.
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;
    slider.onValueChange = nullptr;
    slider.removeKeyListener (this);
    slider.removeMouseListener (this);
    stopTimer();

    // The attachment goes before the knob, so a drag the window closed on would never end its
    // gesture: the host would wait for the end and every later gesture would nest inside it.
    if (dragging && parameter != nullptr)
        parameter->endChangeGesture();
}

void ParameterCard::mouseDown (const juce::MouseEvent& e)
{
    if (opensValueEntry (e.mods))
        openValueEditor();

    if (e.eventComponent == &slider)
    {
        focusByMouse = true;
        // Shift decides the sensitivity for the whole drag, by its state at the press.
        slider.setMouseDragSensitivity (e.mods.isShiftDown() ? kFineDragFactor * baseDragPixels : baseDragPixels);
    }
}

// JUCE's knob starts its drag before the card, its mouse listener, sees the press.
void ParameterCard::Knob::mouseDown (const juce::MouseEvent& e)
{
    pressOpensEntry = opensValueEntry (e.mods);
    if (! pressOpensEntry)
        juce::Slider::mouseDown (e);
}

void ParameterCard::Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressOpensEntry)
        juce::Slider::mouseDrag (e);
}

void ParameterCard::Knob::mouseUp (const juce::MouseEvent& e)
{
    if (! pressOpensEntry)
        juce::Slider::mouseUp (e);
}

void ParameterCard::Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! pressOpensEntry)
        juce::Slider::mouseDoubleClick (e);
}

bool ParameterCard::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto action = classifyValueKey (key);
    if (action == ValueKey::openEntry)
    {
        openValueEditor();
        return true;
    }

    const auto direction = action == ValueKey::stepUp ? 1 : (action == ValueKey::stepDown ? -1 : 0);
    if (direction == 0)
        return false;

    stepByKey (direction, key.getModifiers().isShiftDown());
    return true;
}

void ParameterCard::stepByKey (int direction, bool fine)
{
    const auto position = slider.valueToProportionOfLength (knobValue());
    const auto target = juce::jlimit (0.0, 1.0, position + direction * (fine ? kFineKeyStep : kKeyStep));

    {
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (slider.proportionOfLengthToValue (target), juce::sendNotificationSync);
    }

    showReadout();
}

double ParameterCard::knobValue() const
{
    const auto value = slider.getValue();
    return std::isfinite (value) ? value : slider.getMinimum();
}

void ParameterCard::showReadout()
{
    readoutAlpha = 1.0f;
    readoutHoldTicks = kReadoutHoldTicks;
    repaint();
}

void ParameterCard::timerCallback()
{
    if (dragging || isMouseOver (true) || valueEditor != nullptr)
    {
        readoutHoldTicks = kReadoutHoldTicks;
        if (readoutAlpha < 1.0f)
        {
            readoutAlpha = 1.0f;
            repaint();
        }
    }
    else if (readoutHoldTicks > 0)
    {
        --readoutHoldTicks;
    }
    else if (readoutAlpha > 0.0f)
    {
        readoutAlpha = juce::jmax (0.0f, readoutAlpha - kReadoutFadeStep);
        repaint();
    }

    if (updateFocusRing (slider, focusByMouse, showFocusRing))
        repaint();
}

juce::String ParameterCard::getReadoutText()
{
    const auto value = knobValue();
    auto text = slider.getTextFromValue (value);

    if (bipolar && value > 0.0)
        text = "+" + text;

    if (unitLabel.isNotEmpty())
        text << (unitLabel.startsWithChar (':') ? "" : " ") << unitLabel;

    return text;
}

juce::Font ParameterCard::readoutFont() const
{
    return Fonts::monospace (config.variant == 1 ? 11.0f : 12.5f);
}

void ParameterCard::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const bool compact = config.variant == 1;
    const auto captionHeight = juce::jmin (compact ? 14 : 17, h);

    g.setFont (Fonts::get().medium (compact ? 9.0f : 10.5f).withExtraKerningFactor (0.16f));
    g.setColour (TarnwellPalette::faceplateLabel);
    g.drawText (config.caption, 0, 0, w, captionHeight, juce::Justification::centred, true);

    if (readoutAlpha > 0.001f && valueEditor == nullptr)
    {
        const auto strip = juce::jmin (compact ? 16 : 18, h - captionHeight);
        g.setFont (readoutFont());
        g.setColour (TarnwellPalette::textPrimary.withAlpha (alphaByte (readoutAlpha)));
        g.drawText (getReadoutText(), 0, h - strip, w, strip, juce::Justification::centred, true);
    }
}

void ParameterCard::paintOverChildren (juce::Graphics& g)
{
    if (! showFocusRing)
        return;

    const auto knob = slider.getBounds().toFloat();
    const auto area = knob.withSizeKeepingCentre (juce::jmax (0.0f, knob.getWidth() - 12.0f), juce::jmax (0.0f, knob.getHeight() - 12.0f));
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto ring = area.withSizeKeepingCentre (side, side).expanded (9.5f);

    g.setColour (TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0x8c));
    g.drawEllipse (ring, 1.2f);
}

void ParameterCard::resized()
{
    const auto w = getWidth(), h = getHeight();
    const bool compact = config.variant == 1;

    if (compact)
    {
        const auto caption = juce::jmin (18, h);
        const auto knobSpace = juce::jmin (52, h - caption);
        const auto width = juce::jmin (w, 92);
        slider.setBounds ((w - width) / 2, caption + (knobSpace - 52) / 2, width, 52);
    }
    else
    {
        const auto a = juce::jmax (0, h - 8);
        const auto caption = juce::jmin (17, a);
        const auto readout = juce::jmin (18, a - caption);
        slider.setBounds (6, 4 + caption, juce::jmax (0, w - 12), a - caption - readout);
    }

    if (valueEditor != nullptr)
    {
        const auto fieldHeight = compact ? 16 : 18;
        const auto strip = juce::jmin (fieldHeight, h);
        const auto width = juce::jmin (w, 96);
        valueEditor->setBounds ((w - width) / 2, h - strip + (strip - fieldHeight) / 2, width, fieldHeight);
    }
}

void ParameterCard::openValueEditor()
{
    if (valueEditor != nullptr)
        return;

    valueEditor = makeValueEntryField (readoutFont(), slider.getTitle() + " value", slider.getTextFromValue (knobValue()));
    wireValueEntry (*valueEditor, *this);

    addAndMakeVisible (*valueEditor);
    resized();
    focusValueEntry (*valueEditor);
    repaint();
}

void ParameterCard::closeValueEditor (bool applyText, bool focusKnob)
{
    if (valueEditor == nullptr)
        return;

    const auto text = valueEditor->getText();
    valueEditor.reset(); // empty before the field goes, so nothing in its teardown finds it open

    if (focusKnob && slider.isShowing())
        slider.grabKeyboardFocus();

    if (applyText && text.isNotEmpty())
    {
        // Read here rather than by the parameter, which takes any text and makes what isn't a
        // number its minimum; the knob clamps and snaps what was read.
        if (const auto value = parseTypedValue (text, unitLabel))
        {
            const juce::Slider::ScopedDragNotification gesture (slider);
            slider.setValue (*value, juce::sendNotificationSync);
        }
    }

    showReadout();
}
} // namespace KorvaneGUI
