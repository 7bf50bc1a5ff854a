// The editor's About and update-badge actions and its side of the update check.
#include "editor/PluginEditor.h"

#include "editor/KorvaneLinkLauncher.h"
#include "editor/KorvaneProductInfo.h"
#include "style/Fonts.h"
#include "style/OstrandGUIPalette.h"

namespace
{
// The check starts on this editor's 45th tick, about 1.5 s after the window opens.
constexpr int kTicksBeforeUpdateCheck = 44;

bool hasEmptyField (const OstrandUpdate::ProductConfig& config)
{
    return config.productId.isEmpty() || config.feedUrl.isEmpty() || config.pageUrl.isEmpty() || config.currentVersion.isEmpty();
}
} // namespace

//==============================================================================
void TheKorvaneAudioProcessorEditor::doShowAbout()
{
    // From the keyboard when the logo holds focus that no click gave it (Return, Space, or a
    // screen reader's press).
    aboutOpenedByKeyboard = aboutButton.isFocusRingShown();

    aboutOverlay.setVisible (true);
    aboutOverlay.toFront (false);

    // The card keeps the focus while it is open, so nothing under it can be reached.
    aboutOverlay.focusCard (aboutOpenedByKeyboard);
}

void TheKorvaneAudioProcessorEditor::doHideAbout (bool byMouse)
{
    // Focus leaves the card before it hides: JUCE would pass it to the face's first control, the
    // logo, as if by keyboard. It goes back to the logo, with a ring only for a keyboard round trip.
    if (aboutOverlay.hasKeyboardFocus (true))
    {
        if (aboutOpenedByKeyboard && ! byMouse)
            aboutButton.grabKeyboardFocus();
        else
            aboutButton.grabKeyboardFocusWithoutRing();
    }

    aboutOverlay.setVisible (false);
}

void TheKorvaneAudioProcessorEditor::doOpenUpdatePage()
{
    // The page comes from the build's configuration, never from the feed.
    if (updatePageUrl.isNotEmpty())
        KorvaneGUI::LinkLauncher::open (updatePageUrl);
}

OstrandUpdate::ProductConfig TheKorvaneAudioProcessorEditor::makeUpdateConfig()
{
    auto product = KorvaneProductInfo::product();

    // Tests of the real window serve a feed on this machine; nothing else may replace the product's own.
    const auto testFeed = juce::SystemStats::getEnvironmentVariable ("KORVANE_TEST_UPDATE_FEED", {});
    if (testFeed.startsWith ("http://") && OstrandUpdate::isPermittedFeedUrl (testFeed))
        product.feedUrlOverride = testFeed;

    return KorvaneProductInfo::updateConfig (product);
}

juce::Rectangle<int> TheKorvaneAudioProcessorEditor::updateBadgeArea (juce::Rectangle<int> undoArea) const
{
    // 20 units right of the centred header title, ending at least 20 units before the undo button.
    juce::GlyphArrangement title;
    title.addLineOfText (OstrandLookAndFeelBase::getBrandTitleFont(), "THE KORVANE.", 0.0f, 0.0f);
    const auto titleWidth = title.getBoundingBox (0, -1, true).getWidth();

    const auto x = (designWidth - 24) / 2 + (int) (titleWidth / 2.0f) + 32;
    const auto y = (DesignLayout::headerRowHeight - 12) / 2 + 2;
    return { x, y, juce::jmax (0, juce::jmin (150, undoArea.getX() - x - 20)), 20 };
}

//==============================================================================
void TheKorvaneAudioProcessorEditor::pollUpdateCheck()
{
    using OstrandUpdate::Service;

    if (! updateCheckStarted && updateTickCount++ >= kTicksBeforeUpdateCheck)
    {
        updateCheckStarted = true;
        auto* service = OstrandUpdate::serviceFor (makeUpdateConfig());
        int expected = Service::idle;

        // Either exchange does nothing once another editor of this process has moved the status on.
        if (hasEmptyField (service->config))
            service->status.compare_exchange_strong (expected, Service::failed);
        else if (service->status.compare_exchange_strong (expected, Service::checking))
            service->startThread (juce::Thread::Priority::low);
    }

    if (! updateCheckStarted || updateBadgeShown)
        return;

    auto* service = OstrandUpdate::serviceFor (makeUpdateConfig());

    // The version is complete once the status says so.
    if (service->status.load() != Service::updateAvailable)
        return;

    updateBadgeShown = true;
    updatePageUrl = makeUpdateConfig().pageUrl;
    updateBadgeButton.setDescription ("The Korvane " + service->latestVersion + " is available");
    updateBadgeButton.setVisible (true);
}

//==============================================================================
TheKorvaneAudioProcessorEditor::UpdateBadgeLookAndFeel::UpdateBadgeLookAndFeel() = default;
TheKorvaneAudioProcessorEditor::UpdateBadgeLookAndFeel::~UpdateBadgeLookAndFeel() = default;

juce::Font TheKorvaneAudioProcessorEditor::UpdateBadgeLookAndFeel::font()
{
    return Fonts::get().medium (9.0f).withExtraKerningFactor (0.14f);
}

void TheKorvaneAudioProcessorEditor::UpdateBadgeLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void TheKorvaneAudioProcessorEditor::UpdateBadgeLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setColour (highlighted ? OstrandGUIPalette::brandPink : OstrandGUIPalette::brandPink.withAlpha ((juce::uint8) 0xd1));

    // Laid out whole and centred, never curtailed: a host window at other sizes than the design
    // size showed the curtailed line as "UPDATE AVAILABL".
    juce::GlyphArrangement text;
    text.addLineOfText (font(), button.getButtonText(), 0.0f, 0.0f);
    text.justifyGlyphs (0, text.getNumGlyphs(), 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), juce::Justification::centred);
    text.draw (g);
}
