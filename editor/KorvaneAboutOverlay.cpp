/*
 * Draws the About card over a darkened face and makes its texts usable as controls. A transparent
 * backdrop button covers the whole overlay, and invisible buttons lie over the link texts that
 * paint draws, so resized and paint must walk down the same column with the same row heights.
 * CardButton records where a mouse release happened for the length of its click, which lets each
 * handler tell a mouse click from a keyboard or accessibility press and pass that on to onClose.
 * The switch writes into the shared atomic and reads it back each time the overlay becomes
 * visible. Focus order and focus rings are handled here, with the rings of the invisible links
 * painted over the children.
 */
#include "editor/KorvaneAboutOverlay.h"

#include "editor/DesignLayout.h"
#include "editor/KorvaneLinkLauncher.h"
#include "style/Fonts.h"
#include "style/TarnwellPalette.h"

#include <array>
#include <initializer_list>

namespace KorvaneGUI
{
namespace
{
namespace Company = OstrandProductInfo::Company;

// The card has a fixed size in overlay pixels, taken from the design layout; the insets frame the
// inner column that both paint and resized step through.
constexpr int kCardWidth = DesignLayout::aboutCardWidth;
constexpr int kCardHeight = DesignLayout::aboutCardHeight;
constexpr int kInset = 22;
constexpr int kTopInset = 18;

// Rows of the inner column between its top and the first link; the divider counts as a row of 1
// here but is painted without one, so each link button lies one unit below its painted text.
constexpr int kRowsAboveLinks[] { 28, 18, 12, 1, 12, 20, 18 };
constexpr int kRowsBelowLinks[] { 14, 14, 8, 1 };
constexpr int kLinkRow = 18;

// An alpha of 0 only stops the button being drawn; it stays a visible component, so it still takes
// clicks and focus.
void setUpButton (juce::Button& b, const juce::String& title, const juce::String& tooltip, float alpha)
{
    b.setTitle (title);
    b.setTooltip (tooltip);
    b.setAlpha (alpha);
}

// Shared by the link rows in paint and the ring width in paintOverChildren, so each ring is sized
// to the text actually drawn.
juce::Font linkFont()
{
    return Fonts::get().regular (10.0f);
}

/** The painted texts of the four links, in their order on the card. */
std::array<juce::String, 4> linkTexts()
{
    // This order must match both the link buttons' order in resized and the links array in
    // paintOverChildren.
    return { Company::websiteDisplay, "Product Page", "User Guide", Company::supportEmail };
}
} // namespace

//==============================================================================
void AboutOverlay::CardButton::mouseUp (const juce::MouseEvent& e)
{
    // The position is taken relative to the overlay so that backdropClicked can compare it with
    // card, which is in the overlay's coordinates. It is set before the base mouseUp because that
    // call delivers onClick, and it is cleared afterwards so a later keyboard press sees it empty.
    releasePosition = e.getEventRelativeTo (getParentComponent() != nullptr ? getParentComponent() : this).position.roundToInt();
    OstrandGUI::FocusRingTextButton::mouseUp (e);
    releasePosition.reset();
}

//==============================================================================
AboutOverlay::AboutOverlay (std::atomic<bool>& tooltipsEnabledToUse)
    : tooltipsEnabled (tooltipsEnabledToUse)
{
    // The backdrop lies under every other child and covers the whole overlay, so it also receives
    // clicks on the card's empty areas.
    setUpButton (backdrop, "Close About", {}, 0.0f);
    backdrop.onClick = [this] { backdropClicked(); };
    // Tab never lands on the invisible backdrop; the card's controls take the focus.
    backdrop.setWantsKeyboardFocus (false);
    addAndMakeVisible (backdrop);

    closeButton.setButtonText ("CLOSE");
    setUpButton (closeButton, "Close About", "Close", 1.0f);
    closeButton.setColour (juce::TextButton::textColourOffId, TarnwellPalette::textMuted);
    // The release position is present only for a mouse click, which tells close how CLOSE was
    // pressed.
    closeButton.onClick = [this] { close (closeButton.clickPosition().has_value()); };
    addAndMakeVisible (closeButton);

    setUpButton (websiteLink, "Open " + Company::websiteDisplay, "Open " + Company::websiteDisplay + " in your browser", 0.0f);
    websiteLink.onClick = [] { LinkLauncher::open (Company::websiteBaseUrl); };
    addAndMakeVisible (websiteLink);

    setUpButton (productLink, "Open The Korvane product page", "Open The Korvane product page in your browser", 0.0f);
    // content() is a function-local static, so these capture-free handlers can reach it without
    // holding the overlay.
    productLink.onClick = [] { LinkLauncher::open (productPageFor (content())); };
    addAndMakeVisible (productLink);

    setUpButton (guideLink, "Open The Korvane User Guide", "Open The Korvane User Guide in your browser", 0.0f);
    guideLink.onClick = [] { LinkLauncher::open (userGuideUrl()); };
    addAndMakeVisible (guideLink);

    setUpButton (emailLink, "Email " + Company::supportEmail, "Email " + Company::supportEmail, 0.0f);
    emailLink.onClick = [] { LinkLauncher::open ("mailto:" + Company::supportEmail); };
    addAndMakeVisible (emailLink);

    tooltipToggle.setButtonText ("Show tooltips");
    tooltipToggle.setTitle ("Show tooltips");
    tooltipToggle.setDescription ("Enable or disable tooltip help.");
    // Only this click changes the setting; opening the overlay just shows it again.
    tooltipToggle.onClick = [this] { tooltipsEnabled.store (tooltipToggle.getToggleState()); };
    addAndMakeVisible (tooltipToggle);

    // While the card is open the keyboard stays on it: reading order, then the way out.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Explicit order 1 to 6 follows the card from top to bottom; the backdrop takes no part in it.
    int order = 0;
    for (auto* c : std::initializer_list<juce::Component*> { &websiteLink, &productLink, &guideLink, &emailLink, &tooltipToggle, &closeButton })
        c->setExplicitFocusOrder (++order);
}

AboutOverlay::~AboutOverlay() = default;

const OstrandAbout::Content& AboutOverlay::content()
{
    // Built once on first call and then shared; C++ makes the static's initialisation thread-safe.
    static const OstrandAbout::Content shown = KorvaneProductInfo::aboutContent();
    return shown;
}

// For example, "AB CD" becomes "A B  C D".
juce::String AboutOverlay::letterSpaced (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " ", "");

