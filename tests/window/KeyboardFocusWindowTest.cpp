#include "editor/KorvaneEditorTiming.h"
#include "editor/PluginEditor.h"
#include "editor/host/KorvaneNativeWindow.h"
#include "engine/ParameterIds.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"
#include "support/WindowDriver.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef KeyPress // an X event type, not juce::KeyPress

// The keyboard on the plug-in window on a private X display: keys and clicks go through the
// window's peer, so focus moves, Tab and the focus-ring rule run as they do for a person.
using namespace WindowDriver;

namespace
{
constexpr int kLogoRingInset = 2; // the logo's ring lies 2 units outside the About hit area

struct KeyboardWindowTest : ::testing::Test
{
    PresetFolders folders;
    TheKorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    KeyboardWindowTest()
    {
        harness::prepare (processor, 48000.0, 64);
        editor.reset (processor.createEditor());
        editor->setTopLeftPosition (60, 40);
        showAsWindow (*editor);
    }

    ~KeyboardWindowTest() override
    {
        editor.reset();
        if (otherClient != nullptr)
            XCloseDisplay (otherClient);
    }

    /** Another client's window takes the X input focus from ours, and ours handles the loss. The
        handler is called here as well: on this display without a window manager the X server's
        focus events don't come reliably. */
    void anotherWindowTakesTheFocus()
    {
        if (otherClient == nullptr)
        {
            otherClient = XOpenDisplay (nullptr);
            ASSERT_NE (otherClient, nullptr);
            otherWindow = XCreateSimpleWindow (otherClient, DefaultRootWindow (otherClient), 0, 700, 40, 40, 0, 0, 0);
            XMapWindow (otherClient, otherWindow);
            XSync (otherClient, False);
        }

        XSetInputFocus (otherClient, otherWindow, RevertToPointerRoot, CurrentTime);
        XSync (otherClient, False);
        auto* peer = editor->getPeer();
        ASSERT_TRUE (waitFor ([&] { return ! peer->isFocused(); })) << "the other window never took the input focus";
        peer->handleFocusLoss();
        ASSERT_EQ (focused(), nullptr);
    }

    /** Our window gets the input focus back, and handles the gain. */
    void theWindowGetsTheFocusBack()
    {
        auto* peer = editor->getPeer();
        XSetInputFocus (otherClient, (::Window) peer->getNativeHandle(), RevertToPointerRoot, CurrentTime);
        XSync (otherClient, False);
        ASSERT_TRUE (waitFor ([&] { return peer->isFocused(); })) << "our window never got the input focus back";
        if (focused() == nullptr)
            peer->handleFocusGain();
    }

    ::Display* otherClient = nullptr;
    ::Window otherWindow = 0;

    juce::Component& content() { return *editor->findChildWithID ("nativeContent"); }

    /** The face's component with this title (widgets inside cards included). */
    juce::Component& titled (const juce::String& title)
    {
        auto* found = ComponentSearch::findByTitle (content(), title);
        if (found == nullptr)
            throw std::runtime_error ("no component titled " + title.toStdString());
        return *found;
    }

    juce::Component& about() { return *content().findChildWithID ("about"); }
    juce::Component& overlay() { return *about().getParentComponent()->getChildren().getLast(); }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    juce::Point<int> centreOf (juce::Component& c) { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()); }

    void tab (bool backwards = false)
    {
        pressKey (*editor, juce::KeyPress::tabKey, juce::ModifierKeys (backwards ? juce::ModifierKeys::shiftModifier : 0));
    }

    /** Keyboard focus reached with Tab from the control before `target` in the window's order. */
    void tabTo (juce::Component& target)
    {
        auto* before = editor->createKeyboardFocusTraverser()->getPreviousComponent (&target);
        ASSERT_NE (before, nullptr);
        before->grabKeyboardFocus();
        tab();
        ASSERT_EQ (focused(), &target);
    }

    juce::Image face() { return content().createComponentSnapshot (content().getLocalBounds()); }

    /** The share of points along the logo ring's left and right edges that are lit. */
    double logoRing (const juce::Image& picture)
    {
        const auto ring = about().getBounds().expanded (kLogoRingInset);
        int lit = 0, points = 0;
        for (int y = ring.getY() + 6; y < ring.getBottom() - 6; ++y)
            for (const auto x : { ring.getX(), ring.getRight() })
            {
                ++points;
                const auto brightest = juce::jmax (picture.getPixelAt (x - 1, y).getBrightness(), picture.getPixelAt (x, y).getBrightness());
                lit += brightest > 0.2f ? 1 : 0;
            }
        return (double) lit / (double) points;
    }

