/*
 * Draws each widget state the style code offers into one PNG and then checks that image. A Sheet
 * gathers rows of Cells, each holding a caption, a size in sheet units and a closure that paints
 * one widget through a look-and-feel. make() keeps every widget alive in the Sheet. render()
 * measures all rows, then paints them at the given scale, recording each cell's pixel area in
 * placed. The test saves and reloads the image, checks that cells big enough to measure hold a
 * drawing, and checks that later cells of a row differ from the row's first cell when their sizes
 * match.
 */
#include "style/Fonts.h"
#include "style/KorvaneHeader.h"
#include "style/OstrandKitButtons.h"
#include "style/OstrandLookAndFeelBase.h"
#include "style/TarnwellLookAndFeel.h"
#include "style/TarnwellPalette.h"
#include "support/RenderProbe.h"

#include <gtest/gtest.h>

#include <map>

// Draws every style widget in each state onto one sheet (test-artefacts/style-widget-sheet.png) for a
// person to look over; the other tests probe the same drawings pixel by pixel.
namespace
{
// Used for the rotary start and end angles, in radians.
constexpr float pi = juce::MathConstants<float>::pi;

// One slot on the sheet. The paint closure draws with the origin at the cell's top-left corner. It
// holds references to widgets and look-and-feels owned by the Sheet, so a Cell must not be painted
// after its Sheet is gone.
struct Cell
{
    juce::String caption;
    // Size in unscaled sheet units. render() multiplies it by the scale only when it records the
    // cell's area.
    int width, height;
    std::function<void (juce::Graphics&)> paint;
};

using Row = std::vector<Cell>;

// Members are destroyed in reverse order, so keep (declared after the two look-and-feels) deletes
// its widgets while tarnwell and kit still exist.
struct Sheet
{
    TarnwellLookAndFeel tarnwell;
    OstrandLookAndFeelBase kit;
    std::vector<std::pair<juce::String, Row>> rows;
    // Owns every widget that make() creates, so the references captured by the cells stay valid
    // for the Sheet's lifetime.
    juce::OwnedArray<juce::Component> keep;

    /** Where render() put each cell, in the image's pixels. */
    struct Placed
    {
        juce::String row, caption;
        juce::Rectangle<int> area;
    };
    // render() appends to this and never clears it, so each call to render adds a full set of
    // entries. Entries come in drawing order, row by row.
    std::vector<Placed> placed;

    // Builds a T, gives ownership to keep and returns a reference to it. OwnedArray::add returns
    // the stored pointer, which is cast back to T.
    template <typename T, typename... Args>
    T& make (Args&&... args)
    {
        return *static_cast<T*> (keep.add (new T (std::forward<Args> (args)...)));
    }

    // An invalid key (a default Identifier) sets no property, which gives the plain checkbox. The
    // highlighted state is not stored on the button. It is only passed to drawToggleButton at
    // paint time, with the down state always false.
    Cell toggle (juce::LookAndFeel_V4& lf, const juce::String& caption, const juce::Identifier& key, juce::var value,
                 const juce::String& text, bool on, bool highlighted, bool enabled = true, int w = 120, int h = 24)
    {
        auto& b = make<juce::ToggleButton>();
        if (key.isValid())
            b.getProperties().set (key, value);
        b.setButtonText (text);
        b.setToggleState (on, juce::dontSendNotification);
        b.setEnabled (enabled);
        b.setSize (w, h);
        // The label colour is set on every toggle, whichever look-and-feel draws it.
        b.setColour (juce::ToggleButton::textColourId, TarnwellPalette::faceplateLabel);
        b.setLookAndFeel (&lf);
        return { caption, w, h, [&lf, &b, highlighted] (juce::Graphics& g) { lf.drawToggleButton (g, b, highlighted, false); } };
    }

