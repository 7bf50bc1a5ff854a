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

/** The static layer of a width x height face: the vignette over (0, 0, width, height), the texture,
    then whatever `widgets` paints over them in the face's coordinates (the parts of the widgets that
    never change, such as the meters' scales and frames). It is rendered once for each scale it is
    drawn at and copied from then on: the meters repaint on every tick, and refilling the gradient
    and reshaping the frames under them each time was most of what the open window cost. The copy
    has the pixels of painting the layer directly wherever the face sits on whole device pixels; at
    a fractional device offset a few pixels may differ by a level or two, as direct painting itself
    does between repaint areas. What `widgets` paints must not change while the face keeps its size.
*/
class FaceplateBackground
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    void paint (juce::Graphics&, int width, int height, const Painter& widgets = nullptr);

    /** Paints the layer without the cache. */
    static void paintDirectly (juce::Graphics&, int width, int height, const Painter& widgets = nullptr);

private:
    juce::Image image;
    float imageScale = 0.0f;
    int imageWidth = 0, imageHeight = 0;
};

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
