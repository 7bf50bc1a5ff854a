/*
 * Checks the about overlay as a unit: its static text helpers, where its card and invisible
 * buttons sit on faces of several sizes, which inputs close it and whether each close is reported
 * as a mouse one, keyboard focus order, link opening, the tooltip switch and the pixels it paints.
 * Most tests build an OpenOverlay, which puts the overlay on a design-size 1152 x 476 face with
 * the look-and-feel set and counts closes through onClose; the layout test sizes a bare overlay
 * instead. Expected points are derived from the card's top-left corner cx, cy. Child order matters
 * throughout: index 0 is the full-size backdrop, 1 is CLOSE, 2 to 5 are the four links and the
 * last is the tooltip toggle.
 */
#include "editor/KorvaneAboutOverlay.h"
#include "style/Fonts.h"
#include "style/TarnwellLookAndFeel.h"
#include "style/TarnwellPalette.h"
#include "support/ForegroundTooltipWindow.h"
#include "support/MessagePump.h"
#include "support/RecordedLinks.h"
#include "support/RenderProbe.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <functional>

using KorvaneGUI::AboutOverlay;
namespace Company = OstrandProductInfo::Company;

namespace
{
// The card's top-left corner on the 1152 x 476 face.
constexpr int cx = (1152 - 340) / 2, cy = (476 - 286) / 2;

/** The overlay open over a design-size face, as the editor holds it. */
struct OpenOverlay
{
    // Passed to the overlay's constructor, so it must be declared before overlay; the tooltip test
    // reads it to see what the toggle wrote.
    std::atomic<bool> tooltipsEnabled { true };
    // Declared before face, so members in reverse order destroy face first; the destructor still
    // clears the face's pointer to it.
    TarnwellLookAndFeel lookAndFeel;
    juce::Component face;
    // Declared after face, so it is destroyed before its parent.
    AboutOverlay overlay { tooltipsEnabled };
    // Incremented by onClose; closedByMouse keeps the flag of the latest close only.
    int closes = 0;
    bool closedByMouse = false;

    OpenOverlay()
    {
        face.setLookAndFeel (&lookAndFeel);
        face.setBounds (0, 0, 1152, 476);
        face.setVisible (true);
        // Added hidden and shown only at the end, after its bounds and onClose are set.
        face.addChildComponent (overlay);
        overlay.setBounds (face.getLocalBounds());
        // Hides the overlay, as the owner's handler does in these tests, so they can check both
        // the count and isVisible after a close.
        overlay.onClose = [this] (bool byMouse)
        {
            ++closes;
            closedByMouse = byMouse;
            overlay.setVisible (false);
        };
        overlay.setVisible (true);
    }

    // Detaches the look-and-feel before any member is destroyed.
    ~OpenOverlay() { face.setLookAndFeel (nullptr); }

    // Coordinates are in overlay space, which equals face space because the overlay fills the face
    // from (0, 0).
    juce::Component* click (int x, int y) { return SyntheticMouse::clickAt (overlay, { x, y }); }

    // A reference dynamic_cast throws std::bad_cast if the last child is not a toggle, so a
    // reordering fails the test at once.
    juce::ToggleButton& tooltipToggle()
    {
        // The last child, as the constructor adds it.
        return dynamic_cast<juce::ToggleButton&> (*overlay.getChildComponent (overlay.getNumChildComponents() - 1));
    }
};
} // namespace