    // Paints one rotary slider at proportional position pos. The slider's own value is never set;
    // it is passed along with its range and enabled state. The kit knob sweeps from 1.25π to 2.75π
    // and the Tarnwell knob from 0.75π to 2.25π, 1.5π each. A size of 0 still gets a 1×1 cell, but
    // it is drawn in a 0×0 area.
    Cell knob (const juce::String& caption, int size, juce::NormalisableRange<double> range, float pos, bool kitKnob = false, bool enabled = true)
    {
        auto& s = make<juce::Slider>();
        s.setNormalisableRange (range);
        s.setEnabled (enabled);
        // The cast gives both branches of the conditional the same type, LookAndFeel_V4&.
        juce::LookAndFeel_V4& lf = kitKnob ? static_cast<juce::LookAndFeel_V4&> (kit) : tarnwell;
        const auto start = kitKnob ? 1.25f * pi : 0.75f * pi;
        const auto end = kitKnob ? 2.75f * pi : 2.25f * pi;
        s.setLookAndFeel (&lf);
        return { caption, juce::jmax (size, 1), juce::jmax (size, 1), [&lf, &s, size, pos, start, end] (juce::Graphics& g)
                 { lf.drawRotarySlider (g, 0, 0, size, size, pos, start, end, s); } };
    }

    // setup runs after setSize, so it can change the size or any flag before the first paint. The
    // button paints itself through paintEntireComponent rather than through a look-and-feel call.
    template <typename KitButton>
    Cell kitButton (const juce::String& caption, std::function<void (KitButton&)> setup, int w = 36, int h = 28)
    {
        auto& b = make<KitButton>();
        b.setSize (w, h);
        setup (b);
        return { caption, w, h, [&b] (juce::Graphics& g) { b.paintEntireComponent (g, true); } };
    }

    // Uses two passes that must use the same arithmetic: the first sizes the image and the second
    // paints. Each slot is at least 70 units wide so its caption fits. For example, four 80-wide
    // cells make a row 120 + 4 × (80 + 10) = 480 units wide, and a row's height is its tallest
    // cell + 14 + 10.
    juce::Image render (float scale)
    {
        constexpr int gap = 10, captionHeight = 14, rowTitleWidth = 120;
        int width = 0, height = gap;
        for (const auto& [title, row] : rows)
        {
            int x = rowTitleWidth, rowHeight = 0;
            for (const auto& cell : row)
            {
                x += juce::jmax (cell.width, 70) + gap;
                rowHeight = juce::jmax (rowHeight, cell.height);
            }
            width = juce::jmax (width, x);
            height += rowHeight + captionHeight + gap;
        }

        // The image is allocated at scaled pixel size, and the transform lets every cell below be
        // laid out in sheet units.
        return RenderProbe::draw ((int) ((float) width * scale), (int) ((float) height * scale), TarnwellPalette::backgroundOuter,
                                  [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            int y = gap;
            for (const auto& [title, row] : rows)
            {
                int x = rowTitleWidth, rowHeight = 0;
                for (const auto& cell : row)
                    rowHeight = juce::jmax (rowHeight, cell.height);

                g.setColour (TarnwellPalette::textPrimary);
                g.setFont (Fonts::get().medium (11.0f));
                // The row title is centred vertically on the row's tallest cell.
                g.drawText (title, 8, y, rowTitleWidth - 12, rowHeight, juce::Justification::centredLeft, true);

                for (const auto& cell : row)
                {
                    const auto slotWidth = juce::jmax (cell.width, 70);
                    {
                        // Restores the clip, origin and colour after each cell, so one cell's clip
                        // does not cut off the next cell.
                        const juce::Graphics::ScopedSaveState saved (g);
                        g.setColour (TarnwellPalette::backgroundPanel.brighter (0.1f));
                        // The frame sits one unit outside the cell itself, not around the wider
                        // slot.
                        g.drawRect (x - 1, y - 1, cell.width + 2, cell.height + 2, 1);
                        // Leaves 8 units on each side for glows or focus rings. That is less than
                        // the 10-unit gap, so a cell cannot paint into its neighbour.
                        g.reduceClipRegion (x - 8, y - 8, cell.width + 16, cell.height + 16);
                        g.setOrigin (x, y);
                        cell.paint (g);
                    }
                    // Records the cell in image pixels, rounded outward. At scale 2, a cell at
                    // (130, 10) of size 80×24 becomes (260, 20, 160, 48).
                    placed.push_back ({ title, cell.caption,
                                        juce::Rectangle<float> ((float) x, (float) y, (float) cell.width, (float) cell.height)
                                            .transformedBy (juce::AffineTransform::scale (scale))
                                            .getSmallestIntegerContainer() });
                    g.setColour (TarnwellPalette::textMuted);
                    g.setFont (Fonts::get().regular (9.0f));
                    // Captions hang below the tallest cell, so all captions of a row share one
                    // baseline.
                    g.drawText (cell.caption, x, y + rowHeight + 2, slotWidth, captionHeight - 2, juce::Justification::centredLeft, true);
                    x += slotWidth + gap;
                }

                y += rowHeight + captionHeight + gap;
            }
        });
    }
};
} // namespace