    juce::StringArray spacedWords;

    for (const auto& word : words)
    {
        juce::String spaced;

        // Steps through the word character by character, putting a space before every character
        // except the first.
        for (auto p = word.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (spaced.isNotEmpty())
                spaced << ' ';

            spaced << juce::String::charToString (*p);
        }

        spacedWords.add (spaced);
    }

    return spacedWords.joinIntoString ("  ");
}

juce::String AboutOverlay::titleFor (const OstrandAbout::Content& c)
{
    return c.titleOverride.isNotEmpty() ? c.titleOverride : c.product.name.toUpperCase();
}

juce::String AboutOverlay::productPageFor (const OstrandAbout::Content& c)
{
    return c.productPageUrlOverride.isNotEmpty() ? c.productPageUrlOverride : c.product.productPageUrl();
}

juce::String AboutOverlay::userGuideUrl()
{
    return KorvaneProductInfo::userGuideUrl();
}

// The overlay never hides itself; the owner's onClose does that, and without one nothing happens.
void AboutOverlay::close (bool byMouse)
{
    if (onClose != nullptr)
        onClose (byMouse);
}

// For example, in a 1152 by 476 overlay the card spans x 406 to 746 and y 95 to 381, so a release
// at (100, 100) closes by mouse.
void AboutOverlay::backdropClicked()
{
    // A click inside the card lands here too and keeps it open; a press by keyboard or
    // accessibility means what the backdrop's title says, wherever the pointer happens to be.
    if (const auto position = backdrop.clickPosition(); ! position.has_value())
        close (false);
    else if (! card.contains (*position))
        close (true);
}

void AboutOverlay::focusCard (bool byKeyboard)
{
    // A window that is not on screen (yet) has no keyboard focus to hand out.
    if (! isShowing())
        return;

    if (byKeyboard)
        websiteLink.grabKeyboardFocus();
    else
        websiteLink.grabKeyboardFocusWithoutRing();
}

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets every other key pass on to the parent.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    close (false);
    return true;
}

//==============================================================================
void AboutOverlay::visibilityChanged()
{
    // Opening shows the setting; it never changes it.
    if (isVisible())
        tooltipToggle.setToggleState (tooltipsEnabled.load(), juce::dontSendNotification);
}

