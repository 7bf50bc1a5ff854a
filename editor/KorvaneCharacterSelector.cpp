/*
 * Builds a band's Character chooser from four lens buttons, a hidden rotary slider attached to the
 * Mode parameter, and a timer. A lens click writes through the slider and its attachment; the
 * timer then reads the parameter's raw value, sets each lens's toggle state and eases each glow
 * toward lit or dark. So the parameter, not the click, decides which lens lights, and host
 * automation lands the same way. The selector paints the caption and each lens's name tinted by
 * its glow, while each lens paints its own bezel, core, halo and focus ring.
 */
#include "editor/KorvaneCharacterSelector.h"

#include "editor/KorvaneEditorTiming.h"
#include "engine/ExactCompare.h"
#include "engine/TitleCase.h"

#include "style/Fonts.h"
#include "style/OstrandGUIPalette.h"
#include "style/OstrandKitButtons.h"
#include "style/TarnwellPalette.h"

#include <cmath>

namespace KorvaneGUI
{
namespace
{
const juce::Colour kCharSoft { TarnwellPalette::accent };
const juce::Colour kCharWarm { 0xfff5e8d0 };
const juce::Colour kCharPunchy { OstrandGUIPalette::brandPink };
const juce::Colour kCharVintage { OstrandGUIPalette::brandCyan };

// Indexed by mode; nameForMode and tooltipForMode clamp the index, so both arrays need numModes
// entries.
constexpr const char* kNames[] { "SOFT", "WARM", "PUNCHY", "VINTAGE" };

constexpr const char* kTooltips[] {
    "Soft: clean below its knee, then rounds peaks off smoothly. The most transparent character; needs Drive before it engages on quiet material.",
    "Warm: a smooth, gently asymmetric tube-style curve with extra low-end density. Second-harmonic warmth that grows with Drive and fades as the signal does.",
    "Punchy: reacts to transients, driving attacks harder than sustained material and adding presence to them.",
    "Vintage: a tape-style curve with even harmonics, high-frequency softening as Drive rises, and low-end bloom.",
};

// Each tick moves a glow a quarter of the way to its target and snaps it there once within
// kGlowSnap; e.g. from 0 toward 1 the gap shrinks by 0.75 per tick, and after 25 ticks it is under
// 0.001 and snaps.
constexpr float kGlowEase = 0.25f;
constexpr float kGlowSnap = 0.001f;
constexpr float kGlowRepaintStep = 0.002f;

// A row of four 44-pixel slots with three 14-pixel gaps is 4*44 + 3*14 = 218 pixels wide; each
// lens is padded by 6 pixels on every side, and the caption takes the top 21 pixels.
constexpr int kLensSlot = 44;
constexpr int kLensGap = 14;
constexpr int kLensPad = 6;
constexpr int kRowWidth = 4 * kLensSlot + 3 * kLensGap;
constexpr int kCaptionBand = 21;

// Clamps alpha into 0..1 first, because callers pass glow-scaled sums.
juce::Colour withAlpha (juce::Colour c, float alpha)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace

//==============================================================================
juce::String CharacterSelector::nameForMode (int index)
{
    // An out-of-range index clamps to the nearest end, e.g. -1 gives SOFT and 7 gives VINTAGE.
    return kNames[juce::jlimit (0, numModes - 1, index)];
}

juce::String CharacterSelector::tooltipForMode (int index)
{
    return kTooltips[juce::jlimit (0, numModes - 1, index)];
}

juce::Colour CharacterSelector::accentForMode (int index)
{
    // Unlike the name and tooltip, the index is not clamped here: anything but 1, 2 or 3,
    // including 4, takes the Soft accent.
    switch (index)
    {
        case 1:  return kCharWarm;
        case 2:  return kCharPunchy;
        case 3:  return kCharVintage;
        default: return kCharSoft;
    }
}

int CharacterSelector::modeFromRawValue (float raw)
{
    // A host can send anything; converting NaN or infinity to int is undefined.
    if (std::isnan (raw))
        return 0;

    // Clamped to 0..3, then rounded; e.g. 1.6 gives 2, -5 gives 0, and infinity clamps to 3.
    return (int) std::round (juce::jlimit (0.0f, (float) (numModes - 1), raw));
}

//==============================================================================
CharacterSelector::CharacterSelector (juce::AudioProcessorValueTreeState& state, const juce::String& modeParamId,
                                      const juce::String& bandName)
    : apvts (state),
      paramId (modeParamId),
      modeRaw (state.getRawParameterValue (modeParamId))
{
    jassert (modeRaw != nullptr);
    // Without the parameter, the selector starts at Soft, and the timer then keeps currentMode as
    // it is.
    currentMode = modeRaw != nullptr ? modeFromRawValue (modeRaw->load()) : 0;
    // Glows start at their resting values, so nothing fades in when the editor opens.
    for (int i = 0; i < numModes; ++i)
        glowLevels[(size_t) i] = i == currentMode ? 1.0f : 0.0f;

    // The slider is never shown: it is a hidden child with zero bounds, and it exists so the
    // attachment can carry lens clicks to the parameter.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addChildComponent (slider);
    slider.onValueChange = [this] { repaint(); };

    // The attachment takes the slider's range and value from the parameter, so the slider needs no
    // range of its own.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, paramId, slider);

    for (int i = 0; i < numModes; ++i)
    {
        // The OwnedArray owns each lens, and the upper-case button text is what paint draws under
        // it.
        auto* lens = buttons.add (new ModeButton (nameForMode (i), accentForMode (i)));
        lens->setTooltip (tooltipForMode (i));
        lens->setTitle (bandName + " " + KorvaneText::titleCase (nameForMode (i)));
        lens->setDescription (tooltipForMode (i));
        lens->setToggleable (true);
        // Toggle state and glow start in step with currentMode; after this, only the timer moves
        // them.
        lens->setToggleState (i == currentMode, juce::dontSendNotification);
        lens->setGlow (glowLevels[(size_t) i]);
        // No gesture: the click joins the undo manager's current transaction.
        lens->onClick = [this, i] { slider.setValue (i, juce::sendNotificationSync); };
        addAndMakeVisible (lens);
    }

    startTimer (KorvaneGUI::timerPeriodMs);
}

CharacterSelector::~CharacterSelector()
{
    // Stopped first, so no tick touches lenses that are being removed.
    stopTimer();

    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);