TEST (WidgetSheet, SavesEveryWidgetInEachState)
{
    Sheet s;
    // A default Identifier is invalid, so toggle() sets no property for the Checkbox row.
    const juce::Identifier none;
    const juce::Identifier bypass { TarnwellLookAndFeel::bypassStyleProperty };
    const juce::Identifier indicator { TarnwellLookAndFeel::indicatorToggleProperty };
    const auto kitStyle = OstrandLookAndFeelBase::propToggleStyle;
    const juce::NormalisableRange<double> fine { 0.0, 24.0, 0.01 };

    // The bypass pills carry no text, so the pill drawing alone has to make the four states
    // differ.
    s.rows.push_back ({ "Bypass pill", { s.toggle (s.tarnwell, "off", bypass, true, "", false, false, true, 80, 24),
                                         s.toggle (s.tarnwell, "off, hover", bypass, true, "", false, true, true, 80, 24),
                                         s.toggle (s.tarnwell, "on", bypass, true, "", true, false, true, 80, 24),
                                         s.toggle (s.tarnwell, "on, hover", bypass, true, "", true, true, true, 80, 24) } });
    s.rows.push_back ({ "Indicator", { s.toggle (s.tarnwell, "off", indicator, true, "Indicator", false, false),
                                       s.toggle (s.tarnwell, "off, hover", indicator, true, "Indicator", false, true),
                                       s.toggle (s.tarnwell, "on", indicator, true, "Indicator", true, false),
                                       s.toggle (s.tarnwell, "disabled", indicator, true, "Indicator", true, false, false) } });
    s.rows.push_back ({ "Checkbox", { s.toggle (s.tarnwell, "off", none, {}, "Show tooltips", false, false),
                                      s.toggle (s.tarnwell, "off, hover", none, {}, "Show tooltips", false, true),
                                      s.toggle (s.tarnwell, "on", none, {}, "Show tooltips", true, false),
                                      s.toggle (s.tarnwell, "disabled", none, {}, "Show tooltips", true, false, false),
                                      s.toggle (s.tarnwell, "10 wide", none, {}, "Hidden", true, false, true, 10, 30) } });

    Row buttons;
    // Structured bindings cannot be captured by a lambda in C++17, so hover is copied into the
    // closure under its own name.
    for (const auto& [caption, on, hover] : { std::tuple<const char*, bool, bool> { "plain", false, false }, { "hover", false, true }, { "on", true, false } })
    {
        auto& b = s.make<juce::TextButton>();
        b.setButtonText ("CLOSE");
        b.setToggleState (on, juce::dontSendNotification);
        b.setSize (80, 26);
        b.setLookAndFeel (&s.tarnwell);
        buttons.push_back ({ caption, 80, 26, [&s, &b, hover = hover] (juce::Graphics& g)
                             {
                                 // An empty Colour is passed as the background colour, and the
                                 // down state is always false.
                                 s.tarnwell.drawButtonBackground (g, b, {}, hover, false);
                                 s.tarnwell.drawButtonText (g, b, hover, false);
                             } });
    }
    buttons.push_back ({ "tooltip", 200, 40, [&s] (juce::Graphics& g) { s.tarnwell.drawTooltip (g, "Drive into the curve", 200, 40); } });
    buttons.push_back ({ "menu section", 160, 24, [&s] (juce::Graphics& g) { s.tarnwell.drawPopupMenuSectionHeader (g, { 0, 0, 160, 24 }, "FACTORY"); } });
    s.rows.push_back ({ "Buttons, tips", buttons });

    // The Drive card knob is 112 units, not 100, so it is not compared with the "0" knob.
    s.rows.push_back ({ "Knob", { s.knob ("0", 100, fine, 0.0f), s.knob ("0.25", 100, fine, 0.25f), s.knob ("0.5", 100, fine, 0.5f),
                                  s.knob ("1", 100, fine, 1.0f), s.knob ("Drive card", 112, fine, 0.7f) } });
    Row stepped;
    // Each range runs from 0 to steps in whole steps. All are 70 units, so steps 2 to 6 are each
    // compared with the 1-step knob.
    for (int steps = 1; steps <= 6; ++steps)
        stepped.push_back (s.knob (juce::String (steps) + " steps at 0.5", 70, { 0.0, (double) steps, 1.0 }, 0.5f));
    s.rows.push_back ({ "Stepped knob", stepped });
    // These sizes at scale 2 give 2, 12, 24, 26 and 40 pixels. The first cell is under 24 pixels
    // wide, so this row gets no comparisons, and the 0 and 6 knobs are also skipped by the drawing
    // check.
    s.rows.push_back ({ "Tiny knobs", { s.knob ("0", 0, fine, 0.5f), s.knob ("6", 6, fine, 0.5f), s.knob ("12", 12, fine, 0.5f),
                                        s.knob ("13", 13, fine, 0.5f), s.knob ("20", 20, fine, 0.5f), s.knob ("stepped 12", 12, { 0.0, 3.0, 1.0 }, 0.5f) } });

    // The kit style is picked by the integer stored under propToggleStyle: 0 to 3 here. Each
    // style's "on" state is compared with the row's first cell, "checkbox off".
    s.rows.push_back ({ "Kit toggles", { s.toggle (s.kit, "checkbox off", kitStyle, 0, "Check", false, false),
                                         s.toggle (s.kit, "checkbox on", kitStyle, 0, "Check", true, false),
                                         s.toggle (s.kit, "segment off", kitStyle, 1, "Segment", false, false),
                                         s.toggle (s.kit, "segment on", kitStyle, 1, "Segment", true, false),
                                         s.toggle (s.kit, "pill off", kitStyle, 2, "Pill", false, true),
                                         s.toggle (s.kit, "pill on", kitStyle, 2, "Pill", true, false) } });
    s.rows.push_back ({ "Kit indicator", { s.toggle (s.kit, "off", kitStyle, 3, "Solo", false, false),
                                           s.toggle (s.kit, "off, hover", kitStyle, 3, "Solo", false, true),
                                           s.toggle (s.kit, "on", kitStyle, 3, "Solo", true, false),
                                           s.toggle (s.kit, "disabled", kitStyle, 3, "Solo", true, false, false),
                                           s.toggle (s.kit, "no text, on", kitStyle, 3, "", true, false, true, 30) } });

    Row kitOther;
    // The two combo boxes share a size, so the disabled one must look different from the enabled
    // one.
    for (const bool enabled : { true, false })
    {
        auto& box = s.make<juce::ComboBox>();
        box.setSize (100, 20);
        box.setEnabled (enabled);
        kitOther.push_back ({ enabled ? "combo" : "combo disabled", 100, 20, [&s, &box] (juce::Graphics& g) { s.kit.drawComboBox (g, 100, 20, false, 0, 0, 100, 20, box); } });
    }
    // The kit knobs are 58 and 6 units, unlike the 100-unit combos, so they only face the drawing
    // check.
    kitOther.push_back (s.knob ("kit knob", 58, fine, 0.6f, true));
    kitOther.push_back (s.knob ("kit knob disabled", 58, fine, 0.6f, true, false));
    kitOther.push_back (s.knob ("kit knob 6", 6, fine, 0.6f, true));
    s.rows.push_back ({ "Kit combo, knob", kitOther });

    using OstrandGUI::OstrandABCompareButton;
    using OstrandGUI::OstrandUndoRedoButton;
    s.rows.push_back ({ "Undo / redo", { s.kitButton<OstrandUndoRedoButton> ("undo", [] (auto&) {}),
                                         s.kitButton<OstrandUndoRedoButton> ("redo", [] (auto& b) { b.isRedo = true; }),
                                         s.kitButton<OstrandUndoRedoButton> ("label colour", [] (auto& b) { b.idleColour = TarnwellPalette::faceplateLabel; }),
                                         s.kitButton<OstrandUndoRedoButton> ("disabled", [] (auto& b) { b.setEnabled (false); }),
                                         s.kitButton<OstrandUndoRedoButton> ("focus ring", [] (auto& b) { b.showFocusRing = true; }) } });
    s.rows.push_back ({ "A/B", { s.kitButton<OstrandABCompareButton> ("A live", [] (auto&) {}, 48, 24),
                                 s.kitButton<OstrandABCompareButton> ("B live", [] (auto& b) { b.slotAActive = false; }, 48, 24),
                                 s.kitButton<OstrandABCompareButton> ("label colour", [] (auto& b) { b.idleColour = TarnwellPalette::faceplateLabel; }, 48, 24),
                                 s.kitButton<OstrandABCompareButton> ("focus ring", [] (auto& b) { b.showFocusRing = true; }, 48, 24) } });

    auto& header = s.make<OstrandBrandHeader> ("THE KORVANE.");
    header.setSize (560, 52);
    s.rows.push_back ({ "Brand header", { { "52 high", 560, 52, [&header] (juce::Graphics& g) { header.paintEntireComponent (g, true); } } } });

    // Scale 2 gives each cell at least 2 pixels per unit, which the 24-pixel thresholds below are
    // measured against.
    const auto sheet = s.render (2.0f);
    const auto file = RenderProbe::savePng (sheet, "style-widget-sheet");
    std::cout << "  widget sheet: " << file.getFullPathName() << std::endl;

    // The file holds the sheet as drawn.
    ASSERT_TRUE (file.existsAsFile());
    const auto reloaded = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reloaded.isValid());
    // The reloaded PNG may come back in another pixel format, so it is converted to ARGB before
    // comparing.
    EXPECT_TRUE (RenderProbe::sameImage (reloaded.convertedToFormat (juce::Image::ARGB), sheet));

    // Every cell large enough to hold a drawing has one.
    const auto background = TarnwellPalette::backgroundOuter;
    // Within each row, cells keep render's drawing order, so front() is the row's first cell.
    std::map<juce::String, std::vector<const Sheet::Placed*>> byRow;
    for (const auto& cell : s.placed)
    {
        byRow[cell.row].push_back (&cell);
        // Areas are in image pixels, so this skips cells under 12 sheet units at scale 2.
        if (cell.area.getWidth() < 24 || cell.area.getHeight() < 24 || cell.caption == "10 wide")
            continue;
        // Counts the pixels in the cell that are not the outer background. More than 20 means
        // something was drawn.
        const auto drawn = RenderProbe::countWhere (sheet, cell.area, RenderProbe::differsFrom (background));
        EXPECT_GT (drawn, 20) << cell.row << ", " << cell.caption;
    }

    // Each row starts with a widget's plain state: every other state of the same size looks different.
    auto cellImage = [&] (const Sheet::Placed& cell) { return sheet.getClippedImage (cell.area).createCopy(); };
    for (const auto& [row, cells] : byRow)
        for (size_t j = 1; j < cells.size(); ++j)
        {
            const auto& first = *cells.front();
            // Only cells matching the first cell's size are compared, and only when the first cell
            // is at least 24 pixels wide.
            if (first.area.getWidth() >= 24 && first.area.getWidth() == cells[j]->area.getWidth()
                && first.area.getHeight() == cells[j]->area.getHeight())
            {
                EXPECT_FALSE (RenderProbe::sameImage (cellImage (first), cellImage (*cells[j])))
                    << row << ": " << cells[j]->caption << " looks like " << first.caption;
            }
        }

    // Detaches every widget from its look-and-feel before the Sheet goes out of scope, so no
    // component still points at tarnwell or kit when they are destroyed.
    for (auto* c : s.keep)
        c->setLookAndFeel (nullptr);
}
