#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvaneGUI
{
/** The faceplate's background over one area: a radial vignette, lighter at the top centre. */
struct FaceplateSurface
{
    juce::Rectangle<int> area;

    void paintVignette (juce::Graphics&) const;
};

/** The faceplate's specks and scratches over a width x height face. The generator is seeded
    afresh on every call, so every paint, partial or whole, draws the same texture.
*/
void paintFaceplateTexture (juce::Graphics&, float width, float height);

/** One speck or scratch of the texture, as drawn; exposed so the fixed seed can be checked. */
struct TextureMarks
{
    struct Speck
    {
        juce::Point<float> centre;
        float radius;
        juce::Colour colour;
    };
    struct Scratch
    {
        juce::Line<float> line;
    };

    std::vector<Speck> specks;
    std::vector<Scratch> scratches;
};
TextureMarks faceplateTexture (float width, float height);
} // namespace KorvaneGUI
