/*
 * Checks TarnwellLookAndFeel against TarnwellPalette and Fonts: its colour ids, its font getters,
 * the slider text box, tooltip layout, placement and drawing, the popup section header, the button
 * background, and the three toggle styles. The toggle styles are chosen by a property on the
 * button: the bypass key, the indicator key, or neither, which gives a checkbox. Drawing goes
 * through RenderProbe onto a black backdrop, and the checks read pixels, colours within a
 * tolerance, or the bounds of pixels that differ. The fixture's drawToggle renders at a chosen
 * scale and offset, and keep() registers an image so it is dumped if the test fails.
 */
#include "style/Fonts.h"
#include "style/TarnwellLookAndFeel.h"
#include "style/TarnwellPalette.h"
#include "support/RenderProbe.h"

#include <gtest/gtest.h>

using namespace TarnwellPalette;
using RenderProbe::near;

namespace
{
// Black, so that anything drawn differs from it.
const juce::Colour kBackdrop { 0xff000000 };

struct TarnwellLookAndFeelTest : ::testing::Test
{
    TarnwellLookAndFeel lf;
    RenderProbe::DumpOnFailure dumps;

    /** The toggle drawn by the look-and-feel on black, `scale` image pixels per unit. */
    juce::Image drawToggle (juce::ToggleButton& b, bool highlighted, bool down, float scale = 1.0f, juce::Point<float> origin = {})
    {
        // The offset is added on both sides, and the result is rounded up so a fractional scale
        // still covers the whole button.
        const auto w = (int) std::ceil (((float) b.getWidth() + 2.0f * origin.x) * scale);
        const auto h = (int) std::ceil (((float) b.getHeight() + 2.0f * origin.y) * scale);
        return RenderProbe::draw (w, h, kBackdrop, [&] (juce::Graphics& g)
        {
            // The translation is applied before the scaling, so origin is in component units and
            // ends up at origin * scale pixels.
            g.addTransform (juce::AffineTransform::translation (origin).scaled (scale));
            lf.drawToggleButton (g, b, highlighted, down);
        });
    }

    // Registers the image with the dump list and hands it back unchanged, so it can wrap any
    // drawing call.
    juce::Image keep (const juce::Image& image, const juce::String& name) { return dumps.add (image, name); }
};

// A null key sets no property, which leaves the default checkbox style; the reference is returned
// so a call can be chained.
juce::ToggleButton& styled (juce::ToggleButton& b, const char* key, int w, int h, const juce::String& text = {})
{
    if (key != nullptr)
        b.getProperties().set (key, true);
    b.setButtonText (text);
    b.setSize (w, h);
    return b;
}

// Both fonts must use the same typeface object as well as the same name, height and extra kerning;
// heights and kerning are compared with approximatelyEqual, so rounding does not fail the match.
bool sameFont (const juce::Font& a, const juce::Font& b)
{
    return a.getTypefacePtr().get() == b.getTypefacePtr().get() && a.getTypefaceName() == b.getTypefaceName()
        && juce::approximatelyEqual (a.getHeight(), b.getHeight())
        && juce::approximatelyEqual (a.getExtraKerningFactor(), b.getExtraKerningFactor());
}
} // namespace

