/*
 * Tests the base look-and-feel in two ways: by reading its colour table, and by drawing controls
 * off-screen into images whose pixels are then probed. The fixture owns one OstrandLookAndFeelBase
 * and a dump collector. drawToggle renders a toggle button onto a black backdrop, optionally
 * magnified, and registers the image under a name. setup tags a button with the toggle-style
 * property and gives it text and a size before it is drawn. Checks compare whole images, take the
 * bounds of pixels that differ from the backdrop, or read the brightest colour inside a region.
 */
#include "style/OstrandGUIPalette.h"
#include "style/OstrandLookAndFeelBase.h"
#include "style/OstrandTypography.h"
#include "style/TarnwellPalette.h"
#include "support/RenderProbe.h"

#include <gtest/gtest.h>

using namespace OstrandGUIPalette;
using RenderProbe::near;

namespace
{
// Opaque black that every render starts from; pixels that later differ from it are what the
// look-and-feel drew.
const juce::Colour kBackdrop { 0xff000000 };

struct OstrandBaseTest : ::testing::Test
{
    OstrandLookAndFeelBase lf;
    // add returns the image it is given, so drawing and registering a result fit in one
    // expression.
    RenderProbe::DumpOnFailure dumps;

    juce::Image drawToggle (juce::ToggleButton& b, bool highlighted, bool down, float scale = 1.0f, const juce::String& name = "toggle")
    {
        // The image is the button's size times scale, truncated to int: a 120 x 20 button at scale
        // 4 gives 480 x 80. The transform below then lets the look-and-feel keep drawing in button
        // units.
        return dumps.add (RenderProbe::draw ((int) ((float) b.getWidth() * scale), (int) ((float) b.getHeight() * scale), kBackdrop, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            // Called directly on the look-and-feel, so the button needs no look-and-feel of its
            // own and need not be on screen.
            lf.drawToggleButton (g, b, highlighted, down);
        }), name);
    }
};

// A void style leaves the property unset, which is how the tests get the plain look used as the
// checkbox baseline; callers pass {} for that.
void setup (juce::ToggleButton& b, juce::var style, int w, int h, const juce::String& text)
{
    if (! style.isVoid())
        b.getProperties().set (OstrandLookAndFeelBase::propToggleStyle, style);
    b.setButtonText (text);
    b.setSize (w, h);
}
} // namespace

// Each row pairs a JUCE colour id with the palette colour it must hold after construction.
// Comparing whole ARGB values also checks alpha, so the 0x2e and 0x59 highlight alphas must match
// exactly.
TEST_F (OstrandBaseTest, ColourSettings)
{
    const std::pair<int, juce::Colour> rows[] {
        { juce::ResizableWindow::backgroundColourId, background },
        { juce::Label::textColourId, textPrimary },
        { juce::Slider::rotarySliderFillColourId, accent },
        { juce::ToggleButton::tickColourId, accent },
        { juce::ComboBox::backgroundColourId, raisedSurface },
        { juce::ComboBox::outlineColourId, border },
        { juce::ComboBox::textColourId, textPrimary },
        { juce::ComboBox::arrowColourId, textMuted },
        { juce::PopupMenu::backgroundColourId, raisedSurface },
        { juce::PopupMenu::textColourId, textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8) 0x2e) },
        { juce::PopupMenu::highlightedTextColourId, textPrimary },
        { juce::TooltipWindow::backgroundColourId, raisedSurface },
        { juce::TooltipWindow::textColourId, textPrimary },
        { juce::TooltipWindow::outlineColourId, border },
        { juce::Slider::textBoxTextColourId, textPrimary },
        { juce::Slider::textBoxBackgroundColourId, raisedSurface },
        { juce::Slider::textBoxOutlineColourId, border },
        { juce::TextEditor::backgroundColourId, raisedSurface },
        { juce::TextEditor::textColourId, textPrimary },
        { juce::TextEditor::outlineColourId, accent },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59) },
    };

    for (const auto& [id, colour] : rows)
        EXPECT_EQ (lf.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << juce::String::toHexString (id);

    // Pins the identifier's text exactly, not just its use through the constant.
    EXPECT_EQ (OstrandLookAndFeelBase::propToggleStyle.toString(), "otToggleStyle");
}