    /** Runs the message loop until `done` holds, for at most 10 s. */
    static bool waitFor (const std::function<bool()>& done) { return pumpUntil (done); }

    /** Lets the editor's 33 ms timers run a few times: for checks that something does not show. A
        timer of the same period started now has fired five times only after each of theirs, started
        earlier, has fired four times; a loaded machine may take longer than the 200 ms that takes. */
    static void someTicks()
    {
        struct Ticks : juce::Timer
        {
            int count = 0;
            void timerCallback() override { ++count; }
        } ticks;

        ticks.startTimer (KorvaneGUI::timerPeriodMs);
        pumpMessages (200);
        EXPECT_TRUE (waitFor ([&] { return ticks.count >= 5; })) << "the timers did not run";
    }
};

/** Pixels where `toggle` differs from a twin drawn the same way that never had focus: its ring. */
int ringInk (juce::ToggleButton& toggle)
{
    juce::ToggleButton twin (toggle.getButtonText());
    twin.getProperties() = toggle.getProperties();
    twin.setColour (juce::ToggleButton::textColourId, toggle.findColour (juce::ToggleButton::textColourId));
    twin.setLookAndFeel (&toggle.getLookAndFeel());
    twin.setToggleState (toggle.getToggleState(), juce::dontSendNotification);
    twin.setSize (toggle.getWidth(), toggle.getHeight());

    const auto drawn = toggle.createComponentSnapshot (toggle.getLocalBounds());
    const auto plain = twin.createComponentSnapshot (twin.getLocalBounds());
    twin.setLookAndFeel (nullptr);

    int differing = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            const auto a = drawn.getPixelAt (x, y), b = plain.getPixelAt (x, y);
            differing += std::abs ((int) a.getAlpha() - (int) b.getAlpha()) + std::abs ((int) a.getRed() - (int) b.getRed()) > 24 ? 1 : 0;
        }
    return differing;
}
} // namespace

//==============================================================================
TEST_F (KeyboardWindowTest, EveryToggleShowsItsRingForTabOnlyAndSpaceAndReturnToggleIt)
{
    const struct
    {
        const char* title;
        const char* parameterID;
    } toggles[] {
        { "Low Solo", ParameterIds::lowSolo },
        { "Mid Solo", ParameterIds::midSolo },
        { "High Solo", ParameterIds::highSolo },
        { "Auto Gain", ParameterIds::autoGain },
        { "Bypass", ParameterIds::bypass },
    };

    for (const auto& row : toggles)
    {
        SCOPED_TRACE (row.title);
        auto& toggle = dynamic_cast<juce::ToggleButton&> (titled (row.title));
        auto* parameter = processor.apvts.getRawParameterValue (row.parameterID);
        const auto start = parameter->load();

        tabTo (toggle);
        waitFor ([&] { return ringInk (toggle) > 60; });
        const auto tabbed = ringInk (toggle);
        EXPECT_GT (tabbed, 60) << "Tab shows the ring";
        if (juce::String (row.parameterID) == ParameterIds::lowSolo)
        {
            const auto around = face().getClippedImage (toggle.getBoundsInParent().expanded (12));
            RenderProbe::savePng (around.rescaled (around.getWidth() * 4, around.getHeight() * 4, juce::Graphics::lowResamplingQuality),
                                  "solo-toggle-focus-ring");
        }

        // A click toggles it and hides the ring, though the toggle keeps the focus.
        click (*editor, centreOf (toggle));
        moveMouse (*editor, { 5, 470 });
        waitFor ([&] { return ringInk (toggle) == 0; });
        EXPECT_NE (parameter->load(), start);
        EXPECT_EQ (focused(), &toggle);
        EXPECT_EQ (ringInk (toggle), 0) << "no ring after a click";

        pressKey (*editor, juce::KeyPress::spaceKey);
        EXPECT_EQ (parameter->load(), start) << "Space toggles";
        pressKey (*editor, juce::KeyPress::returnKey);
        EXPECT_NE (parameter->load(), start) << "Return toggles";
        pressKey (*editor, juce::KeyPress::returnKey);
        EXPECT_EQ (parameter->load(), start);
    }
}