TEST_F (TarnwellLookAndFeelTest, ColourSettings)
{
    const std::pair<int, juce::Colour> rows[] {
        { juce::ResizableWindow::backgroundColourId, backgroundOuter },
        { juce::Slider::textBoxTextColourId, textPrimary },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, textPrimary },
        { juce::ToggleButton::textColourId, textPrimary },
        { juce::TextButton::textColourOffId, textPrimary },
        { juce::TextButton::textColourOnId, backgroundOuter },
        { juce::TextButton::buttonColourId, backgroundPanel },
        { juce::TextButton::buttonOnColourId, accent },
        { juce::ComboBox::backgroundColourId, backgroundPanel },
        { juce::ComboBox::outlineColourId, borderIdle },
        { juce::ComboBox::textColourId, textPrimary },
        { juce::PopupMenu::backgroundColourId, backgroundPanel },
        { juce::PopupMenu::textColourId, textPrimary },
        { juce::PopupMenu::headerTextColourId, faceplateLabel },
        { juce::PopupMenu::highlightedBackgroundColourId, borderIdle },
        { juce::PopupMenu::highlightedTextColourId, textPrimary },
        { juce::AlertWindow::backgroundColourId, backgroundOuter },
        { juce::AlertWindow::outlineColourId, borderIdle },
        { juce::AlertWindow::textColourId, textPrimary },
        { juce::TextEditor::backgroundColourId, backgroundPanel },
        { juce::TextEditor::textColourId, textPrimary },
        { juce::TextEditor::outlineColourId, borderIdle },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::TextEditor::highlightColourId, juce::Colour (0x593d7ce0) },
        { juce::Slider::rotarySliderFillColourId, knobNeutral },
    };

    // ARGB values are compared as integers; the message names the colour id in hex.
    for (const auto& [id, colour] : rows)
        EXPECT_EQ (lf.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << juce::String::toHexString (id);

    // Tooltips keep the framework's dark scheme, including its transparent outline.
    juce::LookAndFeel_V4 framework;
    // Compared with a stock LookAndFeel_V4, so any override of these three ids would show up.
    for (const auto id : { juce::TooltipWindow::backgroundColourId, juce::TooltipWindow::textColourId, juce::TooltipWindow::outlineColourId })
        EXPECT_EQ (lf.findColour (id).getARGB(), framework.findColour (id).getARGB());
    EXPECT_TRUE (lf.findColour (juce::TooltipWindow::outlineColourId).isTransparent());

    EXPECT_EQ (lf.knobColour.getARGB(), knobNeutral.getARGB());
}

TEST_F (TarnwellLookAndFeelTest, FontGetters)
{
    const auto& fonts = Fonts::get();
    juce::TextButton button;
    juce::Label label;
    // A large bold Courier font is set so that the label row can show getLabelFont ignoring it.
    label.setFont (juce::Font (juce::FontOptions ("Courier", 30.0f, juce::Font::bold)));

    const struct
    {
        const char* what;
        juce::Font actual, expected;
    } rows[] {
        { "text button 10 high", lf.getTextButtonFont (button, 10), fonts.medium (6.0f) },
        { "text button 20 high", lf.getTextButtonFont (button, 20), fonts.medium (12.0f) },
        { "text button 24 high (capped)", lf.getTextButtonFont (button, 24), fonts.medium (14.0f) },
        { "text button 60 high (capped)", lf.getTextButtonFont (button, 60), fonts.medium (14.0f) },
        { "alert title", lf.getAlertWindowTitleFont(), fonts.medium (17.0f) },
        { "alert message", lf.getAlertWindowMessageFont(), fonts.regular (14.0f) },
        { "alert", lf.getAlertWindowFont(), fonts.regular (13.0f) },
        { "popup menu", lf.getPopupMenuFont(), fonts.regular (14.0f) },
        { "label (own font ignored)", lf.getLabelFont (label), fonts.regular (13.0f) },
    };

    for (const auto& row : rows)
        EXPECT_TRUE (sameFont (row.actual, row.expected))
            << row.what << ": " << row.actual.getTypefaceName() << " " << row.actual.getTypefaceStyle() << " " << row.actual.getHeight();
}

TEST_F (TarnwellLookAndFeelTest, SliderTextBoxFontAndColours)
{
    for (const bool wordValue : { false, true })
    {
        SCOPED_TRACE (wordValue);
        juce::Slider slider;
        // The word-value property switches the text box from the monospace font to the medium
        // font; both are 13 high.
        slider.getProperties().set (TarnwellLookAndFeel::wordValueProperty, wordValue);
        // The returned label is owned here and freed at the end of each pass.
        std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
        ASSERT_NE (box, nullptr);

        const auto expected = wordValue ? Fonts::get().medium (13.0f) : Fonts::monospace (13.0f);
        // Only the typeface name and the height are checked, not the style.
        EXPECT_EQ (box->getFont().getTypefaceName(), expected.getTypefaceName());
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 13.0f);
        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_TRUE (box->findColour (juce::Label::backgroundColourId).isTransparent());
        EXPECT_TRUE (box->findColour (juce::Label::outlineColourId).isTransparent());
        EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId), backgroundPanel);
        EXPECT_EQ (box->findColour (juce::TextEditor::outlineColourId), borderIdle);
        EXPECT_EQ (box->findColour (juce::TextEditor::focusedOutlineColourId), accent);
    }
}