TEST_F (OstrandBaseTest, ToggleStyleComesFromTheProperty)
{
    juce::ToggleButton plain;
    setup (plain, {}, 120, 24, "Text");
    plain.setToggleState (true, juce::dontSendNotification);
    // Baseline: the button with no property, drawn toggled on and idle.
    const auto checkbox = drawToggle (plain, false, false, 1.0f, "no-property");

    // Style numbers outside 1 to 3, negative ones included, must draw pixel for pixel like the
    // baseline.
    for (const auto& style : { juce::var (0), juce::var (4), juce::var (-1), juce::var (99) })
    {
        juce::ToggleButton b;
        setup (b, style, 120, 24, "Text");
        b.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (RenderProbe::sameImage (drawToggle (b, false, false), checkbox)) << "style " << style.toString();
    }

    juce::Array<juce::Image> styles;
    for (const int style : { 1, 2, 3 })
    {
        juce::ToggleButton b;
        setup (b, style, 120, 24, "Text");
        b.setToggleState (true, juce::dontSendNotification);
        const auto image = drawToggle (b, false, false, 1.0f, "style-" + juce::String (style));
        EXPECT_FALSE (RenderProbe::sameImage (image, checkbox)) << "style " << style;
        // Comparing each new image with every earlier one makes the three styles pairwise
        // distinct, not merely distinct from the checkbox.
        for (const auto& other : styles)
            EXPECT_FALSE (RenderProbe::sameImage (image, other)) << "style " << style;
        styles.add (image);

        // Pressed looks like hovered in every style.
        EXPECT_TRUE (RenderProbe::sameImage (drawToggle (b, true, true), drawToggle (b, true, false))) << "style " << style;
        // The down flag is ignored both when highlighted and when not.
        EXPECT_TRUE (RenderProbe::sameImage (drawToggle (b, false, true), drawToggle (b, false, false))) << "style " << style;
    }
}

// Style 3 is drawn at scale 4 so that thin text yields pixels of its full colour. The label starts
// 17.2 units from the left, which is 68.8, truncated to 68 image pixels. The brightest pixel from
// there rightwards is taken as the text colour, within a tolerance of 3.
TEST_F (OstrandBaseTest, IndicatorLabelColoursAndUpperCase)
{
    const float scale = 4.0f;
    juce::Component parent;
    juce::ToggleButton b;
    setup (b, 3, 120, 20, "Solo");
    b.setColour (juce::ToggleButton::textColourId, TarnwellPalette::faceplateLabel);
    // The parent exists so that disabling it later makes the button count as disabled while its
    // own flag stays enabled.
    parent.addAndMakeVisible (b);

    const auto label = [&] (bool highlighted, const juce::String& name)
    {
        const auto image = drawToggle (b, highlighted, false, scale, name);
        return RenderProbe::brightest (image, { (int) (17.2f * scale), 0, image.getWidth(), image.getHeight() });
    };

    EXPECT_TRUE (near (label (false, "rest"), TarnwellPalette::faceplateLabel, 3));
    // Hover brightens the button's own text colour by 0.25 rather than swapping it.
    EXPECT_TRUE (near (label (true, "hover"), TarnwellPalette::faceplateLabel.brighter (0.25f), 3));
    b.setToggleState (true, juce::dontSendNotification);
    // Once on, the label uses textPrimary whatever textColourId holds.
    EXPECT_TRUE (near (label (false, "on"), textPrimary, 3));
    b.setEnabled (false);
    EXPECT_TRUE (near (label (false, "disabled-on"), textMuted, 3));
    b.setToggleState (false, juce::dontSendNotification);
    b.setEnabled (true);
    parent.setEnabled (false);
    // Even highlighted and off, a button whose parent is disabled shows textMuted.
    EXPECT_TRUE (near (label (true, "parent-disabled-off"), textMuted, 3));
    parent.setEnabled (true);

    juce::ToggleButton upper;
    setup (upper, 3, 120, 20, "SOLO");
    upper.setColour (juce::ToggleButton::textColourId, TarnwellPalette::faceplateLabel);
    // b is off and enabled again here, so the only difference from upper is the case of the text;
    // identical images show the text is upper-cased before drawing.
    EXPECT_TRUE (RenderProbe::sameImage (drawToggle (b, false, false), drawToggle (upper, false, false))) << "text is upper-cased";
}

TEST_F (OstrandBaseTest, IndicatorWithoutTextStillShowsItsLight)
{
    juce::ToggleButton b;
    setup (b, 3, 40, 20, "");
    b.setToggleState (true, juce::dontSendNotification);
    const auto image = drawToggle (b, false, false, 1.0f, "empty-indicator");
    // The light sits at the left, mid-height of the 20-pixel button, and is drawn even with no
    // label.
    EXPECT_TRUE (near (image.getPixelAt (5, 10), brandPink));
}

// Each row gives a button size and the box expected at its left edge. The box is 16 square and
// centred vertically: (30 - 16) / 2 = 7. It shrinks to the height when that is under 16, so a
// height of 10 gives a 10 x 10 box at the top.
TEST_F (OstrandBaseTest, CheckboxBoxSitsAtTheLeft)
{
    const struct
    {
        int w, h;
        juce::Rectangle<float> box;
    } rows[] {
        { 200, 30, { 0, 7, 16, 16 } },
        { 200, 10, { 0, 0, 10, 10 } },
        { 16, 16, { 0, 0, 16, 16 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.w) + " x " + juce::String (row.h));
        juce::ToggleButton b;
        setup (b, {}, row.w, row.h, "");
        const auto image = drawToggle (b, false, false, 1.0f, "checkbox");
        // Outline: the box reduced by 0.5, stroked 1 wide, so it fills exactly the box's pixels.
        EXPECT_EQ (RenderProbe::boundsWhere (image, RenderProbe::differsFrom (kBackdrop, 4)), row.box.toNearestInt());
    }
}

