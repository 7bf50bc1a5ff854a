/*
 * Tests the editor's update badge, its About card and the tooltip setting that card controls.
 * OpenEditor calls the editor's timerCallback by hand, so each test controls exactly which tick
 * the update check runs on. Each update test seeds the update service with a status or a
 * configuration before the editor opens, then checks what the badge shows on each tick. Some tests
 * use a scripted local HTTP server so they can hold a request open and count requests. The last
 * test sets the test-feed environment variable before building a configuration and unsets it at
 * the end, so later tests see the production feed.
 */
#include "editor/PluginEditor.h"
#include "style/Fonts.h"
#include "style/OstrandGUIPalette.h"
#include "support/OfflineUpdates.h"
#include "support/RecordedLinks.h"
#include "support/RenderProbe.h"
#include "support/ScriptedHttpServer.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using OstrandUpdate::Service;

namespace
{
// Nothing about the update check happens on the first 44 ticks; the 45th tick acts. At the 33 ms
// timer interval that EditorTest asserts, 45 ticks come to about 1.5 s.
constexpr int kTicksBeforeCheck = 44;

/** An editor over its own processor, driven tick by tick (its own timer never fires: nothing pumps
    the message loop).
*/
struct OpenEditor
{
    // Declared before editor so the reference is already bound when editor's default member
    // initializer calls createEditor on it.
    TheKorvaneAudioProcessor& processor;
    std::unique_ptr<TheKorvaneAudioProcessorEditor> editor { dynamic_cast<TheKorvaneAudioProcessorEditor*> (processor.createEditor()) };

    explicit OpenEditor (TheKorvaneAudioProcessor& p) : processor (p) {}

    // Assumes a child with this ID exists; every lookup below goes through this scaled face
    // component rather than through the editor itself.
    juce::Component& content() { return *editor->findChildWithID ("nativeContent"); }
    juce::Button& badge() { return dynamic_cast<juce::Button&> (*content().findChildWithID ("updateBadge")); }
    juce::Button& aboutButton() { return dynamic_cast<juce::Button&> (*content().findChildWithID ("about")); }

    // Searches only the face's direct children. Throwing makes a missing overlay fail the test
    // instead of handing back a dangling reference.
    KorvaneGUI::AboutOverlay& overlay()
    {
        for (auto* child : content().getChildren())
            if (auto* overlay = dynamic_cast<KorvaneGUI::AboutOverlay*> (child))
                return *overlay;
        throw std::logic_error ("no About overlay");
    }

    // The tooltip window is a child of the editor itself, not of the face, so this searches a
    // different list than overlay() does.
    OstrandTooltipWindow& tooltipWindow()
    {
        for (auto* child : editor->getChildren())
            if (auto* tips = dynamic_cast<OstrandTooltipWindow*> (child))
                return *tips;
        throw std::logic_error ("no tooltip window");
    }

    // Each call is one synchronous timer tick. A test that ticks 44 times and then once more can
    // therefore pin the exact tick on which the badge appears.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    /** A click at a point of the face, on whatever lies there. */
    juce::Component* clickFace (int x, int y) { return SyntheticMouse::clickAt (content(), { x, y }); }
};

// Sends the same event for mouseDown and mouseUp, so the button sees a click released inside
// itself and fires.
void press (juce::Component& c)
{
    const auto e = SyntheticMouse::at (c, c.getLocalBounds().getCentre().toFloat());
    c.mouseDown (e);
    c.mouseUp (e);
}

// Polls every 2 ms until the status leaves the given value or the deadline passes. Returns true
// only if the status changed, and re-reads it after the loop so a change right at the deadline
// still counts.
bool waitForStatusOtherThan (Service& service, int status, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (service.status.load() == status && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);
    return service.status.load() != status;
}
} // namespace

// A service seeded as updateAvailable leaves the badge hidden for 44 ticks and shows it on the
// 45th with version 1.2.0. Pressing it opens exactly one link, which RecordedLinks captures while
// it is in scope.
TEST (UpdateBadge, ShownOnTheFortyFifthTickForAnAvailableUpdate)
{
    OfflineUpdates::SeededService seeded (Service::updateAvailable, "1.2.0");
    TheKorvaneAudioProcessor processor;
    OpenEditor open (processor);
    auto& badge = open.badge();

    open.tick (kTicksBeforeCheck);
    EXPECT_FALSE (badge.isVisible());

    open.tick();
    ASSERT_TRUE (badge.isVisible());
    EXPECT_EQ (badge.getDescription(), "The Korvane 1.2.0 is available");
    EXPECT_EQ (badge.getButtonText(), "UPDATE AVAILABLE");
    EXPECT_EQ (badge.getTooltip(), "A newer version of The Korvane is available. Click to open the product page.");
    EXPECT_EQ (badge.getTitle(), "Update available: open The Korvane product page");

    RecordedLinks links;
    press (badge);
    EXPECT_EQ (links.opened, juce::StringArray ("https://ostrand-audio.example/the-korvane.html"));
}

