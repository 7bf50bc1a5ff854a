/*
 * Tests the kit's own buttons, undo/redo and A/B compare, as one typed suite, then each one's
 * drawing, then framework toggle and text buttons that share the kit's key handling and focus-ring
 * rule. In the typed tests the two buttons share one table of expectations with a single
 * difference: only the undo/redo button refuses keys, clicks and accessibility presses while
 * disabled. paintOf draws a component onto black at an optional scale, and the pixel checks
 * compare its output with palette colours within small tolerances.
 */
#include "style/OstrandGUIPalette.h"
#include "style/OstrandKitButtons.h"
#include "style/OstrandLookAndFeelBase.h"
#include "style/TarnwellLookAndFeel.h"
#include "style/TarnwellPalette.h"
#include "support/MessagePump.h"
#include "support/RenderProbe.h"

#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>

using namespace OstrandGUI;
using RenderProbe::near;

using WindowDriver::mouseAt;

namespace
{
const juce::Colour kBackdrop { 0xff000000 };

// The image is the component's size times scale, so scale 4 gives a larger picture of the same
// drawing for finer pixel checks.
juce::Image paintOf (juce::Component& c, float scale = 1.0f)
{
    return RenderProbe::draw ((int) ((float) c.getWidth() * scale), (int) ((float) c.getHeight() * scale), kBackdrop, [&] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
    });
}

// True only for the undo/redo button, the one type whose key, click and press handling honours the
// enabled state.
template <typename KitButton>
constexpr bool checksEnabled = std::is_same_v<KitButton, OstrandUndoRedoButton>;

template <typename KitButton>
struct KitButtonTest : ::testing::Test
{
    KitButton button;
    int clicks = 0;

    KitButtonTest() { button.setSize (30, 24); }
    // onClick stays unset until wire is called, so tests can try both cases.
    void wire() { button.onClick = [this] { ++clicks; }; }
};

using KitButtons = ::testing::Types<OstrandUndoRedoButton, OstrandABCompareButton>;
TYPED_TEST_SUITE (KitButtonTest, KitButtons);
} // namespace

TYPED_TEST (KitButtonTest, StartsWithTheKitDefaults)
{
    EXPECT_TRUE (this->button.getWantsKeyboardFocus());
    EXPECT_EQ (this->button.idleColour, OstrandGUIPalette::textMuted);
    EXPECT_FALSE (this->button.showFocusRing);
    EXPECT_FALSE (this->button.focusByMouse);
    EXPECT_FALSE ((bool) this->button.onClick);
}

TYPED_TEST (KitButtonTest, KeysSpaceAndReturnPressWhateverTheModifiers)
{
    const struct
    {
        const char* name;
        juce::KeyPress key;
        bool activates;
    } keys[] {
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey), true },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true },
        { "Shift+Return", juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), true },
        { "Ctrl+Space", juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0), true },
        { "a", juce::KeyPress ('a'), false },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), false },
    };

    // Every key is tried enabled and disabled, with and without onClick, on the same button reset
    // each time.
    for (const auto& key : keys)
        for (const bool enabled : { true, false })
            for (const bool wired : { true, false })
            {
                SCOPED_TRACE (juce::String (key.name) + (enabled ? " enabled" : " disabled") + (wired ? " with onClick" : " without onClick"));
                this->clicks = 0;
                this->button.onClick = nullptr;
                if (wired)
                    this->wire();
                this->button.setEnabled (enabled);

                // The A/B button acts even while disabled; an activating key is reported handled
                // even when no onClick is set.
                const bool live = enabled || ! checksEnabled<TypeParam>;
                EXPECT_EQ (this->button.keyPressed (key.key), key.activates && live);
                EXPECT_EQ (this->clicks, key.activates && live && wired ? 1 : 0);
            }
}

