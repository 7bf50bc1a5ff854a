/*
 * A text control for one crossover frequency that reads the raw value through the value tree state
 * and writes straight to the parameter. A drag is one gesture from mouse down to mouse up,
 * measured against the value at mouse down; key steps, double-click resets and typed values each
 * make a complete begin-set-end gesture. A timer refreshes the shown text and the focus ring.
 * While the entry field is open it covers the control, and paint draws nothing beneath it.
 */
#include "editor/KorvaneCrossoverField.h"

#include "editor/KorvaneEditorText.h"
#include "editor/KorvaneEditorTiming.h"
#include "editor/KorvaneValueEntry.h"
#include "engine/ExactCompare.h"
#include "style/Fonts.h"
#include "style/TarnwellPalette.h"

#include <cmath>

namespace KorvaneGUI
{
namespace
{
// A full 0..1 sweep takes 220 pixels of drag, or 1100 with Shift; a key press steps 1% of the
// normalised range, or 0.1% with Shift.
constexpr float kDragPixels = 220.0f, kFineDragPixels = 1100.0f;
constexpr float kKeyStep = 0.01f, kFineKeyStep = 0.001f;

/** A plain value brought onto the range's grid (its own snapping when it has one) and into range.
    Clamped first: a typed value can be anything, and the snapping only has to handle the range. */
float legalValue (const juce::NormalisableRange<float>& range, double plainValue)
{
    const auto inRange = (float) juce::jlimit ((double) range.start, (double) range.end, plainValue);
    return juce::jlimit (range.start, range.end, range.snapToLegalValue (inRange));
}
} // namespace

CrossoverField::CrossoverField (juce::AudioProcessorValueTreeState& apvtsIn, Config configIn)
    : apvts (apvtsIn),
      config (std::move (configIn))
{
    setTooltip (config.tooltip);
    setTitle (config.title);
    setDescription (config.tooltip + " Arrow keys step the value; Return opens exact entry.");
    setWantsKeyboardFocus (true);
    // The field hears its own keys through this KeyListener overload, and the destructor removes
    // it again.
    addKeyListener (this);
    // Filled here, so the first paint shows the value before the timer has run.
    displayText = getDisplayText();
    startTimer (KorvaneGUI::timerPeriodMs);
}

CrossoverField::~CrossoverField()
{
    removeKeyListener (this);
    stopTimer();

    // A drag that the window closed on must still end its gesture, or the host keeps waiting for
    // the end and every later gesture nests inside it.
    if (dragging)
        if (auto* parameter = findParameter())
            parameter->endChangeGesture();
}

juce::RangedAudioParameter* CrossoverField::findParameter() const
{
    // Looked up on each use; an unknown id gives null, and each caller checks for it.
    return apvts.getParameter (config.paramId);
}

float CrossoverField::normalisedValue (const juce::RangedAudioParameter& parameter) const
{
    // A host's NaN is checked as the plain value: normalising it is a fault JUCE's range flags.
    if (std::isnan (apvts.getRawParameterValue (config.paramId)->load()))
        return 0.0f;
    return KorvaneDSP::finiteOr (parameter.getValue(), 0.0f);
}

void CrossoverField::setAsGesture (juce::RangedAudioParameter& parameter, double plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    // The normalised value is clamped as well, so conversion rounding can't hand the host a value
    // outside 0..1.
    const auto normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (legalValue (range, plainValue)));

    // Begin, set and end together make the change a single gesture for the host.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

//==============================================================================
juce::String CrossoverField::getDisplayText() const
{
    auto* parameter = findParameter();
    if (parameter == nullptr)
        return {};

    const auto start = parameter->getNormalisableRange().start;
    // Formats the raw plain value with formatHz instead of using the parameter's own text.
    return formatHz (KorvaneDSP::finiteOr (apvts.getRawParameterValue (config.paramId)->load(), start));
}

std::optional<double> CrossoverField::parseFrequency (const juce::String& text)
{
    // E.g. " 3.5 kHz" becomes "3.5khz", kilo is set, and stripping h, z and k leaves "3.5", read
    // as 3500; a "k" between digits is stripped too, so "1k5" reads as 15000.
    auto t = text.trim().toLowerCase().removeCharacters (" ");
    if (t.isEmpty())
        return {};

    const bool kilo = t.containsChar ('k');
    t = t.removeCharacters ("hzk");
    // Any other character rejects the text, so "abc" or "1e3" gives nothing.
    if (! t.containsOnly ("0123456789.+-"))
        return {};

    const auto value = readTypedNumber (t, kilo ? 1000.0 : 1.0, false);
    // Zero, negatives and text with no digits are refused; reading stops at the first unusable
    // character, so "1.2.3" reads as 1.2.
    if (! value || *value <= 0.0)
        return {};

    return value;
}

//==============================================================================
void CrossoverField::mouseDown (const juce::MouseEvent& e)
{
    // Passed to updateFocusRing on each tick as the focus's cause.
    focusByMouse = true;

    // Ctrl-click or right-click opens exact entry instead of starting a drag.
    if (e.mods.isCtrlDown() || e.mods.isRightButtonDown())
    {
        openValueEditor();
        return;
    }

    if (auto* parameter = findParameter())
    {
        dragging = true;
        // The drag is measured from this start value, so the result depends only on the total
        // offset, not on each event's step.
        dragStartValue = normalisedValue (*parameter);
        parameter->beginChangeGesture();
    }
}

void CrossoverField::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    auto* parameter = findParameter();
    if (parameter == nullptr)
        return;

