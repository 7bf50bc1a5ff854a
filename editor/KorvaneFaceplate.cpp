#include "editor/KorvaneFaceplate.h"

#include "engine/ExactCompare.h"
#include "style/TarnwellPalette.h"

#include <cmath>

namespace KorvaneGUI
{
namespace
{
constexpr juce::int64 kTextureSeed = 4271;
// The face the texture's density is given for: specks and scratches scale with the area.
constexpr double kTextureReferenceArea = 533120.0;
const juce::Colour kSpeckTint { 0x00e6ffff };
const juce::Colour kScratchColour { 0x08e6ffff };

/** Walks the texture in its fixed draw order; `drawSpeck` and `drawScratch` get each mark. */
template <typename SpeckFn, typename ScratchFn>
void walkTexture (float w, float h, SpeckFn&& drawSpeck, ScratchFn&& drawScratch)
{
    juce::Random random (kTextureSeed);
    const auto area = (double) w * (double) h;

    const auto speckCount = std::lround (130.0 * area / kTextureReferenceArea);
    for (long i = 0; i < speckCount; ++i)
    {
        const auto u1 = random.nextFloat();
        const auto u2 = random.nextFloat();
        const auto u3 = random.nextFloat();
        const auto u4 = random.nextFloat();

        const auto radius = u3 * 1.5f + 0.9f;
        // Specks get denser towards the edges of the face.
        const auto edge = 2.0f * juce::jmax (std::abs (u1 - 0.5f), std::abs (u2 - 0.5f));
        const auto alpha = (u4 * 0.07f + 0.05f) * (edge * 0.55f + 0.45f);
        drawSpeck (TextureMarks::Speck { { u1 * w, u2 * h }, radius, kSpeckTint.withAlpha (alpha) });
    }

    auto scratchCount = std::lround (4.0 * area / kTextureReferenceArea);
    if (scratchCount < 2)
        scratchCount = 1;

    for (long i = 0; i < scratchCount; ++i)
    {
        const bool leftStrip = random.nextBool();
        const auto u = random.nextFloat();
        const auto v = random.nextFloat();
        const auto angle = random.nextFloat() * 6.2831855f;
        const auto length = random.nextFloat() * 66.0f + 34.0f;

        const juce::Point<float> start (((leftStrip ? 0.0f : 0.78f) + 0.22f * u) * w, v * h);
        drawScratch (TextureMarks::Scratch { { start, start + juce::Point<float> (length * std::cos (angle), length * std::sin (angle)) } });
    }
}
} // namespace

void FaceplateSurface::paintVignette (juce::Graphics& g) const
{
    const auto r = area.toFloat();
    const auto base = TarnwellPalette::backgroundOuter;
    const juce::ColourGradient gradient (base.brighter (0.06f), r.getCentreX(), r.getY() - 0.1f * r.getHeight(),
                                         base.darker (0.15f), r.getCentreX(), r.getBottom(), true);
    g.setGradientFill (gradient);
    g.fillAll();
}

void paintFaceplateTexture (juce::Graphics& g, float width, float height)
{
    walkTexture (
        width, height,
        [&g] (const TextureMarks::Speck& s)
        {
            // Marks outside the area being repainted are still drawn from the generator, so the
            // texture stays the same; they are just not filled.
            const juce::Rectangle<float> bounds (s.centre.x - s.radius, s.centre.y - s.radius, 2.0f * s.radius, 2.0f * s.radius);
            if (! g.clipRegionIntersects (bounds.getSmallestIntegerContainer()))
                return;

            g.setColour (s.colour);
            g.fillEllipse (bounds);
        },
        [&g] (const TextureMarks::Scratch& s)
        {
            const auto bounds = juce::Rectangle<float> (s.line.getStart(), s.line.getEnd()).expanded (1.0f);
            if (! g.clipRegionIntersects (bounds.getSmallestIntegerContainer()))
                return;

            g.setColour (kScratchColour);
            g.drawLine (s.line, 0.6f);
        });
}

void FaceplateBackground::paintDirectly (juce::Graphics& g, int width, int height, const Painter& widgets)
{
    FaceplateSurface { { width, height } }.paintVignette (g);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        paintFaceplateTexture (g, (float) width, (float) height);
    }

    if (widgets != nullptr)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        widgets (g);
    }
}

void FaceplateBackground::paint (juce::Graphics& g, int width, int height, const Painter& widgets)
{
    // The face is scaled uniformly, and the square root of a uniform scale's determinant gives that
    // scale back exactly: the image is rendered with the very scale the face is drawn with.
    auto& context = g.getInternalContext();
    const auto scale = context.getPhysicalPixelScaleFactor();

    if (context.isVectorDevice() || ! (scale > 0.0f))
    {
        paintDirectly (g, width, height, widgets);
        return;
    }

    if (image.isNull() || ! KorvaneDSP::exactlyEqual (scale, imageScale) || width != imageWidth || height != imageHeight)
    {
        // Rendered with the very transform the face is drawn with, at device pixel (0, 0), so each
        // pixel comes out as drawing it directly would. The extra row and column cover a face that
        // a fractional window position leaves on part of one more pixel. The layer is opaque, so an
        // RGB image holds it: copying one needs no blending, which makes the copy several times cheaper.
        const auto pixels = juce::Rectangle<int> (width, height).transformedBy (juce::AffineTransform::scale (scale));
        image = juce::Image (juce::Image::RGB, pixels.getWidth() + 1, pixels.getHeight() + 1, true, juce::SoftwareImageType());
        imageScale = scale;
        imageWidth = width;
        imageHeight = height;

        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintDirectly (imageGraphics, width, height, widgets);
    }

    // Undoing the scale leaves a translation by whole pixels: the image is copied, not resampled.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

TextureMarks faceplateTexture (float width, float height)
{
    TextureMarks marks;
    walkTexture (
        width, height,
        [&marks] (const TextureMarks::Speck& s) { marks.specks.push_back (s); },
        [&marks] (const TextureMarks::Scratch& s) { marks.scratches.push_back (s); });
    return marks;
}
} // namespace KorvaneGUI