TYPED_TEST (KitButtonTest, MouseClicksRunOnlyWhenReleasedInside)
{
    this->wire();

    const struct
    {
        const char* what;
        juce::Point<float> release;
        bool enabled;
        int clicks;
    } rows[] {
        { "inside", { 15, 12 }, true, 1 },
        { "top-left pixel", { 0, 0 }, true, 1 },
        { "right edge (outside)", { 30, 12 }, true, 0 },
        { "left of it", { -1, 12 }, true, 0 },
        { "below it", { 15, 40 }, true, 0 },
        { "inside, disabled", { 15, 12 }, false, checksEnabled<TypeParam> ? 0 : 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        this->clicks = 0;
        this->button.focusByMouse = false;
        this->button.setEnabled (row.enabled);

        // mouseDown at the centre sets focusByMouse; the click only counts if the release lands
        // inside, and x 30 on a 30-wide button is already outside.
        this->button.mouseDown (mouseAt (this->button, { 15, 12 }));
        EXPECT_TRUE (this->button.focusByMouse);
        this->button.mouseUp (mouseAt (this->button, row.release));
        EXPECT_EQ (this->clicks, row.clicks);
    }
}

TYPED_TEST (KitButtonTest, AccessibilityPressChecksEnabledAtThePress)
{
    this->wire();
    const auto handler = this->button.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::toggle));
    // A plain press button: no toggle action and no value.
    EXPECT_EQ (handler->getValueInterface(), nullptr);

    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (this->clicks, 1) << "positive case first";

    // The handler was made while enabled; what counts is the state at the press.
    this->button.setEnabled (false);
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    // The undo/redo button ignores the press while disabled; the A/B button counts it.
    EXPECT_EQ (this->clicks, checksEnabled<TypeParam> ? 1 : 2);

    this->button.setEnabled (true);
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (this->clicks, checksEnabled<TypeParam> ? 2 : 3);

    // A press with onClick cleared is made with nothing checked after it; it only has to run.
    this->button.onClick = nullptr;
    handler->getActions().invoke (juce::AccessibilityActionType::press);
}

TYPED_TEST (KitButtonTest, FocusRingOnlyForKeyboardFocus)
{
    auto& b = this->button;

    // Focus from a click: no ring while that focus lasts.
    b.focusByMouse = true;
    // Taking focus again while focusByMouse stays set still shows no ring.
    updateFocusRing (b, true);
    EXPECT_FALSE (b.showFocusRing);
    updateFocusRing (b, true);
    EXPECT_FALSE (b.showFocusRing);

    // Focus leaves: the mouse flag is forgotten.
    updateFocusRing (b, false);
    EXPECT_FALSE (b.focusByMouse);
    EXPECT_FALSE (b.showFocusRing);

    // Focus comes back by keyboard: ring.
    updateFocusRing (b, true);
    EXPECT_TRUE (b.showFocusRing);

    // A click while focused hides it.
    b.focusByMouse = true;
    updateFocusRing (b, true);
    EXPECT_FALSE (b.showFocusRing);

    // Headless, nothing has keyboard focus: the convenience form sees no focus.
    b.showFocusRing = true;
    updateFocusRing (b);
    EXPECT_FALSE (b.showFocusRing);
    EXPECT_FALSE (b.focusByMouse);
}