// Words are split at each single space, keeping empty ones; a word's letters are joined by one
// space and the words by two. " A" is an empty word and A, giving two spaces before A. Both
// columns go through fromUTF8, so the non-ASCII row compares decoded characters rather than bytes.
TEST (AboutOverlay, LetterSpacing)
{
    const struct
    {
        const char* text;
        const char* spaced;
    } rows[] {
        { "", "" },
        { "A", "A" },
        { "AB", "A B" },
        { "OSTRAND AUDIO", "O S T R A N D  A U D I O" },
        { "A  B", "A    B" }, // the empty word between two spaces adds its own separator
        { " A", "  A" },
        { "A ", "A  " },
        { "\xc3\x84\xc3\x96", "\xc3\x84 \xc3\x96" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (AboutOverlay::letterSpaced (juce::String::fromUTF8 (row.text)), juce::String::fromUTF8 (row.spaced)) << row.text;
}

TEST (AboutOverlay, TitleAndProductPageFollowTheOverrides)
{
    // Defaults come from the product info; each override replaces its default exactly as written,
    // with no upper-casing of the title.
    auto content = KorvaneProductInfo::aboutContent();
    EXPECT_EQ (AboutOverlay::titleFor (content), "THE KORVANE");
    EXPECT_EQ (AboutOverlay::productPageFor (content), Company::websiteBaseUrl + "the-korvane.html");

    content.titleOverride = "The Korvane (beta)";
    content.productPageUrlOverride = "https://elsewhere.example/korvane";
    EXPECT_EQ (AboutOverlay::titleFor (content), "The Korvane (beta)") << "shown as written";
    EXPECT_EQ (AboutOverlay::productPageFor (content), "https://elsewhere.example/korvane");

    // content() returns a reference to one object: two calls give the same address.
    EXPECT_EQ (&AboutOverlay::content(), &AboutOverlay::content()) << "made once";
    EXPECT_EQ (AboutOverlay::content().version, KorvaneProductInfo::version());
}

// The card origin is ((w - 340) / 2, (h - 286) / 2) in integer division: 1152 x 476 gives (406,
// 95); 339 x 285 gives (-1/2, -1/2), which C++ truncates to (0, 0); 300 x 200 gives (-20, -43), so
// the card may hang off the top-left.
TEST (AboutOverlay, CardAndButtonsSitCentredOnAnyFace)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> card;
    } rows[] {
        { 1152, 476, { 406, 95, 340, 286 } },
        { 341, 287, { 0, 0, 340, 286 } },
        { 339, 285, { 0, 0, 340, 286 } }, // halves round toward zero
        { 300, 200, { -20, -43, 340, 286 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height));
        std::atomic<bool> enabled { true };
        // Only setBounds is called, with no parent or look-and-feel, so the layout must follow
        // from resizing alone.
        AboutOverlay overlay (enabled);
        overlay.setBounds (0, 0, row.width, row.height);
        const auto x = row.card.getX(), y = row.card.getY();

        // Child order: the backdrop over the whole overlay, CLOSE, four 18-high link rows stacked
        // from y + 127, then the toggle. The backdrop and CLOSE both carry the title Close About.
        const std::pair<juce::String, juce::Rectangle<int>> expected[] {
            { "Close About", { 0, 0, row.width, row.height } },
            { "Close About", { x + 130, y + 256, 80, 24 } },
            { "Open " + Company::websiteDisplay, { x + 22, y + 127, 296, 18 } },
            { "Open The Korvane product page", { x + 22, y + 145, 296, 18 } },
            { "Open The Korvane User Guide", { x + 22, y + 163, 296, 18 } },
            { "Email " + Company::supportEmail, { x + 22, y + 181, 296, 18 } },
            { "Show tooltips", { x + 22, y + 236, 296, 24 } },
        };

        ASSERT_EQ (overlay.getNumChildComponents(), (int) std::size (expected));
        for (int i = 0; i < overlay.getNumChildComponents(); ++i)
        {
            auto* child = overlay.getChildComponent (i);
            EXPECT_EQ (child->getTitle(), expected[i].first) << i;
            EXPECT_EQ (child->getBounds(), expected[i].second) << i;
            EXPECT_TRUE (child->isVisible());
        }
    }
}