//==============================================================================
TEST_F (KeyboardWindowTest, AboutFromTheKeyboardKeepsTabInTheCardAndEscapeBringsTheRingBackToTheLogo)
{
    // The logo comes first in the window's order: Tab from the last control wraps round to it.
    titled ("Bypass").grabKeyboardFocus();
    tab();
    ASSERT_EQ (focused(), &about());
    ASSERT_TRUE (waitFor ([&] { return logoRing (face()) > 0.8; })) << "Tab gives the logo its ring";

    pressKey (*editor, juce::KeyPress::returnKey);
    ASSERT_TRUE (overlay().isVisible());
    ASSERT_NE (focused(), nullptr);
    EXPECT_TRUE (overlay().isParentOf (focused())) << "the card takes the focus";

    // Tab and Shift-Tab cycle through the six controls of the card and never leave it.
    juce::StringArray forwards, backwards;
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_TRUE (overlay().isParentOf (focused())) << "Tab left the card for " << focused()->getTitle();
        forwards.add (focused()->getTitle());
        tab();
    }
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_TRUE (overlay().isParentOf (focused())) << "Shift-Tab left the card for " << focused()->getTitle();
        backwards.add (focused()->getTitle());
        tab (true);
    }
    const auto website = "Open " + OstrandProductInfo::Company::websiteDisplay;
    const auto email = "Email " + OstrandProductInfo::Company::supportEmail;
    EXPECT_EQ (forwards, juce::StringArray (website, juce::String ("Open The Korvane product page"), "Open The Korvane User Guide", email,
                                              "Show tooltips", "Close About", website));
    EXPECT_EQ (backwards, juce::StringArray (juce::String ("Open The Korvane product page"), website, "Close About", "Show tooltips", email,
                                               "Open The Korvane User Guide", "Open The Korvane product page"));

    // The focused link shows a ring around its text; it moves on with the focus.
    ASSERT_EQ (focused()->getTitle(), website);
    tab();
    const auto row = titled ("Open The Korvane product page").getBoundsInParent();
    const auto ringed = face().getClippedImage (row);
    RenderProbe::savePng (face(), "about-card-keyboard-focus");
    tab();
    const auto passed = face().getClippedImage (row);
    EXPECT_EQ (focused()->getTitle(), "Open The Korvane User Guide");
    int ringPixels = 0;
    for (int y = 0; y < row.getHeight(); ++y)
        for (int x = 0; x < row.getWidth(); ++x)
            ringPixels += ringed.getPixelAt (x, y) != passed.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (ringPixels, 60);

    pressKey (*editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (overlay().isVisible()) << "Escape closes the card";
    EXPECT_EQ (focused(), &about());
    EXPECT_TRUE (waitFor ([&] { return logoRing (face()) > 0.8; })) << "the ring is back on the logo";
}

TEST_F (KeyboardWindowTest, ClosingTheCardWithTheMouseLeavesNoRingOnTheLogo)
{
    const struct
    {
        const char* how;
        juce::Point<int> at;
        const char* artefact;
    } closes[] {
        { "CLOSE", { 576, 363 }, "close" }, // centred under the card's switch
        { "a click outside the card", { 200, 300 }, "outside" },
    };

    for (const auto& close : closes)
    {
        SCOPED_TRACE (close.how);

        // The Mid Drive knob holds the focus that a click gave it when the logo is clicked.
        click (*editor, centreOf (titled ("Mid Drive")));
        click (*editor, centreOf (about()));
        ASSERT_TRUE (overlay().isVisible());

        click (*editor, close.at);
        ASSERT_FALSE (overlay().isVisible());
        moveMouse (*editor, { 5, 470 });
        someTicks();
        const auto picture = face();
        RenderProbe::savePng (picture, juce::String ("about-closed-by-mouse-") + close.artefact);
        EXPECT_LT (logoRing (picture), 0.2);

        // The keyboard still leads somewhere.
        tab();
        EXPECT_NE (focused(), nullptr);
    }
}

TEST_F (KeyboardWindowTest, ACardOpenedWithTheMouseLeavesNoRingOnTheLogoEvenAfterTabHadGivenItOne)
{
    // The click on the logo takes its ring away, though the logo keeps the focus Tab gave it: the
    // card counts as opened with the mouse, so Escape hands the focus back without a ring.
    titled ("Bypass").grabKeyboardFocus();
    tab();
    ASSERT_EQ (focused(), &about());
    ASSERT_TRUE (waitFor ([&] { return logoRing (face()) > 0.8; })) << "Tab gives the logo its ring";

    click (*editor, centreOf (about()));
    ASSERT_TRUE (overlay().isVisible());
    ASSERT_NE (focused(), nullptr);
    EXPECT_TRUE (overlay().isParentOf (focused())) << "the card takes the focus";
    EXPECT_FALSE (OstrandGUI::isFocusRingShown (*focused())) << focused()->getTitle() << " shows a ring in a card opened with the mouse";

    pressKey (*editor, juce::KeyPress::escapeKey);
    ASSERT_FALSE (overlay().isVisible()) << "Escape closes the card";
    EXPECT_EQ (focused(), &about());
    EXPECT_FALSE (OstrandGUI::isFocusRingShown (about())) << "the logo holds its ring again";
    moveMouse (*editor, { 5, 470 });
    someTicks();
    const auto picture = face();
    RenderProbe::savePng (picture, "about-opened-by-mouse-after-tab-closed-by-escape");
    EXPECT_LT (logoRing (picture), 0.2) << "the logo is drawn with a ring";
}