TYPED_TEST (KitButtonTest, FocusRingIsDrawnEvenWhenDisabledAndZeroSizePaints)
{
    RenderProbe::DumpOnFailure dumps ("kit-button-focus-ring");
    auto& b = this->button;
    b.setEnabled (false);
    b.showFocusRing = true;

    const auto image = dumps.add (paintOf (b), "ring");
    // The ring's stroke covers x 0 to 1.2, so pixel 0 shows its full colour.
    EXPECT_TRUE (near (image.getPixelAt (0, 12), kBackdrop.overlaidWith (OstrandGUIPalette::textMuted.withAlpha ((juce::uint8) 0x8c)), 3));

    b.showFocusRing = false;
    EXPECT_TRUE (near (dumps.add (paintOf (b), "no-ring").getPixelAt (0, 12), kBackdrop, 2));

    // Zero and one-pixel sizes only have to paint with the ring on; nothing is checked in the
    // image.
    for (const auto& size : { juce::Point<int> (0, 0), { 0, 20 }, { 20, 0 }, { 1, 1 } })
    {
        b.setSize (size.x, size.y);
        b.showFocusRing = true;
        juce::Image image2 (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
        juce::Graphics g (image2);
        b.paint (g);
    }
}

//==============================================================================
TEST (UndoRedoButton, RedoIsTheUndoGlyphMirrored)
{
    RenderProbe::DumpOnFailure dumps ("undo-redo-mirror");
    OstrandUndoRedoButton undo, redo;
    undo.setSize (40, 40);
    redo.setSize (40, 40);
    // isRedo is the only difference between the two buttons.
    redo.isRedo = true;

    const auto u = dumps.add (paintOf (undo), "undo");
    const auto r = dumps.add (paintOf (redo), "redo");

    // Counts the undo glyph's drawn pixels and the pixels where redo differs from undo flipped
    // left to right (x to 39 - x); at most 4 of 1600 may differ.
    int mismatches = 0, drawn = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            if (! near (u.getPixelAt (x, y), kBackdrop, 8))
                ++drawn;
            if (! near (r.getPixelAt (x, y), u.getPixelAt (39 - x, y), 12))
                ++mismatches;
        }

    EXPECT_GT (drawn, 60);
    EXPECT_LE (mismatches, 4);

    // The undo head sits at the upper right end of the arc, the redo head at the upper left.
    const auto upper = [] (const juce::Image& image, bool rightHalf)
    {
        // Pixels off the backdrop in the top 14 rows of the right or left half.
        return RenderProbe::countWhere (image, { rightHalf ? 20 : 0, 0, 20, 14 }, RenderProbe::differsFrom (kBackdrop, 8));
    };
    EXPECT_GT (upper (u, true), upper (u, false) + 8);
    EXPECT_GT (upper (r, false), upper (r, true) + 8);
}

TEST (UndoRedoButton, DisabledGlyphIsDimmed)
{
    RenderProbe::DumpOnFailure dumps ("undo-dimmed");
    juce::Component parent;
    OstrandUndoRedoButton undo;
    // A parent lets the test disable the button indirectly, through the parent rather than the
    // button itself.
    parent.addAndMakeVisible (undo);
    undo.setSize (40, 40);
    undo.idleColour = juce::Colour (0xffa6a6a2);

    const auto brightestOf = [&] (const juce::String& name)
    {
        // The bottom of the arc: away from the head, where the translucent stroke and head overlap.
        const auto image = dumps.add (paintOf (undo, 4.0f), name);
        return RenderProbe::brightest (image, image.getBounds().withTrimmedTop (image.getHeight() * 6 / 10));
    };

    // Enabled, the brightest pixel in the lower part is the idle colour itself.
    EXPECT_TRUE (near (brightestOf ("enabled"), undo.idleColour, 3));

    // Disabled, the glyph is the muted text colour at alpha 0x73 over black, whether the button or
    // its parent is disabled.
    const auto dimmed = OstrandGUIPalette::textMuted.withAlpha ((juce::uint8) 0x73);
    const auto expected = kBackdrop.overlaidWith (dimmed);
    undo.setEnabled (false);
    EXPECT_TRUE (near (brightestOf ("disabled"), expected, 3));
    undo.setEnabled (true);
    parent.setEnabled (false);
    EXPECT_TRUE (near (brightestOf ("parent-disabled"), expected, 3));
}