// Up-to-date, failed and checking are all non-idle seeds. Over 200 ticks the editor neither shows
// the badge, nor changes the seeded status, nor starts the service's thread.
TEST (UpdateBadge, NoOtherStatusIsShownAndTheEditorNeverOverwritesIt)
{
    for (const auto status : { Service::upToDate, Service::failed, Service::checking })
    {
        SCOPED_TRACE (status);
        OfflineUpdates::SeededService seeded (status);
        TheKorvaneAudioProcessor processor;
        OpenEditor open (processor);

        open.tick (200);
        EXPECT_FALSE (open.badge().isVisible());
        EXPECT_EQ (seeded.service.status.load(), status);
        EXPECT_FALSE (seeded.service.isThreadRunning());
    }
}

// With an empty feed URL the service stays idle until the start tick, then fails at once without
// starting a thread. The badge stays hidden afterwards.
TEST (UpdateBadge, AConfigurationWithAnEmptyStringFailsOnTheStartTickWithoutAFetch)
{
    auto config = KorvaneProductInfo::updateConfig (KorvaneProductInfo::product());
    config.feedUrl = {};
    OfflineUpdates::SeededService seeded (config);
    TheKorvaneAudioProcessor processor;
    OpenEditor open (processor);

    open.tick (kTicksBeforeCheck);
    EXPECT_EQ (seeded.service.status.load(), Service::idle);
    open.tick();
    EXPECT_EQ (seeded.service.status.load(), Service::failed);
    EXPECT_FALSE (seeded.service.isThreadRunning());

    open.tick (100);
    EXPECT_FALSE (open.badge().isVisible());
}

// The server holds its reply until answer is set, so the first editor can be destroyed while the
// check is still running. The result must survive that editor, and later editors must reuse it
// without a second request.
TEST (UpdateBadge, OneCheckPerProcessOutlivesTheEditorThatStartedIt)
{
    std::atomic<bool> answer { false };
    const auto productId = OfflineUpdates::productId();
    ScriptedHttpServer server ([&] (auto& exchange)
    {
        // pause(5) is called again and again until the test releases the reply; the loop also ends
        // as soon as pause returns false.
        while (! answer && exchange.pause (5))
        {
        }
        // The feed reports "v1.2.0", but the badge description below reads "1.2.0", so the leading
        // v does not reach the badge text.
        exchange.respond (200, "{\"product\": \"" + productId + "\", \"latestStable\": \"v1.2.0\"}");
    });

    auto config = KorvaneProductInfo::updateConfig (KorvaneProductInfo::product());
    config.feedUrl = server.url ("/updates/" + productId + ".json");
    OfflineUpdates::SeededService seeded (config);
    TheKorvaneAudioProcessor processor;

    {
        OpenEditor first (processor);
        first.tick (kTicksBeforeCheck);
        EXPECT_EQ (seeded.service.status.load(), Service::idle) << "nothing starts before the 45th tick";
        first.tick();
        // The 45th tick moves the service from idle to checking. The badge stays hidden while the
        // reply is held back.
        EXPECT_EQ (seeded.service.status.load(), Service::checking);
        EXPECT_FALSE (first.badge().isVisible());
    } // closed while the feed is still being fetched

    answer = true;
    // Allows up to 10 s for the background fetch to finish once the reply is released.
    ASSERT_TRUE (waitForStatusOtherThan (seeded.service, Service::checking, 10000));
    EXPECT_EQ (seeded.service.status.load(), Service::updateAvailable);

    // Each later editor still waits for its own 45th tick before showing the badge, even though
    // the result is already known.
    for (int i = 0; i < 2; ++i)
    {
        OpenEditor later (processor);
        later.tick (kTicksBeforeCheck);
        EXPECT_FALSE (later.badge().isVisible());
        later.tick();
        EXPECT_TRUE (later.badge().isVisible());
        EXPECT_EQ (later.badge().getDescription(), "The Korvane 1.2.0 is available");

        // The page is the build's own, whatever the feed said.
        RecordedLinks links;
        press (later.badge());
        EXPECT_EQ (links.opened, juce::StringArray ("https://ostrand-audio.example/the-korvane.html"));
    }

    // Three editors opened across the test, yet the server saw a single request.
    EXPECT_EQ (server.getRequestCount(), 1);
}