TEST_F (KeyboardWindowTest, TheBackdropPressedByAccessibilityClosesTheCardWhereverThePointerIs)
{
    click (*editor, centreOf (about()));
    ASSERT_TRUE (overlay().isVisible());

    // The pointer rests on the card, where a click would keep it open.
    const auto onCard = editor->localPointToGlobal (overlay().getBoundsInParent().getCentre());
    juce::Desktop::setMousePosition (onCard);
    ASSERT_TRUE (waitFor ([&] { return juce::Desktop::getMousePosition() == onCard; }));

    auto& backdrop = *overlay().getChildComponent (0);
    ASSERT_EQ (backdrop.getTitle(), "Close About");
    EXPECT_FALSE (backdrop.getWantsKeyboardFocus());
    ASSERT_NE (backdrop.getAccessibilityHandler(), nullptr);
    backdrop.getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_TRUE (waitFor ([&] { return ! overlay().isVisible(); }));
}

//==============================================================================
TEST_F (KeyboardWindowTest, TabOrShiftTabAfterTheHostHeldTheInputFocusGoesOnFromTheControlThatHadIt)
{
    auto& solo = dynamic_cast<juce::ToggleButton&> (titled ("Low Solo"));
    auto* host = XOpenDisplay (nullptr);
    ASSERT_NE (host, nullptr);
    const auto hostWindow = XCreateSimpleWindow (host, DefaultRootWindow (host), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow (host, hostWindow);
    XSync (host, False);

    for (const bool backwards : { false, true })
    {
        SCOPED_TRACE (backwards ? "Shift-Tab" : "Tab");
        const auto traverser = editor->createKeyboardFocusTraverser();
        auto* const wanted = backwards ? traverser->getPreviousComponent (&solo) : traverser->getNextComponent (&solo);
        ASSERT_NE (wanted, nullptr);
        tabTo (solo);

        // The host's window takes the input focus (its menu, a dialog of its own), and the window
        // handles the loss: nothing of ours holds the keyboard focus, and the window remembers the
        // toggle. The window's handlers are called here as the X server's focus events call them in a
        // host; on this display without a window manager those events don't come reliably.
        XSetInputFocus (host, hostWindow, RevertToPointerRoot, CurrentTime);
        XSync (host, False);
        auto* peer = editor->getPeer();
        ASSERT_TRUE (waitFor ([&] { return ! peer->isFocused(); })) << "the host's window never took the input focus";
        peer->handleFocusLoss();
        ASSERT_EQ (focused(), nullptr);

        // The host forwards the key to our window, which takes the input focus back; then the
        // focus-in for that arrives.
        tab (backwards);
        ASSERT_TRUE (peer->isFocused()) << "the key gave our window no input focus";
        peer->handleFocusGain();

        EXPECT_TRUE (waitFor ([&] { return focused() == wanted; }))
            << "focused: " << (focused() != nullptr ? focused()->getTitle() : "nothing") << ", wanted " << wanted->getTitle();
        // No ring left behind on the logo, which the first Tab into the window would focus, nor on
        // the toggle the focus went on from.
        EXPECT_TRUE (waitFor ([&] { return logoRing (face()) < 0.2; })) << "logo ring: " << logoRing (face());
        EXPECT_EQ (ringInk (solo), 0);
    }

    XDestroyWindow (host, hostWindow);
    XCloseDisplay (host);
}

//==============================================================================
TEST_F (KeyboardWindowTest, AfterTheWindowHadLostTheInputFocusOnlyAControlFocusedByKeyboardShowsItsRingAgain)
{
    // The window loses the input focus to another window or a menu and gets it back: the control
    // that held the focus gets it back, with its ring only if the keyboard gave it the focus. Each
    // kind of control keeps its own ring state, so each is asked.
    auto& bypass = dynamic_cast<juce::ToggleButton&> (titled ("Bypass"));
    auto& knob = titled ("Mid Drive");
    auto& card = dynamic_cast<KorvaneGUI::ParameterCard&> (*knob.getParentComponent());
    auto& field = dynamic_cast<KorvaneGUI::CrossoverField&> (titled ("Low/Mid crossover"));
    auto& ab = dynamic_cast<OstrandGUI::OstrandKitButton&> (titled ("A/B compare"));

    const struct
    {
        const char* what;
        juce::Component& control;
        std::function<bool()> ringShown;
    } controls[] {
        { "toggle", bypass, [&] { return ringInk (bypass) > 0; } },
        { "knob card", knob, [&] { return card.isFocusRingShown(); } },
        { "crossover field", field, [&] { return field.isFocusRingShown(); } },
        { "kit button", ab, [&] { return ab.showFocusRing; } },
    };

    for (const auto& row : controls)
    {
        for (const bool byKeyboard : { true, false })
        {
            SCOPED_TRACE (juce::String (row.what) + (byKeyboard ? ", focused by Tab" : ", focused by a click"));
            if (byKeyboard)
                tabTo (row.control);
            else
                click (*editor, centreOf (row.control));
            ASSERT_EQ (focused(), &row.control);
            moveMouse (*editor, { 5, 470 });
            if (byKeyboard)
                EXPECT_TRUE (waitFor (row.ringShown)) << "no ring before the window went away";
            else
            {
                someTicks();
                EXPECT_FALSE (row.ringShown()) << "a ring before the window went away";
            }

            anotherWindowTakesTheFocus();
            // The rings' rules run while the window is away.
            someTicks();
            EXPECT_FALSE (row.ringShown()) << "a ring while the window is away";
            theWindowGetsTheFocusBack();
            ASSERT_EQ (focused(), &row.control);
            someTicks();
            if (byKeyboard)
                EXPECT_TRUE (row.ringShown()) << "no ring after the window got the focus back";
            else
                EXPECT_FALSE (row.ringShown()) << "a ring after the window got the focus back";

            // Tab goes on from there (from Bypass, the last, round to the logo).
            auto* const next = editor->createKeyboardFocusTraverser()->getNextComponent (&row.control);
            tab();
            EXPECT_EQ (focused(), next != nullptr ? next : &about());
        }
    }
}

TEST_F (KeyboardWindowTest, ARingDueToTabIsNotForgottenBecauseAnEarlierClickTookTheFocusToAnotherControl)
{
    // A click that moves the focus from one control to another is no window focus loss: the control
    // left behind forgets the click, so Tab back to it shows its ring.
    auto& bypass = dynamic_cast<juce::ToggleButton&> (titled ("Bypass"));
    click (*editor, centreOf (bypass));
    ASSERT_EQ (focused(), &bypass);
    click (*editor, centreOf (titled ("Mid Drive")));
    ASSERT_EQ (focused(), &titled ("Mid Drive"));
    moveMouse (*editor, { 5, 470 });
    someTicks();

    tabTo (bypass);
    EXPECT_TRUE (waitFor ([&] { return ringInk (bypass) > 60; })) << "Tab to Bypass shows no ring: " << ringInk (bypass);
}

//==============================================================================
TEST_F (KeyboardWindowTest, AFocusedUndoOrRedoThatDisablesItselfHandsTheFocusOnPastTheOtherOne)
{
    auto& undo = titled ("Undo");
    auto& redo = titled ("Redo");
    auto& strip = titled ("Preset");

    // Two undo steps, one on each of two parameters.
    auto* drive = processor.apvts.getParameter (ParameterIds::lowDriveDb);
    auto* mix = processor.apvts.getParameter (ParameterIds::lowMixPct);
    const auto start = drive->getValue();
    for (auto* parameter : { drive, mix })
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (0.7f);
        parameter->endChangeGesture();
    }
    ASSERT_TRUE (waitFor ([&] { return undo.isEnabled(); }));

    // By keyboard: Return on Undo twice undoes both steps. Redo, enabled by then, is passed over, so
    // Return pressed a third time can't redo what was just undone.
    tabTo (undo);
    pressKey (*editor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitFor ([&] { return redo.isEnabled(); }));
    EXPECT_EQ (focused(), &undo);
    pressKey (*editor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitFor ([&] { return ! undo.isEnabled(); }));
    EXPECT_EQ (focused(), &strip) << "focused: " << (focused() != nullptr ? focused()->getTitle() : "nothing");
    EXPECT_EQ (drive->getValue(), start);
    EXPECT_TRUE (waitFor ([&] { return dynamic_cast<KorvaneHeader::PresetStrip&> (strip).showFocusRing; }));

    // The other way: Return on Redo twice reapplies both, and the focus passes Undo by as well.
    tabTo (redo);
    pressKey (*editor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitFor ([&] { return undo.isEnabled(); }));
    pressKey (*editor, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitFor ([&] { return ! redo.isEnabled(); }));
    EXPECT_EQ (focused(), &strip) << "focused: " << (focused() != nullptr ? focused()->getTitle() : "nothing");
    EXPECT_NEAR (drive->getValue(), 0.7f, 1.0e-4f);

    // By mouse: the focus moves on the same way, without a ring.
    click (*editor, centreOf (undo));
    ASSERT_TRUE (waitFor ([&] { return redo.isEnabled(); }));
    click (*editor, centreOf (undo));
    ASSERT_TRUE (waitFor ([&] { return ! undo.isEnabled(); }));
    EXPECT_EQ (focused(), &strip) << "focused: " << (focused() != nullptr ? focused()->getTitle() : "nothing");
    someTicks();
    EXPECT_FALSE (dynamic_cast<KorvaneHeader::PresetStrip&> (strip).showFocusRing);
}