    attachment.reset();
}

void CharacterSelector::timerCallback()
{
    // Polled on every tick instead of listened to, so clicks, undo and automation all arrive by
    // the same path.
    const auto mode = modeRaw != nullptr ? modeFromRawValue (modeRaw->load()) : currentMode;

    if (mode != currentMode)
    {
        currentMode = mode;
        for (int i = 0; i < buttons.size(); ++i)
            buttons.getUnchecked (i)->setToggleState (i == currentMode, juce::dontSendNotification);
        repaint();
    }

    bool changed = false;

    for (int i = 0; i < numModes; ++i)
    {
        auto& g = glowLevels[(size_t) i];
        const auto target = i == currentMode ? 1.0f : 0.0f;

        // Only glows away from their target change, so an idle selector stops repainting.
        if (std::abs (target - g) >= kGlowSnap)
        {
            g += kGlowEase * (target - g);
            if (std::abs (target - g) < kGlowSnap)
                g = target;
            changed = true;
        }

        if (i < buttons.size())
            buttons.getUnchecked (i)->setGlow (g);
    }

    // The selector's own repaint covers the name tint, which it draws itself.
    if (changed)
        repaint();
}

void CharacterSelector::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    slider.setBounds (0, 0, 0, 0);

    // The row is centred and narrows to the width, with slots and gaps taken from what remains.
    // E.g. at width 100 the slots come out as 44, 42, 0 and 0 (gaps 14, 0, 0), so the last two
    // lenses get 12-pixel bounds from the padding alone.
    const auto rowWidth = juce::jmin (w, kRowWidth);
    const auto caption = juce::jmin (h, kCaptionBand);
    // E.g. for h = 100, y = 21 + (100 - 21 - 64) / 2 = 28 under integer division.
    const auto y = caption + (h - caption - 64) / 2;
    auto x = (w - rowWidth) / 2;
    auto remaining = rowWidth;

    for (int i = 0; i < buttons.size(); ++i)
    {
        const auto slot = juce::jmin (remaining, kLensSlot);
        // The padding reaches outside the slot so the halo and focus ring, drawn beyond the bezel,
        // stay inside the lens bounds.
        buttons.getUnchecked (i)->setBounds (x - kLensPad, y - kLensPad, slot + 2 * kLensPad, kLensSlot + 2 * kLensPad);
        x += slot;
        remaining -= slot;

        if (i < buttons.size() - 1)
        {
            const auto gap = juce::jmin (remaining, kLensGap);
            x += gap;
            remaining -= gap;
        }
    }
}