// Checks where the badge sits and how it draws, from two renders: one at rest and one hovered.
TEST (UpdateBadge, SitsRightOfTheTitleAndDrawsItsWholeTextInPink)
{
    RenderProbe::DumpOnFailure dumps ("update-badge");
    TheKorvaneAudioProcessor processor;
    OpenEditor open (processor);
    auto& badge = dynamic_cast<juce::TextButton&> (open.badge());
    juce::Component* undo = nullptr;
    for (auto* child : open.content().getChildren())
        if (child->getTitle() == "Undo")
            undo = child;
    ASSERT_NE (undo, nullptr);

    // 20 units right of the centred title's right edge, at least 20 before the undo button.
    juce::GlyphArrangement title;
    title.addLineOfText (OstrandLookAndFeelBase::getBrandTitleFont(), "THE KORVANE.", 0.0f, 0.0f);
    // 576 is half the design width, where the title is centred. The title's right edge is 576 plus
    // half the width of its glyph box.
    const auto titleRight = 576 + (int) (title.getBoundingBox (0, -1, true).getWidth() / 2.0f);
    // For example, if titleRight were 700 and the undo button sat at x 796, the width would be
    // min(150, 796 - 700 - 40) = 56.
    EXPECT_EQ (badge.getBounds(), juce::Rectangle<int> (titleRight + 20, 28, juce::jmin (150, undo->getX() - titleRight - 40), 20));

    auto& lookAndFeel = badge.getLookAndFeel();
    const auto draw = [&] (bool highlighted)
    {
        // Draws the background and text on black, passing red as the background colour. Any
        // background fill would therefore show at (1, 1), which is checked below.
        return dumps.add (RenderProbe::draw (badge.getWidth(), badge.getHeight(), juce::Colours::black, [&] (juce::Graphics& g)
                                             {
                                                 lookAndFeel.drawButtonBackground (g, badge, juce::Colours::red, highlighted, false);
                                                 lookAndFeel.drawButtonText (g, badge, highlighted, false);
                                             }),
                          highlighted ? "hovered" : "resting");
    };

    const auto resting = draw (false);
    const auto hovered = draw (true);
    // The text's extent is every pixel that differs from black by more than a tolerance of 8.
    const auto text = RenderProbe::boundsWhere (resting, RenderProbe::differsFrom (juce::Colours::black, 8));

    // Whole: as wide as the string set in the badge's font, and inside the badge.
    const auto stringWidth = juce::GlyphArrangement::getStringWidth (Fonts::get().medium (9.0f).withExtraKerningFactor (0.14f), badge.getButtonText());
    EXPECT_LE (stringWidth, (float) badge.getWidth());
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GT (text.getX(), 0);
    EXPECT_LT (text.getRight(), badge.getWidth());
    // Drawn text no narrower than the string's measured width less 4 means the whole string was
    // drawn, not a shortened form.
    EXPECT_GE ((float) text.getWidth(), stringWidth - 4.0f) << text.toString();
    EXPECT_NEAR (text.toFloat().getCentreX(), (float) badge.getWidth() / 2.0f, 2.0f);

    // No background; text at alpha 0xd1 at rest, opaque under the mouse.
    EXPECT_EQ (resting.getPixelAt (1, 1), juce::Colour (0xff000000));
    const auto pink = OstrandGUIPalette::brandPink;
    EXPECT_TRUE (RenderProbe::isPartlyCovered (RenderProbe::brightest (hovered, text), pink, juce::Colours::black));

    // On black, the red channel of the pink text scales with its alpha. The ratio of the two sums
    // should therefore be 0xd1 / 255, about 0.82.
    double restingSum = 0.0, hoveredSum = 0.0;
    for (int y = 0; y < badge.getHeight(); ++y)
        for (int x = 0; x < badge.getWidth(); ++x)
        {
            restingSum += resting.getPixelAt (x, y).getRed();
            hoveredSum += hovered.getPixelAt (x, y).getRed();
        }
    EXPECT_NEAR (restingSum / hoveredSum, 0xd1 / 255.0, 0.01);
}

// Clicking the logo shows the overlay over the whole face. A click inside the card keeps it open;
// a click outside closes it.
TEST (EditorAbout, LogoOpensTheCardAboveEverythingAndAClickOutsideClosesIt)
{
    OfflineUpdates::SeededService seeded (Service::updateAvailable, "1.2.0");
    TheKorvaneAudioProcessor processor;
    OpenEditor open (processor);
    open.tick (kTicksBeforeCheck + 1);
    ASSERT_TRUE (open.badge().isVisible());

    auto& overlay = open.overlay();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), open.content().getLocalBounds());

    const auto logo = open.aboutButton().getBounds().getCentre();
    EXPECT_EQ (open.clickFace (logo.x, logo.y), &open.aboutButton());
    ASSERT_TRUE (overlay.isVisible());
    // The overlay must be the last child so it is drawn and hit-tested in front of the badge.
    EXPECT_EQ (open.content().getChildren().getLast(), &overlay) << "in front of the badge";
    EXPECT_FALSE (open.aboutButton().hasKeyboardFocus (false));

    // The card covers the face: the badge and the logo no longer take clicks.
    const auto badge = open.badge().getBounds().getCentre();
    // Hit-testing at the badge's centre now lands inside the overlay, so the overlay takes clicks
    // meant for the badge.
    EXPECT_TRUE (overlay.isParentOf (open.content().getComponentAt (badge)));

    open.clickFace (576, 200); // inside the card
    EXPECT_TRUE (overlay.isVisible());
    // Once the card is open, the logo's position lies on the overlay but outside the card, which
    // closes it.
    open.clickFace (logo.x, logo.y); // outside it
    EXPECT_FALSE (overlay.isVisible());
}