//==============================================================================
TEST_F (TarnwellLookAndFeelTest, TooltipBounds)
{
    const juce::String shortTip { "Drive into the curve" };
    // The sentence is repeated six times so the text is long enough to wrap.
    const auto longTip = juce::String::repeatedString ("Blends the saturated band with its clean signal. ", 6);

    const auto tipSize = [this] (const juce::String& text)
    {
        const auto layout = lf.layoutTooltipText (text);
        // Mirrors the padding the rows expect: 14 across and 6 down added to the laid-out text,
        // truncated to whole pixels.
        return juce::Point<int> ((int) (layout.getWidth() + 14.0f), (int) (layout.getHeight() + 6.0f));
    };
    const auto s = tipSize (shortTip);
    // Guards the clamping rows: the short tip must fit inside 150, yet 70 + 24 + its width must
    // pass 150, and its height must lie between 10 and 30.
    ASSERT_TRUE (70 + 24 + s.x > 150 && s.x <= 150 && s.y > 9 && s.y <= 30) << "the clamping rows assume a tip of about 100 x 19";

    const struct
    {
        const char* what;
        juce::String text;
        juce::Point<int> mouse;
        juce::Rectangle<int> area, expected;
    } rows[] {
        { "upper left half, area not at the origin", shortTip, { 300, 200 }, { 100, 50, 800, 600 }, { 324, 206, s.x, s.y } },
        { "pointer exactly at the centre", shortTip, { 500, 350 }, { 100, 50, 800, 600 }, { 524, 356, s.x, s.y } },
        { "lower right half flips", shortTip, { 700, 500 }, { 100, 50, 800, 600 }, { 700 - s.x - 12, 500 - s.y - 6, s.x, s.y } },
        { "clamped at the right edge", shortTip, { 70, 10 }, { 0, 0, 150, 300 }, { 150 - s.x, 16, s.x, s.y } },
        { "clamped at the top edge", shortTip, { 300, 20 }, { 0, 0, 400, 30 }, { 300 - s.x - 12, 0, s.x, s.y } },
        { "wider than the area", shortTip, { 30, 30 }, { 10, 10, 50, 200 }, { 10, 36, 50, s.y } },
        { "taller than the area", shortTip, { 30, 30 }, { 0, 0, 400, s.y - 4 }, { 54, 0, s.x, s.y - 4 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (lf.getTooltipBounds (row.text, row.mouse, row.area), row.expected) << row.what;

    // Long tips wrap into balanced lines no wider than 400.
    const auto layout = lf.layoutTooltipText (longTip);
    EXPECT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 400.0f);
    const auto big = lf.getTooltipBounds (longTip, { 10, 10 }, { 0, 0, 2000, 2000 });
    // 400 for the text plus 14 for the padding.
    EXPECT_LE (big.getWidth(), 414);
    EXPECT_EQ (big.getHeight(), tipSize (longTip).y);
    float shortest = 1.0e9f, longest = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto width = layout.getLine (i).getLineBoundsX().getLength();
        shortest = juce::jmin (shortest, width);
        longest = juce::jmax (longest, width);
    }
    // Balanced wrapping: the shortest line is more than 60% of the longest.
    EXPECT_GT (shortest, 0.6f * longest) << "lines should be of similar length";
}

TEST_F (TarnwellLookAndFeelTest, TooltipDrawsARoundedBoxWithCentredText)
{
    // A transparent canvas, so that the pixel left outside the rounded corner stays transparent.
    const auto image = keep (RenderProbe::draw (200, 40, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
    {
        lf.drawTooltip (g, "Hello", 200, 40);
    }), "tooltip");

    EXPECT_TRUE (image.getPixelAt (0, 0).isTransparent()) << "rounded corner";
    EXPECT_TRUE (near (image.getPixelAt (10, 20), lf.findColour (juce::TooltipWindow::backgroundColourId)));

    // Text is any pixel that differs from the tooltip background by more than 40; its box must
    // centre on the 200 x 40 area.
    const auto text = RenderProbe::boundsWhere (image, RenderProbe::differsFrom (lf.findColour (juce::TooltipWindow::backgroundColourId), 40));
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), 100, 3);
    EXPECT_NEAR (text.getCentreY(), 20, 4);
}

