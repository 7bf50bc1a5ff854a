/*
 * Implements the kit's own header buttons and the focus-ring helpers that framework buttons share.
 * A kit button turns a mouse-up inside its bounds, an activation key or an accessibility press
 * into one press(), which checks acceptsPress before running onClick. Subclasses only draw, and
 * paint adds the ring over them when showFocusRing is set. updateFocusRing and FocusRingButton own
 * that ring state. The free functions decide whether a control still counts as focused while its
 * window has lost the input focus, using a component property as the mark.
 */
#include "style/OstrandKitButtons.h"

#include "style/OstrandGUIPalette.h"
#include "style/OstrandTypography.h"

namespace OstrandGUI
{
bool isActivationKey (const juce::KeyPress& key)
{
    // Modifiers don't matter: Shift+Return acts like Return.
    return key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey;
}

bool isWindowFocusLoss (juce::Component::FocusChangeType cause)
{
    // A window that loses the input focus tells its control as if a click had taken the focus,
    // with nothing focused after it.
    return cause == juce::Component::focusChangedByMouseClick && juce::Component::getCurrentlyFocusedComponent() == nullptr;
}

// True only while no component at all holds the focus and the window's peer remembers `c` as its
// last focused subcomponent.
bool keepsFocusWhileWindowIsAway (const juce::Component& c)
{
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return false;

    auto* peer = c.getPeer();
    return peer != nullptr && peer->getLastFocusedSubcomponent() == &c;
}

namespace
{
// The property's presence alone is the mark; its stored value is never read.
const juce::Identifier focusShownWhileAway { "ostrandFocusShownWhileWindowIsAway" };
}

void setFocusShownWhileWindowIsAway (juce::Component& c, bool shown)
{
    // Nothing changes and nothing is repainted when the mark already matches `shown`.
    if (shown == c.getProperties().contains (focusShownWhileAway))
        return;

    if (shown)
        c.getProperties().set (focusShownWhileAway, true);
    else
        c.getProperties().remove (focusShownWhileAway);

    c.repaint();
}

bool holdsFocusForRing (const juce::Component& c)
{
    // The mark counts only while nothing is focused and the peer still remembers `c`; once
    // anything takes the focus, the mark is ignored even though it stays set.
    return c.hasKeyboardFocus (false)
        || (c.getProperties().contains (focusShownWhileAway) && keepsFocusWhileWindowIsAway (c));
}

KeyboardFocusRing::~KeyboardFocusRing() = default;

bool KeyboardFocusRing::isFocusRingShownWhileWindowIsAway (const juce::Component& self) const
{
    // Covers only the window-away case: direct keyboard focus is left to isFocusRingShown, and
    // focus that a click gave shows no ring.
    return ! focusByMouse && ! self.hasKeyboardFocus (false) && holdsFocusForRing (self);
}

bool isFocusRingShown (const juce::Component& c)
{
    const auto* ring = dynamic_cast<const KeyboardFocusRing*> (&c);
    // Components that don't derive from KeyboardFocusRing, the kit's own buttons among them,
    // always give false here.
    return ring != nullptr && (ring->isFocusRingShown() || ring->isFocusRingShownWhileWindowIsAway (c));
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    g.setColour (colour.withAlpha ((juce::uint8) 0x8c));
    // The outline is inset by half of its 1.2 stroke so the line stays inside `bounds`; jmax stops
    // width and height from going negative when bounds are under 1.2 across.
    g.drawRoundedRectangle (bounds.getX() + 0.6f, bounds.getY() + 0.6f, juce::jmax (0.0f, bounds.getWidth() - 1.2f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.2f), 3.0f, 1.2f);
}

namespace
{
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e)
{
    // The event position is in this component's coordinates, so a press dragged off the button and
    // released outside runs nothing.
    return c.getLocalBounds().toFloat().contains (e.getPosition().toFloat());
}
} // namespace

PressableAccessibility::PressableAccessibility (juce::Component& owner, std::function<void()> pressAction)
    : juce::AccessibilityHandler (owner, juce::AccessibilityRole::button,
                                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, std::move (pressAction)))
{
}

PressableAccessibility::~PressableAccessibility() = default;

//==============================================================================
OstrandKitButton::OstrandKitButton()
    : idleColour (OstrandGUIPalette::textMuted)
{
    setWantsKeyboardFocus (true);
}

OstrandKitButton::~OstrandKitButton() = default;

bool OstrandKitButton::press()
{
    if (! acceptsPress())
        return false;

    if (onClick)
        onClick();

    return true;
}

void OstrandKitButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void OstrandKitButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void OstrandKitButton::mouseDown (const juce::MouseEvent&)
{
    // Records that the focus came from the mouse, so updateFocusRing shows no ring for the
    // keyboard focus this click may give.
    focusByMouse = true;
}

void OstrandKitButton::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e))
        press();
}

bool OstrandKitButton::keyPressed (const juce::KeyPress& key)
{
    if (! isActivationKey (key))
        return false;

    return press();
}

std::unique_ptr<juce::AccessibilityHandler> OstrandKitButton::createAccessibilityHandler()
{
    // The lambda captures `this`; the component owns its handler, so the pointer lives as long as
    // the handler does.
    return std::make_unique<PressableAccessibility> (*this, [this] { press(); });
}

void OstrandKitButton::paint (juce::Graphics& g)
{
    paintButton (g);

    // The ring uses idleColour, so changing that colour tints both the resting button and its
    // ring.
    if (showFocusRing)
        drawFocusRing (g, getLocalBounds().toFloat(), idleColour);
}

//==============================================================================
OstrandUndoRedoButton::OstrandUndoRedoButton() = default;
OstrandUndoRedoButton::~OstrandUndoRedoButton() = default;

bool OstrandUndoRedoButton::acceptsPress() const
{
    return isEnabled();
}

void OstrandUndoRedoButton::paintButton (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The arc radius is 0.3 of the shorter side: a 24x20 button gives r 6 and a head size s of
    // 3.72.
    const auto r = 0.3f * juce::jmin (w, h);

    const auto colour = ! isEnabled()         ? OstrandGUIPalette::textMuted.withAlpha ((juce::uint8) 0x73)
                      : isMouseOver (false)   ? OstrandGUIPalette::textPrimary
                                              : idleColour;

    if (r > 0.0f)
    {
        // An arc open over the top, its head at the upper right end pointing down; mirrored for redo.
        juce::Path arc;
        // With angle 0 pointing up and growing clockwise, the arc runs from 0.3 pi to 1.7 pi and
        // leaves a 0.6 pi gap centred on the top.
        arc.addCentredArc (0.0f, 0.0f, r, r, 0.0f, 0.3f * juce::MathConstants<float>::pi, 1.7f * juce::MathConstants<float>::pi, true);

        const auto s = 0.62f * r;
        // p is the arc's start point at angle 0.3 pi: (r sin, -r cos) of that angle, with negative
        // y upward.
        const juce::Point<float> p { 0.809017f * r, -0.587785f * r };
        juce::Path head;
        head.addTriangle (p.x, p.y + 0.55f * s, p.x - 0.72f * s, p.y - 0.3f * s, p.x + 0.72f * s, p.y - 0.3f * s);

        auto transform = juce::AffineTransform::translation (0.5f * w, 0.5f * h);
        // The flip is applied before the move to the centre, so it mirrors about the button's
        // vertical midline.
        if (isRedo)
            transform = juce::AffineTransform::scale (-1.0f, 1.0f).followedBy (transform);

        g.setColour (colour);
        g.strokePath (arc, { 1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt }, transform);
        g.fillPath (head, transform);
    }
}

//==============================================================================
OstrandABCompareButton::OstrandABCompareButton() = default;
OstrandABCompareButton::~OstrandABCompareButton() = default;

void OstrandABCompareButton::paintButton (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto half = 0.5f * w;

    const auto live = OstrandGUIPalette::textPrimary;
    // The letter that is not live is dimmed at rest and brightened on hover; the live letter is
    // never affected by hover.
    const auto other = isMouseOver (false) ? idleColour.brighter (0.25f) : idleColour.withAlpha ((juce::uint8) 0xa6);

    g.setFont (OstrandTypography::Fonts::get().medium (10.0f).withExtraKerningFactor (0.1f));
    g.setColour (slotAActive ? live : other);
    g.drawText ("A", juce::Rectangle<float> (0.0f, 0.0f, half, h), juce::Justification::centred, true);
    g.setColour (slotAActive ? other : live);
    g.drawText ("B", juce::Rectangle<float> (half, 0.0f, w - half, h), juce::Justification::centred, true);

    g.setColour (OstrandGUIPalette::border.withAlpha ((juce::uint8) 0x8c));
    // The divider stops 4 short of the top and bottom edges.
    g.drawLine (half, 4.0f, half, h - 4.0f, 1.0f);
}
} // namespace OstrandGUI
