#pragma once

#include "editor/KorvaneProductInfo.h"
#include "style/OstrandKitButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>

namespace KorvaneGUI
{
/** The About card over the darkened face: name, tagline, credits, four links, footer, version and
    the "Show tooltips" switch. CLOSE, Escape or a click outside the card runs `onClose`.

    The links are invisible buttons over the painted texts; they open their addresses through
    LinkLauncher. The overlay is a keyboard focus container: once `focusCard` has put the focus
    inside, Tab and Shift-Tab cycle through the links, the switch and CLOSE, and nothing under the
    card can be reached. The focused control gets a ring only for keyboard focus.
*/
class AboutOverlay : public juce::Component
{
public:
    /** The overlay writes the switch into `tooltipsEnabled` and shows it again when it opens. */
    explicit AboutOverlay (std::atomic<bool>& tooltipsEnabled);
    ~AboutOverlay() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Gives the card's first control the keyboard focus, with its ring only when `byKeyboard`. */
    void focusCard (bool byKeyboard);

    /** The About card's product, version and year, made on first use and kept until unload. */
    static const OstrandAbout::Content& content();

    /** One space between the characters of each word, two between words; every space in the text
        separates words, so a double space yields an empty word between two separators.
    */
    static juce::String letterSpaced (const juce::String& text);

    /** The title of a card: the override as written, else the upper-cased product name. */
    static juce::String titleFor (const OstrandAbout::Content&);

    /** The page the product link opens: the content's override, else the product's page. */
    static juce::String productPageFor (const OstrandAbout::Content&);

    /** The user guide's address (the guide link). */
    static juce::String userGuideUrl();

    /** Asks to close the card; `byMouse` is true for a click on CLOSE or outside the card, false for
        Escape and for presses by keyboard or accessibility.
    */
    std::function<void (bool byMouse)> onClose;

private:
    /** A card button that knows whether the click being delivered comes from the mouse. */
    class CardButton final : public OstrandGUI::FocusRingTextButton
    {
    public:
        void mouseUp (const juce::MouseEvent&) override;

        /** Where the mouse released the click being delivered, relative to the parent; empty for a
            press by keyboard or accessibility.
        */
        std::optional<juce::Point<int>> clickPosition() const { return releasePosition; }

    private:
        std::optional<juce::Point<int>> releasePosition;
    };

    void close (bool byMouse);
    void backdropClicked();

    std::atomic<bool>& tooltipsEnabled;
    CardButton backdrop;
    CardButton closeButton;
    CardButton websiteLink, productLink, guideLink, emailLink;
    OstrandGUI::FocusRingToggleButton tooltipToggle;
    juce::Rectangle<int> card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace KorvaneGUI
