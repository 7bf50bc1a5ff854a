#pragma once

#include "editor/KorvaneProductInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>

namespace KorvaneGUI
{
/** The About card over the darkened face: name, tagline, credits, four links, footer, version and
    the "Show tooltips" switch. CLOSE or a click outside the card runs `onClose`.

    The links are invisible buttons over the painted texts; they open their addresses through
    LinkLauncher.
*/
class AboutOverlay : public juce::Component
{
public:
    /** The overlay writes the switch into `tooltipsEnabled` and shows it again when it opens. */
    explicit AboutOverlay (std::atomic<bool>& tooltipsEnabled);
    ~AboutOverlay() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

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

    std::function<void()> onClose;

private:
    /** A button that remembers where the mouse released it, relative to its parent. */
    class Backdrop final : public juce::TextButton
    {
    public:
        void mouseUp (const juce::MouseEvent&) override;

        /** Where the click that is being delivered was released; the live mouse position for a
            press by keyboard or accessibility.
        */
        juce::Point<int> clickPosition() const;

    private:
        std::optional<juce::Point<int>> releasePosition;
    };

    void backdropClicked();

    std::atomic<bool>& tooltipsEnabled;
    Backdrop backdrop;
    juce::TextButton closeButton;
    juce::TextButton websiteLink, productLink, guideLink, emailLink;
    juce::ToggleButton tooltipToggle;
    juce::Rectangle<int> card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace KorvaneGUI
