/*
 * Paints a brand header: a logo scaled to the header's height at the left, with the title text
 * centred across the whole width on top of it. The logo is the image passed in or, when that is
 * null, a PNG decoded once from data compiled into the binary. getLogoBounds sizes the logo, and
 * paint draws the logo first and then the title.
 */
#include "style/KorvaneHeader.h"

#include "style/OstrandCoreLogoData.h"
#include "style/OstrandGUIPalette.h"
#include "style/OstrandLookAndFeelBase.h"

OstrandBrandHeader::OstrandBrandHeader (const juce::String& titleIn, const juce::Image& logoIn)
    : logo (logoIn), title (titleIn)
{
    setInterceptsMouseClicks (false, false);
}

OstrandBrandHeader::~OstrandBrandHeader() = default;

juce::Image OstrandBrandHeader::getCanonicalLogoImage()
{
    // Decoded once and shared; a failed decode stays null rather than being retried.
    static const juce::Image image = juce::ImageFileFormat::loadFrom (OstrandCoreLogoData::pngData, OstrandCoreLogoData::pngDataSize);
    return image;
}

juce::Image OstrandBrandHeader::imageToDraw() const
{
    // Each call re-checks the caller's logo, so assigning a valid image to `logo` later takes
    // effect on the next paint.
    return logo.isValid() ? logo : getCanonicalLogoImage();
}

juce::Rectangle<float> OstrandBrandHeader::getLogoBounds() const
{
    const auto image = imageToDraw();

    if (! image.isValid())
        return {};

    const auto h = (float) getHeight();
    const auto lh = 0.55f * h;
    // Example: a 40-tall header gives lh 22, so a 200x100 logo is drawn 44 wide at (18, 9).
    const auto lw = lh * (float) image.getWidth() / (float) image.getHeight();
    return { 18.0f, 0.5f * h - 0.5f * lh, lw, lh };
}

void OstrandBrandHeader::paint (juce::Graphics& g)
{
    // Restores the caller's colour and font when paint returns.
    const juce::Graphics::ScopedSaveState saved (g);
    const auto image = imageToDraw();
    const auto bounds = getLogoBounds();

    g.setColour (juce::Colours::white);
    if (image.isValid())
        g.drawImage (image, (int) bounds.getX(), (int) bounds.getY(), (int) bounds.getWidth(), (int) bounds.getHeight(),
                     0, 0, image.getWidth(), image.getHeight());

    g.setColour (OstrandGUIPalette::textPrimary);
    g.setFont (OstrandLookAndFeelBase::getBrandTitleFont());
    // Centred on the full bounds, not on the space right of the logo; a title too wide for the
    // header is shortened with an ellipsis.
    g.drawText (title, getLocalBounds(), juce::Justification::centred, true);
}