//==============================================================================
namespace
{
constexpr int xKeyPressEvent = 2, xKeyReleaseEvent = 3; // the X event types (KeyPress is undefined above)

/** The editor inside a window of another X client, as a host embeds it. The host's window takes the
    input focus; like some hosts it passes the keys it gets on to our window by XSendEvent, or, like
    others, it keeps them. */
struct EmbeddedKeyboardTest : KeyboardWindowTest
{
    ::Display* host = XOpenDisplay (nullptr);
    ::Window hostWindow = 0;
    static constexpr int hostWidth = 1400, hostHeight = 700;

    EmbeddedKeyboardTest()
    {
        if (host == nullptr)
            throw std::runtime_error ("no X display");

        hostWindow = XCreateSimpleWindow (host, DefaultRootWindow (host), 0, 0, hostWidth, hostHeight, 0, 0, 0);
        XMapWindow (host, hostWindow);
        XSync (host, False);

        editor->removeFromDesktop();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0, reinterpret_cast<void*> (hostWindow));
        editor->setVisible (true);
        pumpMessages (80);
    }

    ~EmbeddedKeyboardTest() override
    {
        editor.reset();
        XDestroyWindow (host, hostWindow);
        XCloseDisplay (host);
    }

    ::Window ours() { return (::Window) editor->getPeer()->getNativeHandle(); }