// The card is centred and not scaled; at 1152 by 476 it sits at (406, 95). An x offset of 130
// centres the 80-wide CLOSE button in the 340-wide card.
void AboutOverlay::resized()
{
    backdrop.setBounds (getLocalBounds());

    card = { (getWidth() - kCardWidth) / 2, (getHeight() - kCardHeight) / 2, kCardWidth, kCardHeight };
    closeButton.setBounds (card.getX() + 130, card.getY() + 256, 80, 24);

    // Must be the same column that paint builds, or the links drift away from their texts. Here it
    // is 296 wide and 250 high.
    auto column = juce::Rectangle<int> (card.getX() + kInset, card.getY() + kTopInset,
                                        juce::jmax (0, kCardWidth - 2 * kInset), kCardHeight - 2 * kTopInset);

    for (auto row : kRowsAboveLinks)
        column.removeFromTop (row);

    // The links start 127 units below the card's top: 18 for the inset plus the rows above them.
    for (auto* link : { &websiteLink, &productLink, &guideLink, &emailLink })
        link->setBounds (column.removeFromTop (kLinkRow));

    for (auto row : kRowsBelowLinks)
        column.removeFromTop (row);

    tooltipToggle.setBounds (column.removeFromTop (24));
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // Darkens the whole face behind the card.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xb8));

    g.setColour (TarnwellPalette::raisedSurface);
    g.fillRoundedRectangle (card.toFloat(), 6.0f);
    g.setColour (TarnwellPalette::borderIdle);
    // The half-pixel offset and the size reduced by one put the 1-pixel outline on pixel centres
    // just inside the card.
    g.drawRoundedRectangle ((float) card.getX() + 0.5f, (float) card.getY() + 0.5f,
                            (float) kCardWidth - 1.0f, (float) kCardHeight - 1.0f, 6.0f, 1.0f);

    const auto& fonts = Fonts::get();
    const auto& shown = content();
    auto column = juce::Rectangle<int> (card.getX() + kInset, card.getY() + kTopInset,
                                        juce::jmax (0, kCardWidth - 2 * kInset), kCardHeight - 2 * kTopInset);

    // Each call uses up `height` from the top of the column, so the order of the calls below is
    // the card's layout.
    const auto row = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, int height)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, column.removeFromTop (height), juce::Justification::centred, true);
    };

    // Uses up only the gap and draws the line at the new top without using any height for it, so
    // the next row would start on the line.
    const auto divider = [&] (int gap)
    {
        column.removeFromTop (gap);
        const auto y = (float) column.getY();
        g.setColour (TarnwellPalette::borderIdle);
        g.drawLine ((float) column.getX(), y, (float) column.getRight(), y, 1.0f);
    };

    row (titleFor (shown), fonts.medium (20.0f), TarnwellPalette::textPrimary, 28);
    row (shown.product.tagline, fonts.regular (10.0f), TarnwellPalette::textMuted, 18);
    divider (12);
    // Space below the first divider, before the credits.
    column.removeFromTop (12);
    row (letterSpaced (Company::developerName.toUpperCase()), fonts.medium (12.0f), TarnwellPalette::textPrimary, 20);
    row (letterSpaced (Company::name.toUpperCase()), fonts.regular (10.0f), TarnwellPalette::textMuted, 18);

    for (const auto& link : linkTexts())
        row (link, linkFont(), TarnwellPalette::accent, kLinkRow);

    row (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (shown.year) + " " + Company::legalName,
         fonts.regular (10.0f), TarnwellPalette::textMuted, 14);
    row ("v" + shown.version, fonts.regular (10.0f), TarnwellPalette::textMuted, 14);
    // The closing divider's line is drawn at 8 units below the version row, above the switch.
    divider (8);
}

void AboutOverlay::paintOverChildren (juce::Graphics& g)
{
    // The links are invisible, so their rings are drawn here, around the painted text (kept inside
    // each button, which repaints itself when its ring changes). The switch's ring is its
    // look-and-feel's.
    const auto texts = linkTexts();
    // Indexed together with texts, so its order must match linkTexts.
    const CardButton* links[] { &websiteLink, &productLink, &guideLink, &emailLink };

    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (! links[i]->isFocusRingShown())
            continue;

        const auto area = links[i]->getBounds().toFloat();
        // The ring is the text's width plus 8 on each side, capped at the button's width. For
        // example, text measuring 60 gives a ring 76 wide, centred in the 296-wide button.
        const auto width = juce::jmin (area.getWidth(), juce::GlyphArrangement::getStringWidth (linkFont(), texts[i]) + 16.0f);
        OstrandGUI::drawFocusRing (g, area.withSizeKeepingCentre (width, area.getHeight()), TarnwellPalette::faceplateLabel);
    }

    // Inside CLOSE's own outline.
    if (closeButton.isFocusRingShown())
        OstrandGUI::drawFocusRing (g, closeButton.getBounds().toFloat().reduced (2.0f), TarnwellPalette::faceplateLabel);
}
} // namespace KorvaneGUI