TEST (ABCompareButton, LiveLetterIsBrighter)
{
    RenderProbe::DumpOnFailure dumps ("ab-letters");
    OstrandABCompareButton ab;
    ab.setSize (48, 24);
    const float scale = 4.0f;
    // The idle letter is the idle colour at alpha 0xa6 over the backdrop.
    const auto idleDimmed = kBackdrop.overlaidWith (ab.idleColour.withAlpha ((juce::uint8) 0xa6));

    for (const bool aLive : { true, false })
    {
        SCOPED_TRACE (aLive ? "A live" : "B live");
        ab.slotAActive = aLive;
        const auto image = dumps.add (paintOf (ab, scale), aLive ? "a-live" : "b-live");
        const auto w = image.getWidth(), h = image.getHeight();
        // Letter halves, leaving out the divider in the middle.
        const auto left = RenderProbe::brightest (image, { 0, 0, w / 2 - 8, h });
        const auto right = RenderProbe::brightest (image, { w / 2 + 8, 0, w / 2 - 8, h });

        // The live letter reaches the primary text colour while the other reaches only the dimmed
        // idle colour.
        EXPECT_TRUE (near (aLive ? left : right, OstrandGUIPalette::textPrimary, 3));
        EXPECT_TRUE (near (aLive ? right : left, idleDimmed, 3));
    }

    // The divider: a vertical line at half the width from y 4 to h - 4.
    const auto image = dumps.add (paintOf (ab), "divider");
    // Pixel (24, 12) lies on the divider and (24, 1) above its top end.
    EXPECT_FALSE (near (image.getPixelAt (24, 12), kBackdrop, 4));
    EXPECT_TRUE (near (image.getPixelAt (24, 1), kBackdrop, 4));
}

//==============================================================================
// Framework buttons with the kit's keys and focus-ring rule: the editor's toggles, the About button
// and the About card's buttons.
TEST (FocusRingButton, RingOnlyForFocusNoMousePressGave)
{
    FocusRingToggleButton b ("Solo");
    b.setSize (72, 22);

    // One button through a sequence of focus changes: the state carries from step to step.
    const struct
    {
        const char* step;
        std::function<void()> act;
        bool ring;
    } steps[] {
        { "Tab", [&] { b.focusGained (juce::Component::focusChangedByTabKey); }, true },
        { "a click while it has the focus", [&] { b.mouseDown (mouseAt (b, { 30, 11 })); }, false },
        { "focus leaves", [&] { b.focusLost (juce::Component::focusChangedByTabKey); }, false },
        { "focus handed over by the window", [&] { b.focusGained (juce::Component::focusChangedDirectly); }, true },
        { "focus leaves again", [&] { b.focusLost (juce::Component::focusChangedByMouseClick); }, false },
        { "focus from a click", [&] { b.focusGained (juce::Component::focusChangedByMouseClick); }, false },
        { "focus leaves once more", [&] { b.focusLost (juce::Component::focusChangedDirectly); }, false },
        { "focus taken for a mouse gesture elsewhere", [&]
          {
              b.grabKeyboardFocusWithoutRing(); // headless, nothing is focused: the flag is what counts
              b.focusGained (juce::Component::focusChangedDirectly);
          }, false },
    };

    // Before any focus change there is no ring.
    EXPECT_FALSE (b.isFocusRingShown());
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.step);
        step.act();
        EXPECT_EQ (b.isFocusRingShown(), step.ring);
        // The free function must agree with the member at every step, and is false for a plain
        // framework toggle.
        EXPECT_EQ (isFocusRingShown (b), step.ring);
    }

    juce::ToggleButton plain;
    EXPECT_FALSE (isFocusRingShown (plain));
}

TEST (FocusRingButton, SpaceAndReturnClickWhateverTheModifiers)
{
    const struct
    {
        const char* name;
        juce::KeyPress key;
        bool clicks;
    } keys[] {
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey), true },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true },
        { "Shift+Space", juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0), true },
        { "a", juce::KeyPress ('a'), false },
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), false },
    };

    for (const auto& key : keys)
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (juce::String (key.name) + (enabled ? " enabled" : " disabled"));
            // Fresh buttons for each key and state, so no toggle state carries over.
            FocusRingToggleButton toggle ("Solo");
            FocusRingTextButton text ("CLOSE");
            int textClicks = 0;
            text.onClick = [&] { ++textClicks; };
            toggle.setEnabled (enabled);
            text.setEnabled (enabled);

            const bool live = key.clicks && enabled;
            EXPECT_EQ (toggle.keyPressed (key.key), live) << "unused keys go on to the parents";
            EXPECT_EQ (text.keyPressed (key.key), live);
            pumpMessages (5); // a triggered click arrives on the message loop
            // A clicked toggle turns on, so its state shows whether the click happened.
            EXPECT_EQ (toggle.getToggleState(), live);
            EXPECT_EQ (textClicks, live ? 1 : 0);
        }
}