// The shared Fonts object is first asked for other sizes; the title font must still be the medium
// typeface at height 24 with kerning 0.08.
TEST_F (OstrandBaseTest, BrandTitleFontIsTheKitMediumAt24)
{
    (void) OstrandTypography::Fonts::get().regular (10.0f);
    (void) OstrandTypography::Fonts::get().medium (9.5f);

    const auto font = OstrandLookAndFeelBase::getBrandTitleFont();
    EXPECT_EQ (font.getTypefacePtr().get(), OstrandTypography::Fonts::get().mediumTypeface.get());
    EXPECT_FLOAT_EQ (font.getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.08f);
}

TEST_F (OstrandBaseTest, ComboBoxIsABareChevronWithAPlacedLabel)
{
    juce::ComboBox box;
    box.setSize (120, 20);
    juce::Label label;

    lf.positionComboBoxText (box, label);
    // In a 120 x 20 box the label spans x 2 to 102 and y 1 to 19, leaving the right-hand 18 pixels
    // for the chevron.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (2, 1, 100, 18));
    EXPECT_EQ (label.getFont().getTypefacePtr().get(), OstrandTypography::Fonts::get().regularTypeface.get());
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), textPrimary);

    const auto chevron = [&] (const juce::String& name)
    {
        // The arrow area passed in covers the whole box; a drawing no wider than 8 pixels shows
        // that no background or outline is painted.
        return dumps.add (RenderProbe::draw (120, 20, kBackdrop, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 20, false, 0, 0, 120, 20, box); }), name);
    };

    const auto enabled = chevron ("enabled");
    const auto drawn = RenderProbe::boundsWhere (enabled, RenderProbe::differsFrom (kBackdrop, 4));
    // The chevron is centred about 10 pixels in from the right edge and at mid-height.
    EXPECT_NEAR (drawn.toFloat().getCentreX(), 110.0f, 1.0f);
    EXPECT_NEAR (drawn.toFloat().getCentreY(), 10.0f, 1.5f);
    EXPECT_LE (drawn.getWidth(), 8);

    box.setEnabled (false);
    // The label colour is set by positionComboBoxText, so it is called again after disabling
    // before the colour is read.
    lf.positionComboBoxText (box, label);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), textMuted);
    const auto disabled = chevron ("disabled");
    // Disabled, the chevron's brightest pixel must fall below 60% of the enabled brightness.
    EXPECT_LT (RenderProbe::brightest (disabled, disabled.getBounds()).getPerceivedBrightness(),
               RenderProbe::brightest (enabled, enabled.getBounds()).getPerceivedBrightness() * 0.6f);
}

TEST_F (OstrandBaseTest, KitKnobDimsWhenDisabledAndSurvivesTinySizes)
{
    juce::Slider slider;
    // Attached so that the slider's colour lookups resolve through this look-and-feel; it is
    // detached at the end of the test.
    slider.setLookAndFeel (&lf);
    const auto pi = juce::MathConstants<float>::pi;
    const auto draw = [&] (int size, const juce::String& name)
    {
        // Four image pixels per unit, so the thin pointer shows its full colour.
        return dumps.add (RenderProbe::draw (juce::jmax (1, 4 * size), juce::jmax (1, 4 * size), kBackdrop, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (4.0f));
            // Angles run from 1.25 pi to 2.75 pi, so proportion 0.5 gives 2 pi, which is straight
            // up. A 58-unit knob therefore has its pointer centred at x 29 units, 116 image
            // pixels, and ending above the centre.
            lf.drawRotarySlider (g, 0, 0, size, size, 0.5f, 1.25f * pi, 2.75f * pi, slider);
        }), "kit-knob-" + name + "-" + juce::String (size));
    };

    const auto enabled = draw (58, "enabled");
    slider.setEnabled (false);
    const auto disabled = draw (58, "disabled");
    const auto pointerWhite = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.8f; };
    // More than 100 near-white pixels mark the pointer when enabled; when disabled there must be
    // none.
    EXPECT_GT (RenderProbe::countWhere (enabled, enabled.getBounds(), pointerWhite), 100);
    EXPECT_EQ (RenderProbe::countWhere (disabled, disabled.getBounds(), pointerWhite), 0) << "pointer dimmed";

    // At 0.5 on this arc the pointer stands straight up.
    const auto pointer = RenderProbe::boundsWhere (enabled, pointerWhite);
    EXPECT_NEAR (pointer.toFloat().getCentreX(), 4.0f * 29.0f, 3.0f);
    EXPECT_LT (pointer.getBottom(), 4 * 29);

    // These sizes carry no expectations; drawing at 0 and at small sizes only has to complete, and
    // size 0 still gets a 1 x 1 image through jmax.
    for (const int size : { 0, 6, 12, 13 })
        (void) draw (size, "tiny");

    slider.setLookAndFeel (nullptr);
}