TEST_F (TarnwellLookAndFeelTest, PopupSectionHeaderSitsBottomLeftInItsColour)
{
    // Drawn 4 times larger, so positions can be read to a quarter unit; 800 x 96 is the 200 x 24
    // area scaled up.
    const float scale = 4.0f;
    const auto image = keep (RenderProbe::draw (800, 96, kBackdrop, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        lf.drawPopupMenuSectionHeader (g, { 0, 0, 200, 24 }, "Factory");
    }), "section-header");

    const auto text = RenderProbe::boundsWhere (image, RenderProbe::differsFrom (kBackdrop));
    ASSERT_FALSE (text.isEmpty());
    // The text starts between 12 and 14 units from the left.
    EXPECT_GE (text.getX(), 12 * 4);
    EXPECT_LE (text.getX(), 14 * 4);
    // A bottom at no more than 19 units is within 0.8 of the 24-unit height (19.2).
    EXPECT_LE (text.getBottom(), 19 * 4 + 1) << "within 0.8 of the area's height";
    EXPECT_GE (text.getBottom(), 16 * 4) << "aligned to the bottom";
    // The brightest pixel in the text's box is taken as the text colour.
    EXPECT_TRUE (near (RenderProbe::brightest (image, text), faceplateLabel, 3));
}

TEST_F (TarnwellLookAndFeelTest, ButtonBackgroundIgnoresTheColourArgument)
{
    juce::TextButton button;
    button.setSize (60, 24);

    // Draws the background for each state with red passed as the colour, which the checks then
    // show is never used.
    const auto faceOf = [&] (bool toggled, bool highlighted, bool down)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = keep (RenderProbe::draw (60, 24, kBackdrop, [&] (juce::Graphics& g)
        {
            lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        }), juce::String ("button-") + (toggled ? "on" : "off") + (highlighted ? "-hover" : "") + (down ? "-down" : ""));
        // Pixel (0, 12) on the left edge falls on the outline in every state.
        EXPECT_TRUE (near (image.getPixelAt (0, 12), borderIdle, 40)) << "outline";
        // Pixel (30, 12) is the middle of the face.
        return image.getPixelAt (30, 12);
    };

    EXPECT_TRUE (near (faceOf (false, false, false), backgroundPanel));
    EXPECT_TRUE (near (faceOf (false, true, false), borderIdle.brighter (0.2f)));
    EXPECT_TRUE (near (faceOf (false, false, true), borderIdle.brighter (0.2f)));
    EXPECT_TRUE (near (faceOf (true, true, true), accent));
}

//==============================================================================
TEST_F (TarnwellLookAndFeelTest, BypassPillShowsBypassWhateverItsTextAndWins)
{
    juce::ToggleButton a, b, c;
    styled (a, TarnwellLookAndFeel::bypassStyleProperty, 80, 24, "");
    styled (b, TarnwellLookAndFeel::bypassStyleProperty, 80, 24, "Something else");
    styled (c, TarnwellLookAndFeel::bypassStyleProperty, 80, 24, "BYPASS");
    // c has both keys, so its drawing shows which key takes precedence.
    c.getProperties().set (TarnwellLookAndFeel::indicatorToggleProperty, true);

    for (const bool on : { false, true })
    {
        a.setToggleState (on, juce::dontSendNotification);
        b.setToggleState (on, juce::dontSendNotification);
        c.setToggleState (on, juce::dontSendNotification);
        const auto imageA = keep (drawToggle (a, false, false), on ? "pill-empty-on" : "pill-empty-off");
        EXPECT_TRUE (RenderProbe::sameImage (imageA, keep (drawToggle (b, false, false), "pill-other-text")));
        EXPECT_TRUE (RenderProbe::sameImage (imageA, keep (drawToggle (c, false, false), "pill-with-indicator-key")))
            << "the bypass key wins over the indicator key";

        // Clipped 3 inside the pill so the outline is skipped; text is any pixel more than 20 away
        // from the panel colour.
        const auto text = RenderProbe::boundsWhere (imageA.getClippedImage ({ 3, 3, 74, 18 }), RenderProbe::differsFrom (backgroundPanel, 20));
        ASSERT_FALSE (text.isEmpty()) << "BYPASS is drawn";
        // The + 3 converts back from the clipped image; the text centres on the pill's middle, x
        // 40 of 80.
        EXPECT_NEAR (text.getCentreX() + 3, 40, 2);
        // Wider than 25, so the whole word is drawn and not a stray mark.
        EXPECT_GT (text.getWidth(), 25);

        // Accent only while on: in the outline and the text.
        const auto accentPixels = RenderProbe::countWhere (imageA, imageA.getBounds(), [] (juce::Colour p) { return near (p, accent, 24); });
        if (on)
            EXPECT_GT (accentPixels, 100);
        else
            EXPECT_EQ (accentPixels, 0);
    }
}