    void movePointer (juce::Point<int> rootPosition)
    {
        XWarpPointer (host, None, DefaultRootWindow (host), 0, 0, 0, 0, rootPosition.x, rootPosition.y);
        XSync (host, False);
    }

    /** A point of the host's window that ours does not cover. */
    static juce::Point<int> besideTheFace() { return { hostWidth - 40, hostHeight - 40 }; }

    /** The input focus goes to `window` (the host's own by default); the window handles the loss.
        Its handler is called as the X server's focus events call it, which on this display without
        a window manager don't come reliably. */
    void focusGoesTo (::Window window = 0)
    {
        XSetInputFocus (host, window != 0 ? window : hostWindow, RevertToPointerRoot, CurrentTime);
        XSync (host, False);
        auto* peer = editor->getPeer();
        ASSERT_TRUE (waitFor ([&] { return ! peer->isFocused(); })) << "the window kept the input focus";
        peer->handleFocusLoss();
        ASSERT_EQ (focused(), nullptr);
    }

    /** The host passes a key on to our window, pressed and let go, as a toolkit's embedding widget does. */
    void hostPassesOn (KeySym sym)
    {
        for (const auto type : { xKeyPressEvent, xKeyReleaseEvent })
        {
            XKeyEvent e {};
            e.type = type;
            e.display = host;
            e.window = ours();
            e.root = DefaultRootWindow (host);
            e.subwindow = None;
            e.time = CurrentTime;
            e.keycode = XKeysymToKeycode (host, sym);
            e.same_screen = True;
            XSendEvent (host, ours(), False, NoEventMask, reinterpret_cast<XEvent*> (&e));
        }
        XSync (host, False);
        pumpMessages (20);
    }
};
} // namespace

