#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <iostream>

/** Offscreen drawing for tests: software-rendered images, pixel probes and artefact dumps. */
namespace RenderProbe
{
/** Where tests leave images for a person to look at: KORVANE_TEST_ARTEFACTS (set by ctest), else a
    folder in the temp directory.
*/
inline juce::File artefactFolder()
{
    const auto* env = std::getenv ("KORVANE_TEST_ARTEFACTS");
    auto folder = env != nullptr && *env != 0
                      ? juce::File (juce::String::fromUTF8 (env))
                      : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-test-artefacts");
    folder.createDirectory();
    return folder;
}

inline juce::File savePng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (juce::File::createLegalFileName (name) + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
    return file;
}

/** A transparent software image. */
inline juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
}

/** Draws into a new software image filled with a background colour. */
inline juce::Image draw (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& paint)
{
    auto image = blank (width, height);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

/** Renders a component (and its children) as it would paint on screen. */
inline juce::Image render (juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
{
    return draw (c.getWidth(), c.getHeight(), background, [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}

/** Bounding box of the pixels that satisfy a predicate (empty when none do). */
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x);
                bottom = juce::jmax (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

inline int countWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;

    return count;
}

/** True when the two colours differ by at most `tolerance` in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

/** Small text rarely covers a whole pixel: true when the pixel is the colour over the background at
    some coverage, at least half.
*/
inline bool isPartlyCovered (juce::Colour pixel, juce::Colour colour, juce::Colour background)
{
    const int channels[][3] { { pixel.getRed(), colour.getRed(), background.getRed() },
                              { pixel.getGreen(), colour.getGreen(), background.getGreen() },
                              { pixel.getBlue(), colour.getBlue(), background.getBlue() } };
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs (channels[i][1] - channels[i][2]) > std::abs (channels[widest][1] - channels[widest][2]))
            widest = i;

    const auto coverage = (float) (channels[widest][0] - channels[widest][2]) / (float) (channels[widest][1] - channels[widest][2]);
    return coverage >= 0.5f && near (pixel, background.interpolatedWith (colour, juce::jmin (coverage, 1.0f)), 6);
}

/** Differs from the background by more than `tolerance` in some channel. */
inline std::function<bool (juce::Colour)> differsFrom (juce::Colour background, int tolerance = 8)
{
    return [=] (juce::Colour c) { return ! near (c, background, tolerance); };
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The brightest pixel in an area (by perceived brightness), e.g. the core colour of drawn text. */
inline juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    float bestBrightness = -1.0f;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getPerceivedBrightness() > bestBrightness)
            {
                bestBrightness = c.getPerceivedBrightness();
                best = c;
            }
        }

    return best;
}

/** Saves the image as a test artefact when the current test has failed by the time it goes out of
    scope; add images as they are drawn.
*/
class DumpOnFailure
{
public:
    explicit DumpOnFailure (juce::String prefixIn) : prefix (std::move (prefixIn)) {}

    /** Named after the running test, for fixtures whose tests share one set of dumps. */
    DumpOnFailure() : DumpOnFailure (::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    ~DumpOnFailure()
    {
        if (! ::testing::Test::HasFailure())
            return;

        for (int i = 0; i < images.size(); ++i)
        {
            const auto file = savePng (images.getReference (i), prefix + "-" + names[i]);
            std::cerr << "  image saved: " << file.getFullPathName() << std::endl;
        }
    }

    const juce::Image& add (const juce::Image& image, const juce::String& name)
    {
        images.add (image);
        names.add (name);
        return image;
    }

private:
    juce::String prefix;
    juce::Array<juce::Image> images;
    juce::StringArray names;
};
} // namespace RenderProbe