TEST_F (TarnwellLookAndFeelTest, BypassPillOutlineIsThickerWhenOn)
{
    juce::ToggleButton b;
    styled (b, TarnwellLookAndFeel::bypassStyleProperty, 80, 24);

    const auto outlineWidthAtMiddleLeft = [&] (bool on)
    {
        b.setToggleState (on, juce::dontSendNotification);
        // At a scale of 8, each unit of outline width becomes 8 pixels.
        const auto image = keep (drawToggle (b, false, false, 8.0f), on ? "pill-on-x8" : "pill-off-x8");
        int width = 0;
        // Scans the left half of the middle row (12 * 8) and counts pixels that are not the panel
        // colour, i.e. the outline's width.
        for (int x = 0; x < 40; ++x)
            if (! near (image.getPixelAt (x, 12 * 8), backgroundPanel, 12))
                ++width;
        return width;
    };

    // About 8 pixels is 1 unit when off, and about 12 pixels is 1.5 units when on.
    EXPECT_NEAR (outlineWidthAtMiddleLeft (false), 8, 2);
    EXPECT_NEAR (outlineWidthAtMiddleLeft (true), 12, 2);
}

TEST_F (TarnwellLookAndFeelTest, IndicatorLightShowsPinkOnlyWhenOn)
{
    juce::ToggleButton b;
    styled (b, TarnwellLookAndFeel::indicatorToggleProperty, 120, 20, "Solo");

    b.setToggleState (true, juce::dontSendNotification);
    const auto on = keep (drawToggle (b, false, false), "indicator-on");
    // Pixel (5, 10) is inside the light, (12, 10) falls on its halo, and (15, 10) is beyond it.
    EXPECT_TRUE (near (on.getPixelAt (5, 10), activeStatePink)) << "lit light";
    EXPECT_FALSE (near (on.getPixelAt (12, 10), kBackdrop)) << "halo";
    EXPECT_TRUE (near (on.getPixelAt (15, 10), kBackdrop)) << "halo ends before 13.2";

    b.setToggleState (false, juce::dontSendNotification);
    const auto off = keep (drawToggle (b, false, false), "indicator-off");
    // When off, the light's inside stays black and no pink pixel appears anywhere.
    EXPECT_TRUE (near (off.getPixelAt (5, 10), kBackdrop)) << "unlit light is an outline only";
    EXPECT_TRUE (near (off.getPixelAt (12, 10), kBackdrop));
    EXPECT_EQ (RenderProbe::countWhere (off, off.getBounds(), [] (juce::Colour p) { return near (p, activeStatePink, 30); }), 0);

    // Text is looked for right of x 14 only, past the light, and must begin between x 17 and 19.
    const auto text = RenderProbe::boundsWhere (off.getClippedImage ({ 14, 0, 106, 20 }), RenderProbe::differsFrom (kBackdrop));
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX() + 14, 17);
    EXPECT_LE (text.getX() + 14, 19);
}

TEST_F (TarnwellLookAndFeelTest, ToggleTextColoursByStateAndDimmedWhenDisabled)
{
    const float scale = 4.0f;
    // A parent, so that disabling it makes both buttons report themselves as disabled.
    juce::Component parent;
    juce::ToggleButton indicator, checkbox;
    styled (indicator, TarnwellLookAndFeel::indicatorToggleProperty, 120, 20, "lo");
    styled (checkbox, nullptr, 120, 20, "lo");
    parent.addAndMakeVisible (indicator);
    parent.addAndMakeVisible (checkbox);

    const auto textColour = [&] (juce::ToggleButton& b, bool highlighted, const juce::String& name)
    {
        const auto image = keep (drawToggle (b, highlighted, false, scale), name);
        // The brightest pixel right of 20 units is taken as the text's colour.
        return RenderProbe::brightest (image, { (int) (20 * scale), 0, image.getWidth(), image.getHeight() });
    };

    indicator.setToggleState (false, juce::dontSendNotification);
    // The indicator's text is the label colour at rest, brighter when hovered, and the primary
    // text colour when on; the checkbox uses the primary colour.
    EXPECT_TRUE (near (textColour (indicator, false, "indicator-rest"), faceplateLabel, 3));
    EXPECT_TRUE (near (textColour (indicator, true, "indicator-hover"), faceplateLabel.brighter (0.25f), 3));
    indicator.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (textColour (indicator, false, "indicator-on"), textPrimary, 3));
    EXPECT_TRUE (near (textColour (checkbox, false, "checkbox-enabled"), textPrimary, 3));

    indicator.setEnabled (false);
    // A disabled button's text is muted even while it is highlighted.
    EXPECT_TRUE (near (textColour (indicator, true, "indicator-disabled"), textMuted, 3));
    indicator.setEnabled (true);

    parent.setEnabled (false);
    // Disabling only the parent mutes the text of both styles.
    EXPECT_TRUE (near (textColour (indicator, false, "indicator-parent-disabled"), textMuted, 3));
    EXPECT_TRUE (near (textColour (checkbox, false, "checkbox-parent-disabled"), textMuted, 3));
}