TEST_F (EmbeddedKeyboardTest, AnyKeyTheHostPassesOnActsOnTheControlThatHadTheFocusAndOnlyThenDoesItsRingShowWhileTheHostHasTheFocus)
{
    auto& drive = titled ("Low Drive");
    auto& card = dynamic_cast<KorvaneGUI::ParameterCard&> (*drive.getParentComponent());
    auto& bypass = dynamic_cast<juce::ToggleButton&> (titled ("Bypass"));
    auto& strip = dynamic_cast<KorvaneHeader::PresetStrip&> (titled ("Preset"));
    auto* driveValue = processor.apvts.getParameter (ParameterIds::lowDriveDb);
    auto* bypassValue = processor.apvts.getParameter (ParameterIds::bypass);

    // Until a key has come from the host, nothing says one will: no ring while the host has the
    // focus and the pointer is elsewhere.
    tabTo (drive);
    ASSERT_TRUE (waitFor ([&] { return card.isFocusRingShown(); }));
    movePointer (besideTheFace());
    focusGoesTo();
    someTicks();
    EXPECT_FALSE (card.isFocusRingShown()) << "a ring before any key came from the host";

    const auto start = driveValue->getValue();
    hostPassesOn (XK_Up);
    EXPECT_TRUE (waitFor ([&] { return focused() == &drive; })) << "the key did not give the knob its focus back";
    EXPECT_NEAR (driveValue->getValue(), start + 0.01f, 1.0e-4f) << "the key did not step the knob";
    EXPECT_TRUE (waitFor ([&] { return card.isFocusRingShown(); }));

    // Now that the host has passed a key on, the control shows its ring while the host has the focus,
    // and every key acts on it.
    const struct
    {
        const char* key;
        KeySym sym;
        juce::Component& control;
        std::function<bool()> ringShown;
        std::function<bool()> acted;
    } rows[] {
        { "Down", XK_Down, drive, [&] { return card.isFocusRingShown(); }, [&] { return std::abs (driveValue->getValue() - start) < 1.0e-4f; } },
        { "Page Down", XK_Page_Down, drive, [&] { return card.isFocusRingShown(); }, [&] { return focused() == &drive; } },
        { "Return", XK_Return, drive, [&] { return card.isFocusRingShown(); }, [&] { return card.getValueEditor() != nullptr; } },
        { "Space", XK_space, bypass, [&] { return ringInk (bypass) > 60; }, [&] { return bypassValue->getValue() > 0.5f; } },
        { "Return", XK_Return, bypass, [&] { return ringInk (bypass) > 60; }, [&] { return bypassValue->getValue() < 0.5f; } },
        { "Right", XK_Right, strip, [&] { return strip.showFocusRing; }, [&] { return harness::completeRecall (processor, "Init", 400); } },
        { "Tab", XK_Tab, strip, [&] { return strip.showFocusRing; }, [&] { return focused() != &strip && focused() != nullptr; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.key) + " on " + row.control.getTitle());
        if (focused() != &row.control)
            tabTo (row.control);
        ASSERT_TRUE (waitFor (row.ringShown)) << "no ring with the focus";
        focusGoesTo();
        EXPECT_TRUE (waitFor (row.ringShown)) << "no ring while the host has the focus";

        hostPassesOn (row.sym);
        EXPECT_TRUE (waitFor (row.acted)) << "the key did not act";
        if (row.sym != XK_Tab)
        {
            // The knob's Return opens its value field, which takes the focus.
            EXPECT_TRUE (focused() == &row.control || card.isParentOf (focused()))
                << "focused: " << (focused() != nullptr ? focused()->getTitle() : "nothing");
        }
        if (auto* entry = card.getValueEditor())
        {
            entry->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            ASSERT_TRUE (waitFor ([&] { return card.getValueEditor() == nullptr && focused() == &drive; }));
        }
    }
}

TEST_F (EmbeddedKeyboardTest, WhereTheHostKeepsTheKeysNoRingShowsUnlessThePointerIsWhereTheKeysGo)
{
    auto& drive = titled ("Low Drive");
    auto& card = dynamic_cast<KorvaneGUI::ParameterCard&> (*drive.getParentComponent());
    auto* driveValue = processor.apvts.getParameter (ParameterIds::lowDriveDb);

    tabTo (drive);
    ASSERT_TRUE (waitFor ([&] { return card.isFocusRingShown(); }));
    movePointer (besideTheFace());
    focusGoesTo();
    for (int i = 0; i < 3; ++i)
    {
        someTicks();
        EXPECT_FALSE (card.isFocusRingShown()) << "a ring where no key can come";
    }

    // The pointer in our window inside the host's: the X server sends the keys there.
    movePointer (editor->localPointToGlobal (centreOf (drive)));
    EXPECT_TRUE (waitFor ([&] { return card.isFocusRingShown(); })) << "no ring where the keys go";
    const auto start = driveValue->getValue();
    ASSERT_TRUE (WindowManager::type ({}, { "Up" }));
    EXPECT_TRUE (waitFor ([&] { return driveValue->getValue() > start + 0.005f; })) << "the key did not reach the knob";
    EXPECT_EQ (focused(), &drive);
}