void CharacterSelector::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setFont (Fonts::get().medium (10.5f).withExtraKerningFactor (0.16f));
    g.setColour (TarnwellPalette::faceplateLabel);
    // The box is clamped to a non-negative size, so a tiny component draws nothing instead of
    // using a negative rectangle.
    g.drawText ("CHARACTER", juce::Rectangle<int> (2, 4, juce::jmax (0, w - 4), juce::jmin (17, juce::jmax (0, h - 4))),
                juce::Justification::centred, true);

    g.setFont (Fonts::get().medium (8.5f).withExtraKerningFactor (0.14f));

    for (int i = 0; i < buttons.size(); ++i)
    {
        const auto& lens = *buttons.getUnchecked (i);
        const auto level = glowLevels[(size_t) i];
        const auto b = lens.getBounds();

        // The name moves from the label colour to the lens accent as the glow rises, with alpha
        // from 0.55 when dark to 1.0 when lit.
        g.setColour (TarnwellPalette::faceplateLabel.interpolatedWith (lens.accentColour, level).withAlpha (0.55f + 0.45f * level));
        // A 14-pixel band under the lens, one pixel wider than the lens on each side.
        g.drawText (lens.getButtonText(), juce::Rectangle<int> (b.getX() - 1, b.getBottom(), juce::jmax (0, b.getWidth() - 12) + 14, 14),
                    juce::Justification::centred, true);
    }
}

//==============================================================================
CharacterSelector::ModeButton::ModeButton (const juce::String& name, juce::Colour accent)
    : juce::Button (name),
      accentColour (accent)
{
    setButtonText (name);
    // A click does not flip the toggle itself; the toggle state follows only the parameter, by way
    // of the timer.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    // JUCE's outline is off because paintButton draws its own ring in the accent colour.
    setHasFocusOutline (false);
    // Gradients clipped by a partial repaint can round differently at the clip's edge; drawn from
    // a cached image, the lens looks the same whichever part of the face is repainted.
    setBufferedToImage (true);
}

CharacterSelector::ModeButton::~ModeButton() = default;

void CharacterSelector::ModeButton::setGlow (float value)
{
    value = juce::jlimit (0.0f, 1.0f, value);

    // The ends are always taken, so a lens settles fully lit or fully dark.
    using KorvaneDSP::exactlyEqual;
    // The stored glow keeps the last value that was taken, so slow drifts still land once they add
    // up to kGlowRepaintStep; e.g. from 0.5, the value 0.5005 is dropped but 0.503 is taken.
    const auto atEnd = (exactlyEqual (value, 0.0f) || exactlyEqual (value, 1.0f)) && ! exactlyEqual (value, glow);

    if (atEnd || std::abs (value - glow) >= kGlowRepaintStep)
    {
        glow = value;
        repaint();
    }
}

void CharacterSelector::ModeButton::focusGained (FocusChangeType cause)
{
    // Focus the window gives back keeps the ring it had.
    showFocusRing = cause != focusChangedByMouseClick && ! (cause == focusChangedDirectly && awayWithoutRing);
    // Cleared on every gain, so the flag lasts for only one loss and return.
    awayWithoutRing = false;
    juce::Button::focusGained (cause);
    repaint();
}

void CharacterSelector::ModeButton::focusLost (FocusChangeType cause)
{
    // A ringless focus is remembered only across a window-level loss, so the ring doesn't appear
    // when the window hands focus back.
    awayWithoutRing = OstrandGUI::isWindowFocusLoss (cause) && ! showFocusRing;
    showFocusRing = false;
    juce::Button::focusLost (cause);
    repaint();
}

// Reports the lens as a checkable toggle; both press and toggle click it, which sets the mode
// rather than flipping a local state.
std::unique_ptr<juce::AccessibilityHandler> CharacterSelector::ModeButton::createAccessibilityHandler()
{
    class LensToggleHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit LensToggleHandler (ModeButton& lensToUse)
            : juce::AccessibilityHandler (lensToUse, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&lensToUse] { lensToUse.triggerClick(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&lensToUse] { lensToUse.triggerClick(); })),
              lens (lensToUse)
        {
        }

        ~LensToggleHandler() override = default;

        // Reports the title the selector set (band name plus mode), not the upper-case button
        // text.
        juce::String getTitle() const override { return lens.getTitle(); }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return lens.getToggleState() ? state.withChecked() : state;
        }

    private:
        ModeButton& lens;
    };

    return std::make_unique<LensToggleHandler> (*this);
}

