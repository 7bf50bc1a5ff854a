/*
 * Tests for the branded header, its embedded logo and the tooltip windows. The header tests check
 * where the logo goes for different heights and logo images, render the header to find the logo
 * and title in its pixels, and confirm that clicks fall through to the component beneath. The logo
 * test compares the embedded bytes with the resource file, walks the PNG chunks, and checks that
 * the decoded image is shared and is premultiplied white. The tooltip tests swap the show
 * predicate or the host's pointer check, then read the tip the window would show.
 */
#include "editor/host/KorvaneHostFocus.h"
#include "style/KorvaneHeader.h"
#include "style/OstrandCoreLogoData.h"
#include "style/OstrandTooltipWindow.h"
#include "support/ForegroundTooltipWindow.h"
#include "support/RenderProbe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// KORVANE_RESOURCES_DIR is supplied by the build; the logo test needs the committed file at this
// path.
const juce::File kLogoFile { KORVANE_RESOURCES_DIR "/logo/OstrandLogo.png" };

// PNG stores chunk lengths as 32-bit big-endian values, most significant byte first.
juce::uint32 bigEndian32 (const unsigned char* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}
} // namespace

TEST (BrandHeader, LogoBounds)
{
    const juce::Image ownLogo (juce::Image::ARGB, 200, 50, true, juce::SoftwareImageType());

    // The rows expect the logo at x 18, its top at 22.5% and its height at 55% of the header
    // height, and its width set by the logo's aspect ratio. At 52 high that gives 0.55 × 52 = 28.6
    // and 28.6 × 391 / 99 ≈ 112.956; the own 200 × 50 logo at 40 high gets 22 high and 88 wide.
    const struct
    {
        const char* what;
        int height;
        juce::Image logo;
        juce::Rectangle<float> expected;
    } rows[] {
        { "52 high, embedded logo", 52, {}, { 18.0f, 11.7f, 112.956f, 28.6f } },
        { "60 high, embedded logo", 60, {}, { 18.0f, 13.5f, 130.333f, 33.0f } },
        { "40 high, own 200 x 50 logo", 40, ownLogo, { 18.0f, 9.0f, 88.0f, 22.0f } },
        { "zero height", 0, {}, { 18.0f, 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // With a null image the header falls back to the embedded logo, as the 391 × 99 aspect in
        // the expected widths shows.
        OstrandBrandHeader header ("THE KORVANE.", row.logo);
        header.setSize (400, row.height);
        const auto b = header.getLogoBounds();
        EXPECT_NEAR (b.getX(), row.expected.getX(), 1.0e-3f);
        EXPECT_NEAR (b.getY(), row.expected.getY(), 1.0e-3f);
        EXPECT_NEAR (b.getWidth(), row.expected.getWidth(), 1.0e-3f);
        EXPECT_NEAR (b.getHeight(), row.expected.getHeight(), 1.0e-3f);
    }
}

TEST (BrandHeader, DrawsTheLogoIntoTheTruncatedRectangleAndCentresTheTitle)
{
    RenderProbe::DumpOnFailure dumps ("brand-header");
    OstrandBrandHeader header ("THE KORVANE.");
    header.setSize (600, 52);
    const auto image = dumps.add (RenderProbe::render (header, juce::Colour (0xff000000)), "header-52");

    // Logo into (18, 11, 112, 28): its white shapes stay inside that rectangle.
    const auto logo = RenderProbe::boundsWhere (image.getClippedImage ({ 0, 0, 150, 52 }), RenderProbe::differsFrom (juce::Colours::black, 8));
    // A pixel counts as drawn when it differs from black by more than 8, and the left 150 columns
    // hold only the logo.
    ASSERT_FALSE (logo.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (18, 11, 112, 28).contains (logo)) << logo.toString();
    EXPECT_GE (logo.getWidth(), 105);
    EXPECT_GE (logo.getHeight(), 24);

    // The title is searched only in columns 150 to 599, so its bounds are shifted back by 150
    // before comparing with the header's centre of 300 across and 26 down.
    const auto title = RenderProbe::boundsWhere (image.getClippedImage ({ 150, 0, 450, 52 }), RenderProbe::differsFrom (juce::Colours::black, 8));
    ASSERT_FALSE (title.isEmpty());
    EXPECT_NEAR (title.toFloat().getCentreX() + 150.0f, 300.0f, 3.0f);
    EXPECT_NEAR (title.toFloat().getCentreY(), 26.0f, 4.0f);
    // The brightest title pixel must match the title colour within 3 per channel.
    EXPECT_TRUE (RenderProbe::near (RenderProbe::brightest (image, title.translated (150, 0)), juce::Colour (0xffe8e8e5), 3));

    // Painting a header of zero height must simply finish; there is no assertion beyond that.
    OstrandBrandHeader flat ("THE KORVANE.");
    flat.setSize (600, 0);
    juce::Image none (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
    juce::Graphics g (none);
    flat.paint (g);
}

TEST (BrandHeader, ClicksReachTheComponentBelow)
{
    juce::Component parent, below;
    OstrandBrandHeader header ("THE KORVANE.");
    parent.setSize (400, 60);
    parent.setVisible (true);
    below.setBounds (parent.getLocalBounds());
    header.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (below);
    parent.addAndMakeVisible (header);

    // Index 1 is the last child and so the topmost, yet hit tests at both the logo and the title
    // return the component below.
    ASSERT_EQ (parent.getIndexOfChildComponent (&header), 1) << "the header is on top";
    EXPECT_EQ (parent.getComponentAt (juce::Point<int> (40, 30)), &below);
    EXPECT_EQ (parent.getComponentAt (juce::Point<int> (300, 30)), &below);

    bool allowsSelf = true, allowsChildren = true;
    header.getInterceptsMouseClicks (allowsSelf, allowsChildren);
    EXPECT_FALSE (allowsSelf);
    EXPECT_FALSE (allowsChildren);
}

TEST (BrandHeader, EmbeddedLogoIsTheCommittedWhiteOnTransparentPng)
{
    juce::MemoryBlock file;
    ASSERT_TRUE (kLogoFile.loadFileAsData (file));
    // Sizes are compared first, so memcmp reads no further than either buffer holds.
    ASSERT_EQ (OstrandCoreLogoData::pngDataSize, file.getSize());
    EXPECT_EQ (std::memcmp (OstrandCoreLogoData::pngData, file.getData(), file.getSize()), 0);

    // 8-bit RGBA, not interlaced, chunks IHDR, one IDAT, IEND.
    const auto* png = OstrandCoreLogoData::pngData;
    ASSERT_EQ (std::memcmp (png, "\x89PNG\r\n\x1a\n", 8), 0);
    juce::StringArray chunks;
    // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, hence the step of
    // 12 plus the length; the loop stops once fewer than 8 bytes remain.
    for (std::size_t at = 8; at + 8 <= OstrandCoreLogoData::pngDataSize;)
    {
        const auto length = bigEndian32 (png + at);
        chunks.add (juce::String (reinterpret_cast<const char*> (png + at + 4), 4));
        at += 12 + length;
    }
    EXPECT_EQ (chunks.joinIntoString (" "), "IHDR IDAT IEND");
    // After the 8-byte signature and IHDR's 8 bytes of length and type, the header data holds the
    // bit depth at offset 8, the colour type at 9 and the interlace method at 12.
    EXPECT_EQ (png[8 + 8 + 8], 8) << "bit depth";
    EXPECT_EQ (png[8 + 8 + 9], 6) << "colour type RGBA";
    EXPECT_EQ (png[8 + 8 + 12], 0) << "not interlaced";

    const auto logo = OstrandBrandHeader::getCanonicalLogoImage();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 391);
    EXPECT_EQ (logo.getHeight(), 99);
    // Two calls returning the same pixel pointer show that the image is decoded once and then
    // shared.
    EXPECT_EQ (OstrandBrandHeader::getCanonicalLogoImage().getPixelData(), logo.getPixelData()) << "decoded once, shared";

    // Decoded pixels are premultiplied: white at alpha a is (a, a, a), give or take the rounding of
    // the premultiplication.
    ASSERT_EQ (logo.getFormat(), juce::Image::ARGB);
    const juce::Image::BitmapData pixels (logo, juce::Image::BitmapData::readOnly);
    int visible = 0, notWhite = 0;
    juce::Rectangle<int> shape;
    for (int y = 0; y < logo.getHeight(); ++y)
        for (int x = 0; x < logo.getWidth(); ++x)
        {
            const auto& p = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const int a = p.getAlpha();
            // Fully transparent pixels must be zero in every channel, as premultiplication gives.
            if (a == 0)
            {
                notWhite += (p.getRed() | p.getGreen() | p.getBlue()) != 0 ? 1 : 0;
                continue;
            }
            ++visible;
            shape = shape.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : shape.getUnion ({ x, y, 1, 1 });
            for (const int channel : { (int) p.getRed(), (int) p.getGreen(), (int) p.getBlue() })
                notWhite += std::abs (channel - a) > 1 ? 1 : 0;
        }

    EXPECT_GT (visible, 2000);
    EXPECT_EQ (notWhite, 0);
    // The visible shape must keep 3 pixels clear of the left, right and bottom edges of the 391 ×
    // 99 image and 4 of the top; 388 and 96 are edges, not a size.
    EXPECT_TRUE (juce::Rectangle<int>::leftTopRightBottom (3, 4, 388, 96).contains (shape)) << shape.toString();
}

TEST (TooltipWindow, PredicateSwitchesTipsOffAndOn)
{
    juce::Component parent;
    juce::TextButton target;
    target.setTooltip ("Undo the last change");
    parent.addAndMakeVisible (target);

    // 500 is the delay in milliseconds before a tip appears, passed to the framework's tooltip
    // window.
    ForegroundTooltipWindow window (&parent, 500);
    bool show = true;
    // The predicate is read on each getTipFor call, so flipping show changes the very next answer.
    window.shouldShowTips = [&show] { return show; };

    ASSERT_EQ (window.getTipFor (target), "Undo the last change") << "positive case first";
    show = false;
    EXPECT_EQ (window.getTipFor (target), "");
    show = true;
    EXPECT_EQ (window.getTipFor (target), "Undo the last change");

    window.shouldShowTips = nullptr;
    EXPECT_EQ (window.getTipFor (target), "Undo the last change") << "no predicate shows every tip";

    // The real window passes the framework's own answer through, and blocks it while switched off.
    OstrandTooltipWindow real (&parent, 500);
    // The qualified call runs the framework's base getTipFor on the test window, skipping its
    // predicate, and gives the unfiltered tip to compare with.
    EXPECT_EQ (real.getTipFor (target), window.juce::TooltipWindow::getTipFor (target));
    real.shouldShowTips = [] { return false; };
    EXPECT_EQ (real.getTipFor (target), "");
}

TEST (TooltipWindow, InsideAHostNoTipWhileAnotherWindowCoversThePointer)
{
    // The overrides make the window act as if it runs inside a host and let the test choose
    // whether the pointer is over it.
    struct InHost : KorvaneGUI::HostTooltipWindow
    {
        using HostTooltipWindow::HostTooltipWindow;
        bool insideHost() const override { return true; }
        bool pointerOverWindow() const override { return pointerOver; }
        bool pointerOver = true;
    };

    juce::Component parent;
    juce::TextButton target;
    target.setTooltip ("Undo the last change");
    parent.addAndMakeVisible (target);

    InHost window (&parent, 500);
    ASSERT_EQ (window.getTipFor (target), "Undo the last change") << "on hover, also with the host's window focused";
    window.pointerOver = false;
    EXPECT_EQ (window.getTipFor (target), "") << "an empty tip makes the framework hide the one showing";
}