TEST_F (EmbeddedKeyboardTest, TheControlDrawnAsFocusedWhileTheHostHasTheFocusIsNoLongerDrawnSoOnceAnotherWindowHasIt)
{
    auto& bypass = dynamic_cast<juce::ToggleButton&> (titled ("Bypass"));
    const auto other = XCreateSimpleWindow (host, DefaultRootWindow (host), 0, hostHeight + 10, 100, 100, 0, 0, 0);
    XMapWindow (host, other);
    XSync (host, False);

    // A key the host passes on first: from then on keys can come while the host's window has the focus.
    tabTo (bypass);
    movePointer (besideTheFace());
    focusGoesTo();
    hostPassesOn (XK_Tab);
    ASSERT_TRUE (waitFor ([&] { return focused() == &about(); }));
    tabTo (bypass);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        focusGoesTo();
        EXPECT_TRUE (waitFor ([&] { return ringInk (bypass) > 60; })) << "no ring while the host's window has the focus";

        XSetInputFocus (host, other, RevertToPointerRoot, CurrentTime);
        XSync (host, False);
        EXPECT_TRUE (waitFor ([&] { return ringInk (bypass) == 0; })) << "a ring while another window has the focus";
        someTicks();
        EXPECT_EQ (ringInk (bypass), 0) << "the ring came back while another window has the focus";

        XSetInputFocus (host, hostWindow, RevertToPointerRoot, CurrentTime);
        XSync (host, False);
        EXPECT_TRUE (waitFor ([&] { return ringInk (bypass) > 60; })) << "no ring once the host's window has the focus again";
        // The key goes on from Bypass, the last control, round to the first.
        hostPassesOn (XK_Tab);
        ASSERT_TRUE (waitFor ([&] { return focused() == &about(); }));
        tabTo (bypass);
    }

    XDestroyWindow (host, other);
}

//==============================================================================
TEST_F (KeyboardWindowTest, ASaveAsOrRenameBegunWithTheMouseLeavesNoRingOnThePresetStripAndOneBegunWithKeysLeavesOneWhoseKeysWork)
{
    // Under a window manager, which gives the input focus back to the window when a dialog closes.
    editor.reset();
    WindowManager::ScopedOpenbox openbox;
    ASSERT_TRUE (openbox.isRunning());
    editor.reset (processor.createEditor());
    editor->setTopLeftPosition (60, 40);
    showAsWindow (*editor);

    auto& strip = dynamic_cast<KorvaneHeader::PresetStrip&> (titled ("Preset"));
    const struct
    {
        const char* what;
        int menuId;
        bool byMouse;
    } rows[] {
        { "Save As by mouse", KorvaneHeader::PresetStrip::saveAsId, true },
        { "Rename by mouse", KorvaneHeader::PresetStrip::renameId, true },
        { "Save As by keys", KorvaneHeader::PresetStrip::saveAsId, false },
        { "Rename by keys", KorvaneHeader::PresetStrip::renameId, false },
    };

    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto name = "Preset " + juce::String (++n);
        processor.recallPresetFile (folders.writeUser ("Current " + juce::String (n)));
        ASSERT_TRUE (harness::completeRecall (processor, "Current " + juce::String (n), 400));

        // Some other control has the focus first; the menu opens from a click on the name, or Return
        // on the strip reached with Tab.
        tabTo (titled ("Bypass"));
        someTicks();
        if (row.byMouse)
            click (*editor, centreOf (strip));
        else
        {
            tabTo (strip);
            pressKey (*editor, juce::KeyPress::returnKey);
        }
        ASSERT_TRUE (waitFor ([] { return modalComponent() != nullptr; })) << "no menu came up";
        modalComponent()->exitModalState (row.menuId);

        auto* dialog = waitForDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (waitFor ([&] { return dialog->getPeer() != nullptr && dialog->getPeer()->isFocused(); }))
            << "the dialog never got the input focus";
        ASSERT_TRUE (WindowManager::type (name, { "Return" }));
        ASSERT_TRUE (waitFor ([&] { return strip.getOpenDialog() == nullptr; })) << "Return did not close it";
        ASSERT_TRUE (waitUntilNothingModal());
        ASSERT_TRUE (folders.userFile (name).existsAsFile());

        // The window gets the input focus back, as a window manager gives it after a dialog, and the
        // strip the keyboard focus.
        if (! editor->getPeer()->isFocused())
        {
            ASSERT_TRUE (WindowManager::run ({ "xdotool", "windowactivate", "--sync", juce::String (KorvaneGUI::getTopLevelWindowOf (*editor)) }));
        }
        ASSERT_TRUE (waitFor ([&] { return focused() == &strip; }))
            << "focused: " << (focused() != nullptr ? focused()->getTitle() : "nothing");
        moveMouse (*editor, { 5, 470 });
        someTicks();
        EXPECT_EQ (strip.showFocusRing, ! row.byMouse);

        // Where the ring shows, the strip's keys work: the right arrow steps to the next preset.
        if (! row.byMouse)
        {
            ASSERT_TRUE (WindowManager::type ({}, { "Right" }));
            EXPECT_TRUE (waitFor ([&] { return processor.getPresetIdentity().name != name; }))
                << "the right arrow did not step: " << processor.getPresetIdentity().name;
        }
    }
}
