/*
 * Draws a stereo peak meter from values the editor pushes in. setLevels turns each linear peak
 * into dB, advances that channel's held peak through nextHold with the caller's time stamps, and
 * repaints. resized lays out the bars, scale and read-out rectangles that levelToY and every paint
 * helper read, so positions only make sense after a layout. Clip caps latch through latchClips and
 * stay until clearClips runs, from a click or from the accessibility press action. paint draws the
 * scale and frames itself unless a parent has marked them as painted behind, then draws the moving
 * bars, held peaks, caps and read-out.
 */
#include "editor/KorvaneLevelMeter.h"

#include "editor/KorvaneEditorText.h"
#include "style/Fonts.h"
#include "style/OstrandKitButtons.h"
#include "style/TarnwellPalette.h"

#include <cmath>

namespace KorvaneGUI
{
namespace
{
constexpr float kScaleMarks[] { 0.0f, -6.0f, -12.0f, -24.0f, -48.0f };
constexpr float kNearClipDb = -3.0f;
constexpr float kBarWidth = 10.0f, kBarSpacing = 14.0f;
} // namespace

Meter::Meter (const juce::String& name, Side sideIn) : side (sideIn)
{
    setTitle (name + " level");
    setDescription (name + " peak level, left and right. Click to clear a clip indication.");
}

Meter::~Meter() = default;

// NaN and any value at or below zero fail this test and read as the floor. For example 0.5 gives
// about -6.0 dB, 4.0 gives about 12.04, which is clamped to 12, and 0.0001 gives -80, which is
// raised to -48.
float Meter::toDb (float linear)
{
    if (! (linear > 0.0f))
        return floorDb;

    const auto db = juce::jmin (20.0f * std::log10 (linear), ceilingDb);
    return db < floorDb ? floorDb : db;
}

Meter::Hold Meter::nextHold (Hold held, float db, double now, double previousUpdate)
{
    // A level at or above the held peak restarts the hold at that level. Example: held at -10 dB
    // since t = 1.0 with the level at -20 dB: at t = 2.0 nothing changes; at t = 2.3 after an
    // update at 2.267 it falls 20 x 0.033 = 0.66 dB to -10.66.
    if (db >= held.db)
        return { db, now };

    // The fall covers only the time since the previous update, so each tick lowers the peak by its
    // own interval. jmax with 0 keeps a backward time stamp from raising it, and jmax with the
    // level keeps it from dropping below the level.
    if (now - held.since > holdSeconds)
        held.db = juce::jmax (db, held.db - (float) (fallDbPerSecond * juce::jmax (0.0, now - previousUpdate)));

    return held;
}

void Meter::setLevels (float leftLinear, float rightLinear, double nowSeconds)
{
    const float linear[2] { leftLinear, rightLinear };

    for (int ch = 0; ch < 2; ++ch)
    {
        levelDb[ch] = toDb (linear[ch]);
        // lastLevelTime still holds the previous call's stamp here. It starts at 0, so the first
        // call measures its fall from time 0.
        const auto held = nextHold ({ peakHoldDb[ch], peakHoldTime[ch] }, levelDb[ch], nowSeconds, lastLevelTime);
        peakHoldDb[ch] = held.db;
        peakHoldTime[ch] = held.since;
    }

    // This is updated only after both channels have used the old stamp.
    lastLevelTime = nowSeconds;
    repaint();
}

void Meter::latchClips (bool left, bool right)
{
    // This compares against the latch states before they are updated, so it must come first; a cap
    // that is already shown causes no repaint.
    if ((left && ! clipLatchedLeft) || (right && ! clipLatchedRight))
        repaint();

    clipLatchedLeft = clipLatchedLeft || left;
    clipLatchedRight = clipLatchedRight || right;
}

juce::String Meter::getReadoutText() const
{
    const auto v = juce::jmax (peakHoldDb[0], peakHoldDb[1]);
    // The read-out shows the higher held peak, not the momentary level.
    return v <= floorDb ? juce::String ("-inf") : formatTenthsDb (v);
}

void Meter::clearClips()
{
    if (! clipLatchedLeft && ! clipLatchedRight)
        return;

    clipLatchedLeft = clipLatchedRight = false;
    repaint();
}

void Meter::mouseDown (const juce::MouseEvent&)
{
    clearClips();
}

std::unique_ptr<juce::AccessibilityHandler> Meter::createAccessibilityHandler()
{
    return std::make_unique<OstrandGUI::PressableAccessibility> (*this, [this] { clearClips(); });
}

void Meter::resized()
{
    auto area = getLocalBounds();
    // Reserves 24 px for the top, then 16 px for the read-out and a 6 px gap at the bottom. jmin
    // keeps each cut within what is left, so a very short meter ends up with an empty bars area
    // rather than a negative height.
    area.removeFromTop (juce::jmin (area.getHeight(), 24));
    area.removeFromBottom (juce::jmin (area.getHeight(), 16));
    area.removeFromBottom (juce::jmin (area.getHeight(), 6));

    const auto y0 = area.getY(), barsHeight = area.getHeight();
    const auto w = getWidth(), h = getHeight();

    if (side == Side::input)
    {
        barsArea = { 6, y0, 24, barsHeight };
        scaleArea = { 34, y0, 28, barsHeight };
        readoutArea = { 0, h - 16, 36, 16 };
    }
    else
    {
        // Mirrors the input layout from the right edge: the bars start 30 px from it and the scale
        // 62 px from it.
        barsArea = { w - 30, y0, 24, barsHeight };
        scaleArea = { w - 62, y0, 28, barsHeight };
        readoutArea = { w - 36, h - 16, 36, 16 };
    }
}

float Meter::levelToY (float db) const
{
    // The 1.5 px insets keep the marks inside the frame's border. Example: a bars area 203 px high
    // gives a span of 200, and -12 dB lands 12/48 x 200 = 50 px below the top.
    const auto top = (float) barsArea.getY() + 1.5f;
    const auto span = (float) juce::jmax (barsArea.getHeight() - 3, 0);

    if (db < floorDb)
        return top + span;

    // Levels above 0 dB are pinned to the top.
    return top + span * (-juce::jmin (db, 0.0f) / -floorDb);
}

void Meter::paint (juce::Graphics& g)
{
    // The bars never overlap, so both frames under both bars' levels are the pixels of drawing each
    // frame just before its own bar: the layer may as well have been painted behind by the parent.
    if (! staticLayerPaintedBehind)
        paintStaticLayer (g);

    for (const auto channel : { 0, 1 })
        paintBarLevels (g, channel, barX (channel));

    g.setFont (Fonts::monospace (10.0f));
    g.setColour (clipLatchedLeft || clipLatchedRight ? TarnwellPalette::clipWarning : TarnwellPalette::textPrimary);
    g.drawText (getReadoutText(), readoutArea, juce::Justification::centred, true);
}

void Meter::paintStaticLayer (juce::Graphics& g) const
{
    paintScale (g);

    for (const auto channel : { 0, 1 })
        paintBarFrame (g, barX (channel));
}

float Meter::barX (int channel) const
{
    const auto x = (float) barsArea.getX();
    return (channel == 0) == (side == Side::input) ? x : x + kBarSpacing;
}

void Meter::paintScale (juce::Graphics& g) const
{
    g.setFont (Fonts::monospace (8.5f));

    for (const auto mark : kScaleMarks)
    {
        const auto y = levelToY (mark);

        g.setColour (TarnwellPalette::borderIdle.brighter (0.2f));
        const auto tickX = side == Side::input ? scaleArea.getX() : scaleArea.getRight() - 3;
        // Rounding puts each 1 px tick on a whole pixel row.
        g.fillRect (tickX, (int) std::lround (y), 3, 1);

        g.setColour (TarnwellPalette::textMuted);
        const auto labelX = side == Side::input ? scaleArea.getX() + 7 : scaleArea.getX();
        const auto justification = side == Side::input ? juce::Justification::centredLeft : juce::Justification::centredRight;
        g.drawText (juce::String ((int) mark), juce::Rectangle<float> ((float) labelX, y - 6.0f, 21.0f, 12.0f), justification, true);
    }
}

void Meter::paintBarFrame (juce::Graphics& g, float x) const
{
    const juce::Rectangle<float> frame (x, (float) barsArea.getY(), kBarWidth, (float) barsArea.getHeight());
    g.setColour (TarnwellPalette::backgroundPanel);
    g.fillRoundedRectangle (frame, 2.0f);
    g.setColour (TarnwellPalette::borderIdle);
    g.drawRoundedRectangle (frame, 2.0f, 1.0f);
}

void Meter::paintBarLevels (juce::Graphics& g, int channel, float x) const
{
    const auto top = (float) barsArea.getY();
    const auto bottom = levelToY (floorDb);
    const bool clipped = channel == 0 ? clipLatchedLeft : clipLatchedRight;

    if (levelDb[channel] > floorDb)
    {
        const auto yLevel = levelToY (levelDb[channel]);
        const auto yNearClip = levelToY (kNearClipDb);
        // The lower part runs from the bottom up to the level or to the -3 dB line, whichever is
        // lower on screen. Any part above -3 dB gets the near-clip colour. At -1 dB, for example,
        // the bar is the label colour up to -3 dB and near-clip from -3 to -1.
        const auto lowerTop = juce::jmax (yNearClip, yLevel);

        g.setColour (TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (x + 1.5f, lowerTop, 7.0f, juce::jmax (0.0f, bottom - lowerTop));

        if (yLevel < yNearClip)
        {
            g.setColour (TarnwellPalette::meterNearClip);
            g.fillRect (x + 1.5f, yLevel, 7.0f, yNearClip - yLevel);
        }
    }

    const auto held = peakHoldDb[channel];
    if (held > floorDb)
    {
        // A latched clip outranks everything, then a held peak above -3 dB, then the plain colour.
        g.setColour (clipped ? TarnwellPalette::clipWarning
                             : held > kNearClipDb ? TarnwellPalette::meterNearClip
                                                  : TarnwellPalette::textPrimary);
        g.fillRect (x + 1.5f, levelToY (held) - 1.0f, 7.0f, 2.0f);
    }

    if (clipped)
    {
        g.setColour (TarnwellPalette::clipWarning);
        g.fillRect (x + 1.5f, top + 1.5f, 7.0f, 4.0f);
        g.setColour (TarnwellPalette::clipWarning.brighter (0.4f));
        g.drawHorizontalLine ((int) (top + 5.5f), x + 1.5f, x + 8.5f);
    }
}
} // namespace KorvaneGUI