    const auto offset = e.position - e.mouseDownPosition;
    // Offsets are rounded to whole pixels, and up counts as positive because screen y grows
    // downward; e.g. 55 pixels right and 55 up add (55 + 55) / 220 = 0.5 to the start.
    const auto dx = std::nearbyint (offset.x), dy = std::nearbyint (offset.y);
    const auto pixels = e.mods.isShiftDown() ? kFineDragPixels : kDragPixels;
    const auto value = dragStartValue + (double) ((dx - dy) / pixels);
    // No gesture begins here: the one begun in mouseDown stays open until mouseUp.
    parameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, value));
}

void CrossoverField::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // Cleared first, so the destructor won't end the gesture a second time.
    dragging = false;
    if (auto* parameter = findParameter())
        parameter->endChangeGesture();
}

void CrossoverField::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* parameter = findParameter())
    {
        parameter->beginChangeGesture();
        // Resets to the default, clamped, as a gesture of its own.
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue()));
        parameter->endChangeGesture();
    }
}

bool CrossoverField::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto action = classifyValueKey (key);
    if (action == ValueKey::openEntry)
    {
        openValueEditor();
        return true;
    }

    const auto direction = action == ValueKey::stepUp ? 1 : (action == ValueKey::stepDown ? -1 : 0);
    auto* parameter = findParameter();
    // Keys that neither open entry nor step return false, so the key can go on to other listeners.
    if (direction == 0 || parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    const auto normalised = normalisedValue (*parameter);
    const auto step = key.getModifiers().isShiftDown() ? kFineKeyStep : kKeyStep;
    const auto current = range.convertFrom0to1 (normalised);
    // The step is taken in normalised space, so each press moves the same share of the travel
    // whatever the range's skew.
    auto target = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised + (float) direction * step));

    // Where the curve is flat a proportional step rounds back to where it started: move a whole interval.
    if (range.interval > 0.0f && std::abs (target - current) < 0.5f * range.interval)
        target = juce::jlimit (range.start, range.end, current + (float) direction * range.interval);

    // setAsGesture snaps the target to the range's grid and limits.
    setAsGesture (*parameter, target);
    return true;
}

void CrossoverField::timerCallback()
{
    const auto text = getDisplayText();
    if (text != displayText)
    {
        displayText = text;
        repaint();
    }

    if (updateFocusRing (*this, focusByMouse, showFocusRing))
        repaint();
}

//==============================================================================
void CrossoverField::paint (juce::Graphics& g)
{
    // The open entry field covers the control, so nothing is drawn beneath it.
    if (valueEditor != nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    // The text and underline highlight while dragging or hovered.
    const bool active = dragging || isMouseOver (true);

    g.setFont (Fonts::get().medium (9.0f).withExtraKerningFactor (0.1f));
    g.setColour (active ? TarnwellPalette::textPrimary : TarnwellPalette::faceplateLabel);
    g.drawText (displayText, getLocalBounds(), juce::Justification::centred, true);

    // A 1-pixel underline inset 10 pixels from each side, with zero height for a zero-height
    // component.
    const auto lineHeight = juce::jmin (h, 1);
    g.setColour (active ? TarnwellPalette::accent.withAlpha ((juce::uint8) 0xa6) : TarnwellPalette::borderIdle.brighter (0.15f));
    g.fillRect (10, h - lineHeight, juce::jmax (0, w - 20), lineHeight);

    if (showFocusRing)
    {
        g.setColour (TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, (float) w - 1.2f), juce::jmax (0.0f, (float) h - 1.2f), 3.0f, 1.2f);
    }
}

void CrossoverField::resized()
{
    if (valueEditor != nullptr)
        valueEditor->setBounds (getLocalBounds());
}

//==============================================================================
void CrossoverField::openValueEditor()
{
    if (valueEditor != nullptr)
        return;

    juce::String text;
    if (auto* parameter = findParameter())
    {
        const auto& range = parameter->getNormalisableRange();
        const auto hz = KorvaneDSP::finiteOr (apvts.getRawParameterValue (config.paramId)->load(), range.start);
        // The entry starts from the value truncated to whole hertz, e.g. 3030.6 shows as 3030.
        text = juce::String ((int) juce::jlimit (range.start, range.end, hz));
    }

    valueEditor = makeValueEntryField (Fonts::monospace (10.0f), config.title + " value", text);
    wireValueEntry (*valueEditor, *this);

    addAndMakeVisible (*valueEditor);
    valueEditor->setBounds (getLocalBounds());
    focusValueEntry (*valueEditor);
    repaint();
}

void CrossoverField::closeValueEditor (bool applyText, bool focusField)
{
    if (valueEditor == nullptr)
        return;

    const auto text = valueEditor->getText();
    valueEditor.reset(); // empty before the field goes, so nothing in its teardown finds it open

    // Focus goes back only when the field is on screen.
    if (focusField && isShowing())
        grabKeyboardFocus();

    // Empty text, or text that parseFrequency refuses, leaves the parameter as it was.
    if (applyText && text.isNotEmpty())
        if (auto* parameter = findParameter())
            if (const auto hz = parseFrequency (text))
                setAsGesture (*parameter, *hz);

    repaint();
}
} // namespace KorvaneGUI