TEST (FocusRingButton, LookAndFeelsDrawTheRingOnlyWhileItIsDue)
{
    RenderProbe::DumpOnFailure dumps ("toggle-focus-ring");
    OstrandLookAndFeelBase kit;
    TarnwellLookAndFeel product;

    const struct
    {
        const char* what;
        juce::LookAndFeel& lookAndFeel;
        std::function<void (juce::ToggleButton&)> style;
        int w, h;
        int inset; // the ring's top edge
        juce::Colour colour;
    } rows[] {
        { "Solo (kit indicator)", kit, [] (juce::ToggleButton& b)
          {
              b.getProperties().set (OstrandLookAndFeelBase::propToggleStyle, (int) OstrandLookAndFeelBase::indicatorStyle);
              b.setColour (juce::ToggleButton::textColourId, TarnwellPalette::faceplateLabel);
          }, 72, 22, 0, TarnwellPalette::faceplateLabel },
        { "Bypass (product pill)", product, [] (juce::ToggleButton& b)
          { b.getProperties().set (TarnwellLookAndFeel::bypassStyleProperty, true); }, 70, 24, 2, TarnwellPalette::faceplateLabel },
        { "Show tooltips (product checkbox)", product, [] (juce::ToggleButton&) {}, 296, 24, 0, TarnwellPalette::faceplateLabel },
    };

    for (const auto& row : rows)
        for (const bool on : { false, true })
        {
            const auto name = juce::String (row.what) + (on ? " on" : " off");
            SCOPED_TRACE (name);
            FocusRingToggleButton b ("Solo");
            juce::ToggleButton framework ("Solo");
            // The ring button and a plain framework toggle get the same style, look-and-feel, size
            // and state, so the plain one serves as the reference image.
            for (juce::ToggleButton* t : { (juce::ToggleButton*) &b, &framework })
            {
                row.style (*t);
                t->setLookAndFeel (&row.lookAndFeel);
                t->setSize (row.w, row.h);
                t->setToggleState (on, juce::dontSendNotification);
            }

            const auto plain = dumps.add (paintOf (framework), name + " framework");
            const auto resting = dumps.add (paintOf (b), name + " resting");
            // Focus by Tab turns the ring on for the third image.
            b.focusGained (juce::Component::focusChangedByTabKey);
            const auto ringed = dumps.add (paintOf (b), name + " ring");
            b.setLookAndFeel (nullptr);
            framework.setLookAndFeel (nullptr);

            int unchanged = 0;
            for (int y = 0; y < row.h; ++y)
                for (int x = 0; x < row.w; ++x)
                    unchanged += resting.getPixelAt (x, y) == plain.getPixelAt (x, y) ? 1 : 0;
            // The expected count is the whole area, every pixel identical.
            EXPECT_EQ (unchanged, row.w * row.h) << "without the ring, drawn as before";

            // The ring's top edge, where it covers whole pixels, in the colour of the other rings.
            const juce::Point<int> edge (row.w / 2, row.inset);
            // Expected: the plain pixel with the row's colour at alpha 0x8c over it, the alpha the
            // kit button's ring check also uses.
            EXPECT_TRUE (near (ringed.getPixelAt (edge.x, edge.y), plain.getPixelAt (edge.x, edge.y).overlaidWith (row.colour.withAlpha ((juce::uint8) 0x8c)), 3));
        }
}