// The tooltip setting toggled in the card holds for the life of one editor. A new editor over the
// same processor starts with tooltips on.
TEST (EditorAbout, ShowTooltipsLastsAsLongAsTheEditor)
{
    TheKorvaneAudioProcessor processor;

    {
        OpenEditor open (processor);
        auto& tips = open.tooltipWindow();
        ASSERT_TRUE (tips.shouldShowTips != nullptr);
        EXPECT_TRUE (tips.shouldShowTips());

        press (open.aboutButton());
        // Assumes the toggle is the overlay's last child.
        auto* toggle = dynamic_cast<juce::ToggleButton*> (open.overlay().getChildComponent (open.overlay().getNumChildComponents() - 1));
        ASSERT_NE (toggle, nullptr);
        EXPECT_TRUE (toggle->getToggleState());
        press (*toggle);
        EXPECT_FALSE (tips.shouldShowTips());

        // (5, 5) lies outside the card, so this click closes it before the logo reopens it.
        open.clickFace (5, 5);
        press (open.aboutButton());
        EXPECT_FALSE (toggle->getToggleState()) << "reopened, it shows the setting";
        EXPECT_FALSE (tips.shouldShowTips());
    } // closed with the card open

    OpenEditor next (processor);
    EXPECT_TRUE (next.tooltipWindow().shouldShowTips()) << "a new editor starts with tooltips on";
    EXPECT_FALSE (next.overlay().isVisible());
}

// The badge joins the focus order between the preset strip and the A/B button only once it is
// visible.
TEST (EditorAbout, TheBadgeTakesItsPlaceInTheFocusOrderOnlyOnceShown)
{
    OfflineUpdates::SeededService seeded (Service::updateAvailable, "1.2.0");
    TheKorvaneAudioProcessor processor;
    OpenEditor open (processor);
    juce::Component* strip = nullptr;
    juce::Component* ab = nullptr;
    for (auto* child : open.content().getChildren())
    {
        if (child->getTitle() == "Preset")
            strip = child;
        if (child->getTitle() == "A/B compare")
            ab = child;
    }
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (ab, nullptr);

    // Builds a fresh traverser for each query so it reflects the badge's current visibility.
    const auto next = [&] (juce::Component* from) { return open.editor->createKeyboardFocusTraverser()->getNextComponent (from); };
    EXPECT_EQ (next (strip), ab);

    open.tick (kTicksBeforeCheck + 1);
    ASSERT_TRUE (open.badge().isVisible());
    EXPECT_EQ (next (strip), &open.badge());
    EXPECT_EQ (next (&open.badge()), ab);
}

// Only a loopback http address in the environment variable replaces the feed URL. Every other
// value, or no value at all, leaves the production feed, and the product ID, page URL and version
// always stay the production ones.
TEST (UpdateBadge, OnlyALoopbackFeedMayReplaceTheProductsOwnInTests)
{
    const auto production = KorvaneProductInfo::updateConfig (KorvaneProductInfo::product());
    const struct
    {
        const char* setting;
        bool replaces;
    } rows[] {
        { nullptr, false },
        { "http://127.0.0.1:8123/feed.json", true },
        { "http://localhost/feed.json", true },
        { "https://elsewhere.example/feed.json", false },
        { "http://elsewhere.example/feed.json", false },
        { "file:///tmp/feed.json", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.setting != nullptr ? row.setting : "unset");
        // setenv with overwrite set to 1 replaces the previous row's value. Removing the variable
        // is the only way to test the unset row.
        if (row.setting != nullptr)
            setenv ("KORVANE_TEST_UPDATE_FEED", row.setting, 1);
        else
            unsetenv ("KORVANE_TEST_UPDATE_FEED");

        const auto config = TheKorvaneAudioProcessorEditor::makeUpdateConfig();
        EXPECT_EQ (config.feedUrl, row.replaces ? juce::String (row.setting) : production.feedUrl);
        EXPECT_EQ (config.productId, production.productId);
        EXPECT_EQ (config.pageUrl, production.pageUrl);
        EXPECT_EQ (config.currentVersion, production.currentVersion);
    }

    // Leaves the variable unset so later tests build the production configuration.
    unsetenv ("KORVANE_TEST_UPDATE_FEED");
}