void CharacterSelector::ModeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // E.g. for 56 x 56 bounds, m = 56, the bezel diameter d = 40, x0 = y0 = (56 - 44) / 2 + 2 = 8,
    // and the centre is (28, 28) with r = 20, so the bezel sits centred.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = juce::jmin (w, h);
    const auto d = juce::jmax (0.0f, m - 16.0f);
    const auto x0 = (w - (m - 12.0f)) / 2.0f + 2.0f;
    const auto y0 = (h - (m - 12.0f)) / 2.0f + 2.0f;
    const juce::Point<float> c { x0 + d / 2.0f, y0 + d / 2.0f };
    const auto r = d / 2.0f;
    const auto hover = highlighted ? 1.0f : 0.0f;
    const auto pressed = down ? 1.0f : 0.0f;
    // Below 0.01 glow, the halo and accent edge are skipped, so a nearly dark lens looks fully
    // dark.
    const auto lit = glow > 0.01f;

    // Halo.
    if (lit)
    {
        // 1.34 times the bezel radius, but never past half the shorter side; e.g. r = 20 and m =
        // 56 give min(28, 26.8) = 26.8.
        const auto haloRadius = juce::jmin (m / 2.0f, 1.34f * r);
        juce::ColourGradient halo (withAlpha (accentColour, 0.13f * glow), c, juce::Colours::transparentBlack,
                                   c.translated (haloRadius, 0.0f), true);
        // The stop at the bezel edge is skipped at zero radius, where r / haloRadius would divide
        // by zero, and it is kept strictly between the gradient's end stops.
        if (haloRadius > 0.0f)
            halo.addColour (juce::jlimit (0.01, 0.99, (double) (r / haloRadius)), withAlpha (accentColour, 0.115f * glow));
        g.setGradientFill (halo);
        fillCircle (g, c, haloRadius);
    }

    // Bezel and its edge.
    {
        // A top-to-bottom gradient across the bezel, brightened slightly while hovered.
        juce::ColourGradient bezel (juce::Colour (0xff3a3e45).brighter (0.1f * hover), c.x, y0,
                                    juce::Colour (0xff191b1f), c.x, y0 + d, false);
        bezel.addColour (0.55, juce::Colour (0xff26292f));
        g.setGradientFill (bezel);
        g.fillEllipse (x0, y0, d, d);

        g.setColour (juce::Colour (0xd90a0b0d));
        // Drawn half a pixel in, so the 1-pixel line lies on the fill's edge.
        g.drawEllipse (x0 + 0.5f, y0 + 0.5f, juce::jmax (0.0f, d - 1.0f), juce::jmax (0.0f, d - 1.0f), 1.0f);
    }

    // Inner well with its rim highlight.
    const auto r2 = 0.74f * r;
    // The well's radius is 0.74 of the bezel radius.
    g.setColour (juce::Colour (0xff0c0d10));
    fillCircle (g, c, r2);

    {
        juce::Path rim;
        rim.addCentredArc (c.x, c.y, r2 + 0.8f, r2 + 0.8f, 0.0f, 3.3929203f, 5.4035397f, true);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x21));
        g.strokePath (rim, juce::PathStrokeType (1.0f));
    }

    // Core.
    const auto r3 = r2 * (0.9f - 0.05f * pressed);
    {
        // The core radius is 0.9 of the well, or 0.85 while pressed, and its radial gradient
        // shifts toward the accent as the glow rises.
        const juce::Colour coreDark (0xff1b1d22);
        juce::ColourGradient core (coreDark.interpolatedWith (accentColour.brighter (0.3f), 0.92f * glow), c.x, c.y - 0.1f * r3,
                                   juce::Colour (0xff101216).interpolatedWith (accentColour, 0.35f * glow), c.x, c.y + r3, true);
        core.addColour (0.62, coreDark.interpolatedWith (accentColour, 0.7f * glow));
        g.setGradientFill (core);
        fillCircle (g, c, r3);

        if (down)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
            fillCircle (g, c, r3);
        }

        // A lit lens gets an accent edge whose alpha grows with the glow; a dark one gets a faint
        // white edge that brightens on hover.
        g.setColour (lit ? withAlpha (accentColour, 0.28f + 0.3f * glow) : withAlpha (juce::Colours::white, 0.1f + 0.06f * hover));
        g.drawEllipse (c.x - r3, c.y - r3, 2.0f * r3, 2.0f * r3, 1.0f);
    }

    // Specular.
    {
        const auto s = 0.3f * r3;
        // A highlight of 0.3 core radius, set up and left of the centre.
        const juce::Point<float> sc { c.x - 0.34f * r3, c.y - 0.4f * r3 };
        juce::ColourGradient specular (withAlpha (juce::Colours::white, 0.26f + 0.08f * glow), sc,
                                       juce::Colours::white.withAlpha (0.0f), sc.translated (s, s), true);
        g.setGradientFill (specular);
        fillCircle (g, sc, s);
    }

    // With focus, the ring shows unless a click gave the focus; without focus, it shows while
    // holdsFocusForRing allows, unless the lens went ringless to a window-level loss.
    if (hasKeyboardFocus (false) ? showFocusRing : (! awayWithoutRing && OstrandGUI::holdsFocusForRing (*this)))
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x8c));
        g.drawEllipse (x0 - 1.5f, y0 - 1.5f, juce::jmax (0.0f, d + 3.0f), juce::jmax (0.0f, d + 3.0f), 1.2f);
    }
}
} // namespace KorvaneGUI
