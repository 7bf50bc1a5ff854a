#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvaneGUI
{
/** Stereo peak meter: two bars on a -48 to 0 dB scale, a held peak per channel that holds for 1.25 s
    and then falls at 20 dB/s, latched clip caps that a click clears, and a read-out of the held peak.
    It only shows what the editor hands it; ballistics depend on the time stamps passed in, never on
    the clock, so they can be replayed exactly.
*/
class Meter : public juce::Component,
              public juce::SettableTooltipClient
{
public:
    /** Input puts the bars at the left edge with the scale to their right; output mirrors that. */
    enum class Side
    {
        input = 0,
        output = 1
    };

    static constexpr float floorDb = -48.0f;
    static constexpr float ceilingDb = 12.0f;
    static constexpr double holdSeconds = 1.25;
    static constexpr double fallDbPerSecond = 20.0;

    Meter (const juce::String& name, Side side);
    ~Meter() override;

    /** Linear peaks (1 = full scale) at a time in seconds; repaints. */
    void setLevels (float leftLinear, float rightLinear, double nowSeconds);

    /** Latches the clip caps of the channels that clipped; repaints only when a cap newly appears. */
    void latchClips (bool left, bool right);

    float getLevelDb (int channel) const { return levelDb[channel]; }
    float getPeakHoldDb (int channel) const { return peakHoldDb[channel]; }

    /** The read-out: the higher held peak with one decimal, or "-inf" at the floor. */
    juce::String getReadoutText() const;

    /** A linear peak in dB, clamped to the meter's range; silence and NaN read as the floor. */
    static float toDb (float linear);

    /** The held peak after one update: raised at once to a higher level, kept for the hold time,
        then lowered by the fall rate over the time since the previous update, never below the level.
    */
    struct Hold
    {
        float db;
        double since;
    };
    static Hold nextHold (Hold held, float levelDb, double now, double previousUpdate);

    /** Clears both clip caps, as a click does; repaints only when one was shown. */
    void clearClips();

    /** The part of the meter that never changes: the scale and the bar frames. A parent that keeps
        what lies behind the meter in a cached image of its own can paint this into that image and
        set the flag, so that the repaint of every tick only draws what moves.
    */
    void paintStaticLayer (juce::Graphics&) const;
    void setStaticLayerPaintedBehind (bool isPaintedBehind) { staticLayerPaintedBehind = isPaintedBehind; }
    bool isStaticLayerPaintedBehind() const { return staticLayerPaintedBehind; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    /** A press action that clears the clip caps, for the keyboard and screen readers. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool clipLatchedLeft = false, clipLatchedRight = false;

private:
    /** The y of a level in the bars area: 0 dB and above at the top, the floor at the bottom. */
    float levelToY (float db) const;
    void paintScale (juce::Graphics&) const;
    /** The left channel's bar is the outer one on either side. */
    float barX (int channel) const;
    void paintBarFrame (juce::Graphics&, float x) const;
    void paintBarLevels (juce::Graphics&, int channel, float x) const;

    const Side side;
    float levelDb[2] { floorDb, floorDb };
    float peakHoldDb[2] { floorDb, floorDb };
    double peakHoldTime[2] {};
    double lastLevelTime = 0.0;
    bool staticLayerPaintedBehind = false;
    juce::Rectangle<int> barsArea, scaleArea, readoutArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
} // namespace KorvaneGUI