TEST_F (TarnwellLookAndFeelTest, CheckboxBoxGeometryAndFill)
{
    juce::ToggleButton b;
    styled (b, nullptr, 100, 30, "Show tooltips");

    const auto boxArea = [&] (bool on, bool highlighted, const juce::String& name)
    {
        b.setToggleState (on, juce::dontSendNotification);
        const auto image = keep (drawToggle (b, highlighted, false), name);
        // Returns the image together with the bounds of what was drawn in the left strip, 18 x 30,
        // which holds the box and none of the text.
        return std::make_pair (image, RenderProbe::boundsWhere (image.getClippedImage ({ 0, 0, 18, 30 }), RenderProbe::differsFrom (kBackdrop, 4)));
    };

    const auto [rest, restBox] = boxArea (false, false, "checkbox-rest");
    // The box's outline is stroked 1.2 wide, centred on its edge.
    const auto strokedBox = [] (juce::Rectangle<float> box) { return box.expanded (0.6f).getSmallestIntegerContainer(); };
    // 16 x 16 at y (30 - 16) / 2 = 7, widened by half the stroke and rounded out to whole pixels.
    EXPECT_EQ (restBox, strokedBox ({ 0, 7, 16, 16 }).getIntersection ({ 0, 0, 18, 30 })) << "16 x 16, centred vertically, at x 0";
    EXPECT_TRUE (near (rest.getPixelAt (8, 15), kBackdrop)) << "no fill at rest";

    const auto [hover, hoverBox] = boxArea (false, true, "checkbox-hover");
    EXPECT_TRUE (near (hover.getPixelAt (8, 15), borderIdle.brighter (0.3f)));

    const auto [on, onBox] = boxArea (true, false, "checkbox-on");
    EXPECT_TRUE (near (on.getPixelAt (8, 15), accent));
    // x 2 lies inside the box but within 3 of its edge, so it stays black.
    EXPECT_TRUE (near (on.getPixelAt (2, 15), kBackdrop, 4)) << "fill inset by 3";

    // Pressed is drawn as hovered; the down flag is ignored in every style.
    for (const auto* key : { (const char*) nullptr, TarnwellLookAndFeel::indicatorToggleProperty, TarnwellLookAndFeel::bypassStyleProperty })
    {
        juce::ToggleButton t;
        styled (t, key, 100, 30, "Text");
        EXPECT_TRUE (RenderProbe::sameImage (drawToggle (t, true, true), drawToggle (t, true, false))) << (key ? key : "checkbox");
        EXPECT_TRUE (RenderProbe::sameImage (drawToggle (t, false, true), drawToggle (t, false, false))) << (key ? key : "checkbox");
        // Hover must change the drawing, so that the two checks above it compare something that
        // can differ.
        EXPECT_FALSE (RenderProbe::sameImage (drawToggle (t, true, false), drawToggle (t, false, false))) << "hover shows";
    }
}

TEST_F (TarnwellLookAndFeelTest, NarrowCheckboxBoxOverhangsItsStripAndHasNoText)
{
    juce::ToggleButton b;
    // 10 units is narrower than the 16-unit box.
    styled (b, nullptr, 10, 30, "Hidden");

    // Drawn 20 units in from the image edge, so the overhang is visible.
    const auto image = keep (drawToggle (b, false, false, 1.0f, { 20.0f, 0.0f }), "checkbox-narrow");
    // The bounds of everything drawn must equal the stroked box alone.
    const auto drawn = RenderProbe::boundsWhere (image, RenderProbe::differsFrom (kBackdrop, 4));
    // The box runs from -3 to 13 (17 to 33 here), its outline stroked 1.2 wide; no text is drawn.
    EXPECT_EQ (drawn, juce::Rectangle<float> (17, 7, 16, 16).expanded (0.6f).getSmallestIntegerContainer());
}