// Rectangle containment is half-open: the card covers x from cx to cx + 339 and y from cy to cy +
// 285, so cx + 340 and cy + 286 fall outside and close. CLOSE at (cx + 170, cy + 268) = (576, 363)
// lies inside its box, 536 to 615 by 351 to 374.
TEST (AboutOverlay, ClicksCloseOnlyOutsideTheCard)
{
    const struct
    {
        const char* what;
        int x, y;
        bool closes;
    } rows[] {
        { "dark area", 20, 20, true },
        { "just left of the card", cx - 1, cy + 40, true },
        { "on the card's right edge coordinate", cx + 340, cy + 40, true },
        { "on the card's bottom edge coordinate", cx + 60, cy + 286, true },
        { "card's top-left pixel", cx, cy, false },
        { "card's bottom-right pixel", cx + 339, cy + 285, false },
        { "title, on no button", cx + 170, cy + 30, false },
        { "CLOSE", cx + 170, cy + 268, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A fresh overlay for each row, so closes starts at 0.
        OpenOverlay open;
        open.click (row.x, row.y);
        EXPECT_EQ (open.closes, row.closes ? 1 : 0);
        EXPECT_EQ (open.overlay.isVisible(), ! row.closes);
    }
}

TEST (AboutOverlay, EscapeAndPressesByKeyboardCloseTheCardAndSaySo)
{
    // Goes through the accessibility handler's press action, the path a screen reader takes,
    // rather than through a mouse event.
    const auto press = [] (juce::Component& c)
    {
        c.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
        pumpMessages (5); // a button's press is delivered on the message loop
    };
    // CLOSE is found by hit-testing inside its 80 x 24 box, which spans cy + 256 to cy + 279.
    const auto closeButton = [] (OpenOverlay& open) -> juce::Component& { return *open.overlay.getComponentAt (cx + 170, cy + 270); };

    const struct
    {
        const char* what;
        std::function<void (OpenOverlay&)> act;
        bool closes, byMouse;
    } rows[] {
        { "Escape", [] (OpenOverlay& open) { EXPECT_TRUE (open.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, true, false },
        { "another key", [] (OpenOverlay& open) { EXPECT_FALSE (open.overlay.keyPressed (juce::KeyPress ('a'))); }, false, false },
        { "CLOSE clicked", [] (OpenOverlay& open) { open.click (cx + 170, cy + 268); }, true, true },
        { "a click outside", [] (OpenOverlay& open) { open.click (20, 20); }, true, true },
        { "Return on CLOSE", [&] (OpenOverlay& open)
          {
              // keyPressed must report the key as used; the press it causes arrives on the message
              // loop, hence the pump.
              EXPECT_TRUE (closeButton (open).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
              pumpMessages (5);
          }, true, false },
        { "Space on CLOSE", [&] (OpenOverlay& open)
          {
              EXPECT_TRUE (closeButton (open).keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
              pumpMessages (5);
          }, true, false },
        { "CLOSE pressed by a screen reader", [&] (OpenOverlay& open) { press (closeButton (open)); }, true, false },
        // Wherever the pointer is: the backdrop's title says what pressing it does.
        { "the backdrop pressed by a screen reader", [&] (OpenOverlay& open) { press (*open.overlay.getChildComponent (0)); }, true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        OpenOverlay open;
        // Seeded with the opposite of the expected flag, so a close that never writes byMouse is
        // caught.
        open.closedByMouse = ! row.byMouse;
        row.act (open);
        EXPECT_EQ (open.closes, row.closes ? 1 : 0);
        // The flag only means something when a close happened.
        if (row.closes)
        {
            EXPECT_EQ (open.closedByMouse, row.byMouse);
        }
    }
}

TEST (AboutOverlay, TabReachesTheCardsControlsOnlyInReadingOrder)
{
    OpenOverlay open;
    EXPECT_TRUE (open.overlay.isKeyboardFocusContainer()) << "Tab cycles inside it";

    juce::StringArray order;
    // The traverser lists only components that can take focus, in traversal order. The backdrop at
    // child 0 must be absent, and CLOSE comes last although it is child 1, so the order is not
    // plain child order.
    for (auto* c : open.overlay.createKeyboardFocusTraverser()->getAllComponents (&open.overlay))
        order.add (c->getTitle());

    EXPECT_EQ (order, juce::StringArray ("Open " + Company::websiteDisplay, juce::String ("Open The Korvane product page"), "Open The Korvane User Guide",
                                           "Email " + Company::supportEmail, "Show tooltips", "Close About"))
        << "the invisible backdrop takes no focus";
}

// Each y falls inside one 18-high link row: cy + 136 lies in the website row, cy + 127 to cy +
// 144, and each following row is 18 lower.
TEST (AboutOverlay, LinksOpenTheirAddressesAndKeepTheCardOpen)
{
    const struct
    {
        int y;
        juce::String address;
    } rows[] {
        { cy + 136, "https://ostrand-audio.example/" },
        { cy + 154, "https://ostrand-audio.example/the-korvane.html" },
        { cy + 172, KorvaneProductInfo::userGuideUrl() },
        { cy + 190, "mailto:" + Company::supportEmail },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.address);
        OpenOverlay open;
        // Created after the overlay and per row, so each row sees only the address its own click
        // opened.
        RecordedLinks links;
        open.click (cx + 170, row.y);
        EXPECT_EQ (links.opened, juce::StringArray (row.address));
        // A link click must leave the card open.
        EXPECT_EQ (open.closes, 0);
    }
}

TEST (AboutOverlay, TooltipSwitchSilencesEveryTipAndOpeningNeverChangesIt)
{
    OpenOverlay open;
    ForegroundTooltipWindow tips (&open.face, 500);
    // Reads the same atomic the overlay's toggle writes, so switching it off silences tips on
    // every component, including ones outside the overlay such as the knob.
    tips.shouldShowTips = [&] { return open.tooltipsEnabled.load(); };

    juce::TextButton knob;
    knob.setTooltip ("A knob");
    // The knob sits on the face, beside the overlay rather than in it.
    open.face.addAndMakeVisible (knob);
    auto* closeButton = open.overlay.getComponentAt (juce::Point<int> (cx + 170, cy + 270));
    ASSERT_NE (closeButton, nullptr);
    auto& toggle = open.tooltipToggle();

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (tips.getTipFor (knob), "A knob");
    EXPECT_EQ (tips.getTipFor (*closeButton), "Close");

    // The toggle's lower 4 units overlap CLOSE; the toggle, added later, takes the click.
    open.click (cx + 170, cy + 258);
    // The click landed on the toggle, not CLOSE: nothing closed and the setting flipped off.
    EXPECT_EQ (open.closes, 0);
    EXPECT_FALSE (open.tooltipsEnabled.load());
    EXPECT_EQ (tips.getTipFor (knob), "");
    EXPECT_EQ (tips.getTipFor (*closeButton), "");

    // Closing and reopening must show the stored setting rather than reset it.
    open.overlay.setVisible (false);
    open.overlay.setVisible (true);
    EXPECT_FALSE (toggle.getToggleState()) << "reopened, it shows the setting";
    EXPECT_FALSE (open.tooltipsEnabled.load());

    // Set elsewhere while closed: opening shows it without writing it back.
    open.overlay.setVisible (false);
    // Written directly while the overlay is closed; the next show must pick it up.
    open.tooltipsEnabled = true;
    int stateMessages = 0;
    // Counts state messages, so the test can prove that opening sets the toggle without notifying
    // anyone.
    toggle.onStateChange = [&] { ++stateMessages; };
    open.overlay.setVisible (true);
    EXPECT_TRUE (toggle.getToggleState());
    // With no state message, nothing writes the value back to the atomic.
    EXPECT_EQ (stateMessages, 0);
    EXPECT_TRUE (open.tooltipsEnabled.load());
    EXPECT_EQ (tips.getTipFor (knob), "A knob");
}

TEST (AboutOverlay, PaintsTheCardOverTheDarkenedFace)
{
    RenderProbe::DumpOnFailure dumps ("about-overlay");
    OpenOverlay open;
    // Rendered on white so the backdrop's darkening is exact: black at alpha 0xb8 (184) leaves 255
    // - 184 = 71 = 0x47 per channel.
    const auto image = dumps.add (RenderProbe::render (open.face, juce::Colours::white), "face");
    RenderProbe::savePng (image, "about-overlay");

    // Black at alpha 0xb8 over white.
    EXPECT_TRUE (RenderProbe::near (image.getPixelAt (10, 10), juce::Colour (0xff474747), 2)) << image.getPixelAt (10, 10).toString();
    // A point inside the card away from any text shows the plain raised surface.
    EXPECT_TRUE (RenderProbe::near (image.getPixelAt (cx + 8, cy + 120), TarnwellPalette::raisedSurface, 1));
    // Column cx is the card's left edge, where the outline is drawn.
    EXPECT_TRUE (RenderProbe::near (image.getPixelAt (cx, cy + 143), TarnwellPalette::borderIdle, 2)) << "outline";

    // The text column starts 22 in from the card's left and 18 down; rows are 296 wide, so their
    // centre is X + 148.
    const auto X = cx + 22, Y = cy + 18;
    // Bounds of what is drawn in a row, and whether its strongest pixel has the text's colour.
    const auto textIn = [&] (juce::Rectangle<int> row, juce::Colour colour)
    {
        // Finds pixels that differ from the card surface by more than 12, within the row only,
        // then moves the bounds back into image coordinates.
        const auto drawn = RenderProbe::boundsWhere (image.getClippedImage (row), RenderProbe::differsFrom (TarnwellPalette::raisedSurface, 12))
                               .translated (row.getX(), row.getY());
        // The brightest drawn pixel is checked as the text colour partly blended over the surface,
        // since glyph pixels need not reach the pure colour.
        const auto strongest = RenderProbe::brightest (image, drawn);
        EXPECT_TRUE (RenderProbe::isPartlyCovered (strongest, colour, TarnwellPalette::raisedSurface)) << strongest.toString() << " for " << colour.toString();
        return drawn;
    };

    const struct
    {
        const char* what;
        juce::Rectangle<int> row;
        juce::Colour colour;
    } rows[] {
        { "title", { X, Y, 296, 28 }, TarnwellPalette::textPrimary },
        { "tagline", { X, Y + 28, 296, 18 }, TarnwellPalette::textMuted },
        { "developer", { X, Y + 70, 296, 20 }, TarnwellPalette::textPrimary },
        { "company", { X, Y + 90, 296, 18 }, TarnwellPalette::textMuted },
        { "website", { X, Y + 108, 296, 18 }, TarnwellPalette::accent },
        { "product page", { X, Y + 126, 296, 18 }, TarnwellPalette::accent },
        { "user guide", { X, Y + 144, 296, 18 }, TarnwellPalette::accent },
        { "support mail", { X, Y + 162, 296, 18 }, TarnwellPalette::accent },
        { "footer", { X, Y + 180, 296, 14 }, TarnwellPalette::textMuted },
        { "version", { X, Y + 194, 296, 14 }, TarnwellPalette::textMuted },
    };

    // Each row's ink must be centred within 2 px of the column's middle and within 3 px of the
    // row's middle.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto text = textIn (row.row, row.colour);
        ASSERT_FALSE (text.isEmpty());
        EXPECT_NEAR (text.toFloat().getCentreX(), (float) X + 148.0f, 2.0f) << text.toString();
        EXPECT_NEAR (text.toFloat().getCentreY(), row.row.toFloat().getCentreY(), 3.0f) << text.toString();
    }

    // Each invisible link button lies over its painted text.
    for (int i = 0; i < 4; ++i)
    {
        // Children 2 to 5 are the link buttons. The painted rows start at Y + 108 = cy + 126, one
        // pixel above the first button's cy + 127, so the check is on the ink's bounds, not the
        // whole row.
        auto* link = open.overlay.getChildComponent (2 + i);
        const auto text = textIn ({ X, Y + 108 + 18 * i, 296, 18 }, TarnwellPalette::accent);
        EXPECT_TRUE (link->getBounds().contains (text)) << i << ": " << text.toString();
    }
}

TEST (AboutOverlay, EveryTextFitsItsRowWithoutAnEllipsis)
{
    const auto& fonts = Fonts::get();
    const auto& content = AboutOverlay::content();

    // The fonts and texts the card draws are listed here again; each must measure at most 296 wide
    // (the 340 card less 22 on each side), so none needs shortening.
    const std::pair<juce::String, juce::Font> rows[] {
        { AboutOverlay::titleFor (content), fonts.medium (20.0f) },
        { content.product.tagline, fonts.regular (10.0f) },
        { AboutOverlay::letterSpaced (Company::developerName.toUpperCase()), fonts.medium (12.0f) },
        { AboutOverlay::letterSpaced (Company::name.toUpperCase()), fonts.regular (10.0f) },
        { Company::websiteDisplay, fonts.regular (10.0f) },
        { Company::supportEmail, fonts.regular (10.0f) },
        { juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 ")) + Company::legalName, fonts.regular (10.0f) },
        { "v" + content.version, fonts.regular (10.0f) },
    };

    for (const auto& [text, font] : rows)
        EXPECT_LE (juce::GlyphArrangement::getStringWidth (font, text), 296.0f) << text;
}
