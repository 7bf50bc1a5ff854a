/*
 * Tests the editor window as a whole. It covers size limits and scaling of the face; painting
 * every pixel at any host size and display scale; the design rectangles of the controls; and a
 * paint that repeats exactly, including the faceplate's seeded texture and the background's kept
 * image. It also covers meters drawn over that kept layer, solo and bypass dimming, timer-driven
 * repaints, clip latches, A/B switching, undo and redo including the preset identity, opening and
 * closing while audio runs, and the keyboard order. Most tests render through RenderProbe, whose
 * DumpOnFailure keeps the images so failures can be inspected.
 */
#include "editor/KorvaneFaceplate.h"
#include "editor/KorvaneLevelMeter.h"
#include "editor/PluginEditor.h"
#include "engine/ParameterIds.h"
#include "engine/PresetManager.h"
#include "style/TarnwellPalette.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ComponentSearch;

namespace
{
// The face is laid out in these design units; the window scales the whole face rather than
// reflowing it.
constexpr int kW = TheKorvaneAudioProcessorEditor::designWidth, kH = TheKorvaneAudioProcessorEditor::designHeight;

/** Where two images of one size differ; empty when they are the same. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    // Both images must have a's size, since b is read at a's coordinates. Differing pixels are
    // marked white on a blank image, and the bounds of the marked pixels are returned.
    auto diff = RenderProbe::blank (a.getWidth(), a.getHeight());
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                diff.setPixelAt (x, y, juce::Colours::white);
    return RenderProbe::boundsWhere (diff, [] (juce::Colour c) { return c.getAlpha() > 0; });
}

/** A click released inside, as the kit buttons take it. */
void press (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A single left click (click count 1) at the component's centre, from the main mouse source
    // with zero pressure and tilt; both ends of the event are the component itself.
    const juce::MouseEvent e { juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                               &c, &c, now, centre, now, 1, false };
    c.mouseDown (e);
    c.mouseUp (e);
}

float raw (TheKorvaneAudioProcessor& p, const char* id)
{
    // Reads the atomic raw value, which is in the parameter's own units; for example the Mid Drive
    // checks compare it with 7.0 directly.
    return p.apvts.getRawParameterValue (id)->load();
}

struct EditorTest : ::testing::Test
{
    // Declared before editor, so members are destroyed with the editor first and the processor it
    // refers to after it.
    TheKorvaneAudioProcessor processor;
    std::unique_ptr<TheKorvaneAudioProcessorEditor> editor { dynamic_cast<TheKorvaneAudioProcessorEditor*> (processor.createEditor()) };
    RenderProbe::DumpOnFailure dumps;

    juce::Component& content() { return *editor->findChildWithID ("nativeContent"); }
    juce::Component& child (const juce::String& id) { return *content().findChildWithID (id); }

    juce::Image renderFace (const juce::String& name)
    {
        return dumps.add (RenderProbe::render (content(), juce::Colours::black), name);
    }
};

const juce::Colour kOpaqueBlack { 0xff000000 };
} // namespace

// The editor opens at the design size, runs its timer at 33 ms, and has nothing to undo or redo
// yet.
TEST_F (EditorTest, CreateEditorReturnsTheWindowAtTheDesignSize)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, kW, kH));
    EXPECT_EQ (content().getBounds(), juce::Rectangle<int> (0, 0, kW, kH));
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
    EXPECT_EQ (editor->getTitle(), "The Korvane");
    EXPECT_FALSE (findByTitle (*editor, "Undo")->isEnabled());
    EXPECT_FALSE (findByTitle (*editor, "Redo")->isEnabled());
}

// Whatever size is requested, setBoundsConstrained keeps the window within its limits and within 1
// px of the design ratio. The face keeps its design bounds and is only transformed, by the smaller
// of the two axis ratios, and no child rectangle moves.
TEST_F (EditorTest, ScalingKeepsTheRatioWithinTheLimitsAndTheLayoutInDesignUnits)
{
    const auto layoutBefore = [&]
    {
        std::vector<juce::Rectangle<int>> rects;
        for (auto* c : content().getChildren())
            rects.push_back (c->getBounds());
        return rects;
    }();

    const std::vector<juce::Point<int>> requests { { 500, 200 }, { 922, 381 }, { 1152, 476 }, { 1613, 666 }, { 2000, 1000 } };
    for (const auto request : requests)
    {
        SCOPED_TRACE (request.toString());
        editor->setBoundsConstrained ({ 0, 0, request.x, request.y });
        const auto w = editor->getWidth(), h = editor->getHeight();

        EXPECT_GE (w, TheKorvaneAudioProcessorEditor::minWidth);
        EXPECT_LE (w, TheKorvaneAudioProcessorEditor::maxWidth);
        EXPECT_GE (h, TheKorvaneAudioProcessorEditor::minHeight);
        EXPECT_LE (h, TheKorvaneAudioProcessorEditor::maxHeight);
        // For a 1152-wide window at the design ratio, the expected height is w * kH / kW to within
        // one pixel.
        EXPECT_NEAR ((double) w * kH / kW, (double) h, 1.0);

        const auto s = juce::jmin ((float) w / (float) kW, (float) h / (float) kH);
        EXPECT_EQ (content().getTransform().mat00, s);
        EXPECT_EQ (content().getTransform().mat11, s);
        EXPECT_EQ (content().getBounds(), juce::Rectangle<int> (0, 0, kW, kH));

        size_t i = 0;
        for (auto* c : content().getChildren())
            EXPECT_EQ (c->getBounds(), layoutBefore[i++]) << c->getComponentID();
    }

    editor->setSize (TheKorvaneAudioProcessorEditor::minWidth, TheKorvaneAudioProcessorEditor::minHeight);
    // 0.80035 matches a minimum width of 922 over the design width of 1152 (922 / 1152 =
    // 0.800347).
    EXPECT_NEAR (content().getTransform().mat00, 0.80035f, 1.0e-5f);
}

TEST_F (EditorTest, EveryPixelOfTheWindowIsPaintedAtAnySize)
{
    // Sizes the host may force, in and off the design ratio: the face covers what it can, the
    // editor's own vignette the rest, with no seam left unpainted between them.
    const std::vector<juce::Point<int>> sizes { { 922, 381 }, { 1000, 413 }, { 1152, 476 }, { 1300, 540 }, { 1613, 666 }, { 1200, 400 }, { 1000, 600 } };
    for (const auto size : sizes)
    {
        editor->setSize (size.x, size.y);
        const auto image = dumps.add (RenderProbe::render (*editor), "window-" + size.toString());
        // Any pixel with alpha below 255 was left unpainted.
        EXPECT_EQ (RenderProbe::countWhere (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() < 255; }), 0) << size.toString();
    }
}

// Three cases. none: the face fills the window's width or height. largest: the face is capped at
// the largest window size. smallest: the face stays at the smallest window size and overflows a
// smaller window. Every free pixel must match a vignette painted for the whole window.
TEST_F (EditorTest, AnyShapeAHostForcesShowsTheWholeFaceTopLeftAndTheVignetteBeside)
{
    // Hosts that resize freely give the editor shapes off its ratio and beyond its limits. The face
    // takes the largest scale that keeps all of it inside, from the top-left corner, but never one
    // beyond the scales its size limits allow; what it leaves free is the editor's own vignette.
    using Editor = TheKorvaneAudioProcessorEditor;
    enum class Bound { none, largest, smallest };
    const std::vector<std::pair<juce::Point<int>, Bound>> sizes {
        { { 1152, 700 }, Bound::none }, { { 1500, 480 }, Bound::none }, { { 1500, 700 }, Bound::none },
        { { 1152, 734 }, Bound::none }, { { 1613, 666 }, Bound::none }, { { 2000, 1000 }, Bound::largest },
        { { 1700, 600 }, Bound::none }, { { 1900, 700 }, Bound::largest }, { { 1613, 900 }, Bound::largest },
        { { 700, 300 }, Bound::smallest }, { { 922, 381 }, Bound::none }, { { 900, 600 }, Bound::smallest } };
    for (const auto& [size, bound] : sizes)
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        const auto window = editor->getLocalBounds();
        // Widened by 0.01 so that rounding in the float transform does not fail a face that
        // touches the window's edge.
        const auto inside = window.toFloat().expanded (0.01f);
        const auto face = editor->getLocalArea (&content(), content().getLocalBounds().toFloat());
        const auto near = [] (float a, float b) { return std::abs (a - b) < 0.01f; };

        EXPECT_EQ (face.getPosition(), juce::Point<float>());
        EXPECT_NEAR (face.getWidth() / face.getHeight(), (float) kW / (float) kH, 1.0e-4f);
        switch (bound)
        {
            case Bound::none:
                // Fills the window's width or its height.
                EXPECT_TRUE (inside.contains (face)) << face.toString();
                EXPECT_TRUE (near (face.getRight(), (float) window.getRight()) || near (face.getBottom(), (float) window.getBottom()))
                    << face.toString();
                break;
            case Bound::largest:
                // As large as the largest window shows it, and no larger.
                EXPECT_TRUE (face.getWidth() <= (float) Editor::maxWidth + 0.01f && face.getHeight() <= (float) Editor::maxHeight + 0.01f)
                    << face.toString();
                EXPECT_TRUE (near (face.getWidth(), (float) Editor::maxWidth) || near (face.getHeight(), (float) Editor::maxHeight))
                    << face.toString();
                break;
            case Bound::smallest:
                // As small as the smallest window shows it, though the window is smaller still.
                EXPECT_TRUE (near (face.getWidth(), (float) Editor::minWidth) || near (face.getHeight(), (float) Editor::minHeight))
                    << face.toString();
                break;
        }

        // In the smallest case the face is larger than the window, so controls may fall outside
        // it.
        if (bound != Bound::smallest)
            for (auto* control : content().getChildren())
            {
                if (! control->isVisible())
                    continue;

                EXPECT_TRUE (inside.contains (editor->getLocalArea (control, control->getLocalBounds().toFloat())))
                    << control->getComponentID() << control->getTitle();
            }

        const auto image = dumps.add (RenderProbe::render (*editor), "shape-" + size.toString());
        const auto vignette = RenderProbe::draw (size.x, size.y, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            KorvaneGUI::FaceplateSurface { window }.paintVignette (g);
        });
        // The whole pixels clear of the face, right of it or below it, less the editor's resizable
        // corner, which lies over them.
        const auto faceRight = (int) std::ceil (face.getRight() - 0.01f), faceBottom = (int) std::ceil (face.getBottom() - 0.01f);
        juce::Rectangle<int> grip;
        for (auto* child : editor->getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                grip = child->getBounds();
        ASSERT_FALSE (grip.isEmpty());
        int free = 0, differing = 0;
        for (int y = 0; y < window.getBottom(); ++y)
            for (int x = y < faceBottom ? faceRight : 0; x < window.getRight(); ++x)
                if (! grip.contains (x, y))
                {
                    ++free;
                    differing += ! RenderProbe::near (image.getPixelAt (x, y), vignette.getPixelAt (x, y));
                }
        EXPECT_EQ (differing, 0) << "of " << free << " pixels clear of the face " << face.toString();
        if (bound == Bound::largest)
        {
            // With the face capped, the free area must exceed the strip right of the largest face
            // width across the full height.
            EXPECT_GT (free, (size.x - Editor::maxWidth) * size.y) << "the free area beyond the largest face";
        }
    }
}

// Paints at several display scales through a scaling transform, so the face's edge can fall inside
// a device pixel. Every resulting pixel must still be fully opaque.
TEST_F (EditorTest, TheWindowSaysItIsOpaqueAndIsAtEveryDisplayScale)
{
    // Hosts and the Standalone skip painting behind an opaque editor, so it must cover every device
    // pixel itself, also where a display scale puts the face's edge inside a pixel.
    EXPECT_TRUE (editor->isOpaque());
    for (const auto& [size, displayScale] : std::vector<std::pair<juce::Point<int>, float>> {
             { { 1000, 413 }, 1.25f }, { { 1300, 540 }, 1.5f }, { { 1200, 400 }, 1.75f }, { { 922, 381 }, 2.0f } })
    {
        editor->setSize (size.x, size.y);
        const auto area = editor->getLocalBounds().transformedBy (juce::AffineTransform::scale (displayScale));
        const auto image = dumps.add (RenderProbe::draw (area.getWidth(), area.getHeight(), juce::Colours::transparentBlack, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (displayScale));
            editor->paintEntireComponent (g, true);
        }), "opaque-" + size.toString() + "@" + juce::String (displayScale));
        EXPECT_EQ (RenderProbe::countWhere (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() < 255; }), 0) << size.toString() << " @ " << displayScale;
    }
}

TEST_F (EditorTest, WidgetsSitOnTheirDesignRectangles)
{
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> expected {
        { &child ("header"), { 12, 12, 1128, 52 } },
        { &child ("about"), { 24, 19, 124, 36 } },
        { findByTitle (content(), "Bypass"), { 1066, 26, 70, 24 } },
        { findByTitle (content(), "A/B compare"), { 1008, 28, 40, 20 } },
        { findByTitle (content(), "Redo"), { 820, 28, 20, 20 } },
        { findByTitle (content(), "Undo"), { 796, 28, 20, 20 } },
        { &child ("inMeter"), { 18, 122, 74, 300 } },
        { &child (ParameterIds::lowSolo), { 210, 398, 72, 22 } },
        { &child (ParameterIds::midSolo), { 486, 398, 72, 22 } },
        { &child (ParameterIds::highSolo), { 762, 398, 72, 22 } },
        { findByTitle (content(), "Auto Gain"), { 964, 406, 72, 22 } },
        { &child ("outMeter"), { 1060, 122, 74, 300 } },
    };

    for (const auto& [component, rect] : expected)
    {
        ASSERT_NE (component, nullptr) << rect.toString();
        EXPECT_EQ (component->getBounds(), rect) << component->getTitle() << component->getComponentID();
        EXPECT_EQ (component->getParentComponent(), &content());
    }
}

// Two whole paints must match. A paint clipped to a meter, a slice of face or a lower corner must
// match the whole paint inside that clip. The texture's counts and first values are pinned, so any
// change to its seed or generator fails here.
TEST_F (EditorTest, TwoPaintsAreIdenticalAndTheTextureFollowsItsSeed)
{
    editor->timerCallback();
    const auto whole = renderFace ("first");
    EXPECT_TRUE (RenderProbe::sameImage (whole, renderFace ("second")));

    // A partial repaint (the meters repaint on every tick) draws exactly what a whole one does there.
    for (const auto& area : { juce::Rectangle<int> (18, 122, 74, 300), juce::Rectangle<int> (300, 60, 200, 120), juce::Rectangle<int> (900, 380, 252, 96) })
    {
        const auto partial = dumps.add (RenderProbe::draw (kW, kH, juce::Colours::black, [&] (juce::Graphics& g)
        {
            g.reduceClipRegion (area);
            content().paintEntireComponent (g, true);
        }), "partial-" + area.toString());
        EXPECT_EQ (differingArea (whole.getClippedImage (area), partial.getClippedImage (area)), juce::Rectangle<int>()) << area.toString();
    }

    const auto marks = KorvaneGUI::faceplateTexture ((float) kW, (float) kH);
    ASSERT_EQ (marks.specks.size(), 134u);
    ASSERT_EQ (marks.scratches.size(), 4u);
    EXPECT_NEAR (marks.specks[0].centre.x, 440.76f, 0.01f);
    EXPECT_NEAR (marks.specks[0].centre.y, 459.05f, 0.01f);
    EXPECT_NEAR (marks.specks[0].radius, 2.276f, 0.001f);
    EXPECT_EQ (marks.specks[0].colour.getAlpha(), 24);
    EXPECT_NEAR (marks.scratches[0].line.getStartX(), 926.4f, 0.05f);
    EXPECT_NEAR (marks.scratches[0].line.getStartY(), 436.3f, 0.05f);

    // Smaller faces scale the counts, and never lose the last scratch.
    EXPECT_EQ (KorvaneGUI::faceplateTexture (100.0f, 100.0f).scratches.size(), 1u);
    EXPECT_TRUE (KorvaneGUI::faceplateTexture (0.0f, 0.0f).specks.empty());
}

// At each scale, the background painted from its kept image matches painting the layer directly.
// This holds on the first paint, through a clip around the out meter, and again once the image
// exists.
TEST (FaceplateBackgroundTest, TheKeptImageHasThePixelsOfPaintingTheLayerDirectly)
{
    // The window's scales and display scales, the face on whole device pixels; each painted whole,
    // then again from the kept image through a meter's clip and through the whole face.
    RenderProbe::DumpOnFailure dumps;
    for (const auto scale : { 1.0f, 922.0f / 1152.0f, 0.9f, 1.1f, 1613.0f / 1152.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto transform = juce::AffineTransform::scale (scale);
        const auto face = juce::Rectangle<int> (kW, kH).transformedBy (transform);
        KorvaneGUI::FaceplateBackground background;

        const auto paint = [&] (const juce::String& name, juce::Rectangle<int> clip, bool direct)
        {
            return dumps.add (RenderProbe::draw (face.getWidth(), face.getHeight(), juce::Colours::black, [&] (juce::Graphics& g)
            {
                g.reduceClipRegion (clip);
                g.addTransform (transform);
                if (direct)
                    KorvaneGUI::FaceplateBackground::paintDirectly (g, kW, kH);
                else
                    background.paint (g, kW, kH);
            }), name + "-" + juce::String (scale));
        };

        // The direct paint is the reference. The first kept paint builds the image and the later
        // ones reuse it.
        const auto expected = paint ("direct", face, true);
        EXPECT_TRUE (RenderProbe::sameImage (expected, paint ("first", face, false)));

        const auto meter = juce::Rectangle<int> (1060, 122, 74, 300).transformedBy (transform);
        const auto partial = paint ("meter", meter, false);
        EXPECT_EQ (differingArea (expected.getClippedImage (meter), partial.getClippedImage (meter)), juce::Rectangle<int>());
        EXPECT_TRUE (RenderProbe::sameImage (expected, paint ("again", face, false)));
    }
}

// Walks one editor through a sequence of sizes and display scales, including returns to earlier
// ones. At every step the cached face must match a fresh editor opened at that size and scale, so
// a stale kept image would show up as a difference.
TEST_F (EditorTest, EverySizeAndDisplayScaleLooksAsInAFreshWindow)
{
    // The face keeps its static layer between paints: whatever size and display scale the window
    // goes through, it must look as a window opened at that size and scale does.
    const auto render = [this] (juce::Component& window, float displayScale, const juce::String& name)
    {
        const auto area = window.getLocalBounds().transformedBy (juce::AffineTransform::scale (displayScale));
        return dumps.add (RenderProbe::draw (area.getWidth(), area.getHeight(), juce::Colours::black, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (displayScale));
            window.paintEntireComponent (g, true);
        }), name);
    };

    const std::vector<std::pair<juce::Point<int>, float>> steps {
        { { kW, kH }, 1.0f }, { { 922, 381 }, 1.0f }, { { 1613, 666 }, 1.0f }, { { 1000, 413 }, 1.5f },
        { { 1000, 413 }, 1.0f }, { { kW, kH }, 2.0f }, { { kW, kH }, 1.0f },
    };
    for (const auto& [size, displayScale] : steps)
    {
        const auto name = size.toString().replace (", ", "x") + "@" + juce::String (displayScale);
        SCOPED_TRACE (name);
        editor->setSize (size.x, size.y);
        const auto shown = render (*editor, displayScale, "kept-" + name);

        // A separate processor gives the fresh editor its own state, so nothing is shared with the
        // kept window.
        TheKorvaneAudioProcessor freshProcessor;
        std::unique_ptr<juce::AudioProcessorEditor> fresh (freshProcessor.createEditor());
        fresh->setSize (size.x, size.y);
        const auto expected = render (*fresh, displayScale, "fresh-" + name);

        ASSERT_EQ (shown.getBounds(), expected.getBounds());
        EXPECT_EQ (differingArea (shown, expected), juce::Rectangle<int>());
    }
}

// One window keeps the meters' static parts in the face's image; the other has both meters paint
// everything themselves. Both get identical peaks, clip counts and bypass state, then are compared
// at five sizes and scales.
TEST_F (EditorTest, MetersOverTheKeptFaceLookAsMetersThatPaintAllOfThemselves)
{
    // The face keeps the meters' scales and frames in its image, and the meters draw only what moves
    // over it. A window whose meters paint all of themselves must look the same, pixel for pixel.
    TheKorvaneAudioProcessor plainProcessor;
    std::unique_ptr<juce::AudioProcessorEditor> plain (plainProcessor.createEditor());
    for (const auto* id : { "inMeter", "outMeter" })
        dynamic_cast<KorvaneGUI::Meter&> (*plain->findChildWithID ("nativeContent")->findChildWithID (id)).setStaticLayerPaintedBehind (false);

    struct Window
    {
        TheKorvaneAudioProcessor& processor;
        juce::AudioProcessorEditor& editor;
    };
    const std::vector<Window> windows { { processor, *editor }, { plainProcessor, *plain } };

    const auto tick = [&] (std::array<float, 4> peaks, bool clipLeft)
    {
        for (const auto& w : windows)
        {
            w.processor.inputPeakLeft = peaks[0];
            w.processor.inputPeakRight = peaks[1];
            w.processor.outputPeakLeft = peaks[2];
            w.processor.outputPeakRight = peaks[3];
            // Sets both input and output left clip counts; a nonzero count latches that side's
            // clip indicator on the next tick.
            w.processor.inputClipCountLeft = w.processor.outputClipCountLeft = clipLeft ? 1 : 0;
            // The editor's own timer never runs in the test, so each window is ticked by hand
            // through its Timer base.
            dynamic_cast<juce::Timer&> (w.editor).timerCallback();
        }
    };
    const auto expectSame = [&] (const juce::String& state)
    {
        for (const auto& [size, displayScale] : std::vector<std::pair<juce::Point<int>, float>> {
                 { { kW, kH }, 1.0f }, { { 922, 381 }, 1.0f }, { { 1613, 666 }, 1.0f }, { { 1000, 413 }, 1.5f }, { { kW, kH }, 2.0f } })
        {
            const auto name = state + "-" + size.toString().replace (", ", "x") + "@" + juce::String (displayScale);
            std::vector<juce::Image> shown;
            for (const auto& w : windows)
            {
                w.editor.setSize (size.x, size.y);
                const auto area = w.editor.getLocalBounds().transformedBy (juce::AffineTransform::scale (displayScale));
                shown.push_back (dumps.add (RenderProbe::draw (area.getWidth(), area.getHeight(), juce::Colours::black, [&] (juce::Graphics& g)
                {
                    g.addTransform (juce::AffineTransform::scale (displayScale));
                    w.editor.paintEntireComponent (g, true);
                }), (&w.editor == editor.get() ? "kept-" : "plain-") + name));
            }
            EXPECT_TRUE (RenderProbe::sameImage (shown[0], shown[1])) << name << ": differs in " << differingArea (shown[0], shown[1]).toString();
        }
    };

    tick ({ 0.0f, 0.0f, 0.0f, 0.0f }, false);
    expectSame ("silence");

    // Full scale and above on the input, a clip latched on the left; then lower levels under the held peaks.
    tick ({ 1.0f, 4.0f, 0.3f, 0.05f }, true);
    // Lower levels on the following tick leave the held peaks from the tick before above the
    // current levels.
    tick ({ 0.2f, 0.0f, 0.1f, 0.5f }, false);
    expectSame ("held");

    harness::set (processor, ParameterIds::bypass, 1.0f);
    harness::set (plainProcessor, ParameterIds::bypass, 1.0f);
    tick ({ 0.5f, 0.7f, 0.5f, 0.7f }, false);
    expectSame ("bypassed");
}

// Soloing Mid darkens the Low and High columns, leaves Mid, the solo toggles and the rows outside
// y 118 to 394 unchanged, and shows a note under Global Mix.
TEST_F (EditorTest, SoloDimsTheOtherColumnsAndShowsTheDryBlendNote)
{
    const juce::Rectangle<int> noteArea (948, 430, 104, 18);

    editor->timerCallback();
    const auto clear = renderFace ("no-solo");

    harness::gesture (processor, ParameterIds::midSolo, { 1.0f });
    editor->timerCallback();
    const auto soloed = renderFace ("mid-solo");

    // The note: pale pink text (more red than green) where the face was plain.
    EXPECT_TRUE (noteArea.contains (differingArea (clear.getClippedImage (noteArea), soloed.getClippedImage (noteArea)).translated (948, 430)));
    const auto note = RenderProbe::brightest (soloed, noteArea);
    EXPECT_GT (note.getRed(), 150);
    // Red above 150 and at least 8 above green is what the test takes as pale pink.
    EXPECT_GT ((int) note.getRed() - (int) note.getGreen(), 8);

    // Low and High dimmed by black at 0x73 from y 118 to 394; Mid and every Solo toggle stay clear.
    const auto dimmed = [] (juce::Colour before, juce::Colour after)
    {
        // Dimmed means the earlier pixel blended toward black by 0x73 / 255 (about 45 %), within 2
        // per channel.
        return RenderProbe::near (after, before.interpolatedWith (juce::Colours::black, 0x73 / 255.0f), 2);
    };
    // These points lie in the Low column, in the High column and at y 120, just inside the dimmed
    // band.
    for (const auto& probe : { juce::Point<int> (130, 200), juce::Point<int> (700, 390), juce::Point<int> (360, 120) })
        EXPECT_TRUE (dimmed (clear.getPixelAt (probe.x, probe.y), soloed.getPixelAt (probe.x, probe.y))) << probe.toString();
    // Mid's column, y 116 and 396 just outside the band, and a point on the Low Solo toggle all
    // stay unchanged.
    for (const auto& probe : { juce::Point<int> (450, 200), juce::Point<int> (130, 116), juce::Point<int> (130, 396), juce::Point<int> (220, 405) })
        EXPECT_EQ (clear.getPixelAt (probe.x, probe.y), soloed.getPixelAt (probe.x, probe.y)) << probe.toString();

    harness::gesture (processor, ParameterIds::midSolo, { 0.0f });
    editor->timerCallback();
    // Below the header, whose undo arrow has come alive with the solo changes.
    const juce::Rectangle<int> face (0, 64, kW, kH - 64);
    EXPECT_EQ (differingArea (clear.getClippedImage (face), renderFace ("released").getClippedImage (face)), juce::Rectangle<int>());
}

// Bypass blends every pixel toward black by 0x8c / 255 on top of the solo dimming. The probes
// include the corners, the logo and the bypass button itself.
TEST_F (EditorTest, BypassDimsTheWholeFaceOverTheSoloDimming)
{
    harness::gesture (processor, ParameterIds::lowSolo, { 1.0f });
    editor->timerCallback();
    const auto before = renderFace ("soloed");

    harness::gesture (processor, ParameterIds::bypass, { 1.0f });
    editor->timerCallback();
    const auto bypassed = renderFace ("bypassed");

    for (const auto& probe : { juce::Point<int> (2, 2), juce::Point<int> (600, 200), juce::Point<int> (30, 40), juce::Point<int> (1150, 474), juce::Point<int> (1100, 36) })
    {
        const auto expected = before.getPixelAt (probe.x, probe.y).interpolatedWith (juce::Colours::black, 0x8c / 255.0f);
        EXPECT_TRUE (RenderProbe::near (bypassed.getPixelAt (probe.x, probe.y), expected, 3)) << probe.toString();
    }
}

// NaN and infinity written straight into the raw values. The labels must still resolve, a NaN Solo
// must count as no solo, and the tick repaints the face once, for the changed crossover text
// alone.
TEST_F (EditorTest, NonFiniteParameterValuesFromAHost)
{
    *processor.apvts.getRawParameterValue (ParameterIds::midSolo) = std::numeric_limits<float>::quiet_NaN();
    *processor.apvts.getRawParameterValue (ParameterIds::crossoverLowMidHz) = std::numeric_limits<float>::quiet_NaN();
    *processor.apvts.getRawParameterValue (ParameterIds::crossoverMidHighHz) = std::numeric_limits<float>::infinity();

    RepaintCounter counter (content());
    editor->timerCallback();

    EXPECT_EQ (editor->liveBandRangeLabel (0), "BELOW 60 Hz");
    EXPECT_EQ (editor->liveBandRangeLabel (2), "ABOVE 1.10 kHz");
    // Only the crossover text changed: a NaN Solo is not a solo.
    EXPECT_EQ (counter.whole(), 1);
}

// The timer repaints the face only when a shown value or state changes. 250.4 Hz produces a label
// that was already shown, so no repaint happens, while 251 Hz does trigger one.
TEST_F (EditorTest, TimerRepaintsTheFaceOnlyWhenItsTextOrStateChanges)
{
    editor->timerCallback();
    RepaintCounter counter (content());

    editor->timerCallback();
    EXPECT_EQ (counter.whole(), 0);

    harness::gesture (processor, ParameterIds::crossoverLowMidHz, { 250.4f });
    editor->timerCallback();
    EXPECT_EQ (counter.whole(), 0);

    harness::gesture (processor, ParameterIds::crossoverLowMidHz, { 251.0f });
    editor->timerCallback();
    EXPECT_EQ (counter.whole(), 1);
    EXPECT_EQ (editor->liveBandRangeLabel (1), "251 Hz TO 3 kHz");

    // Both crossovers change before a single tick, so the count rises by one repaint, not two.
    harness::gesture (processor, ParameterIds::crossoverLowMidHz, { 120.0f });
    harness::gesture (processor, ParameterIds::crossoverMidHighHz, { 2500.0f });
    editor->timerCallback();
    EXPECT_EQ (counter.whole(), 2);
    EXPECT_EQ (editor->liveBandRangeLabel (0), "BELOW 120 Hz");
    EXPECT_EQ (editor->liveBandRangeLabel (1), "120 Hz TO 2.50 kHz");
    EXPECT_EQ (editor->liveBandRangeLabel (2), "ABOVE 2.50 kHz");

    harness::gesture (processor, ParameterIds::bypass, { 1.0f });
    editor->timerCallback();
    EXPECT_EQ (counter.whole(), 3);
}

// A nonzero clip count latches only its own channel on its own meter. The tick resets the
// processor's count to zero, and the latch stays through later quiet ticks.
TEST_F (EditorTest, ClipCountsLatchOnlyTheirChannel)
{
    auto& meter = dynamic_cast<KorvaneGUI::Meter&> (child ("inMeter"));
    processor.inputClipCountLeft = 3;
    processor.inputClipCountRight = 0;
    editor->timerCallback();

    EXPECT_TRUE (meter.clipLatchedLeft);
    EXPECT_FALSE (meter.clipLatchedRight);
    EXPECT_EQ (processor.inputClipCountLeft.load(), 0);
    EXPECT_FALSE (dynamic_cast<KorvaneGUI::Meter&> (child ("outMeter")).clipLatchedLeft);

    // Stays latched through quiet ticks until a click.
    editor->timerCallback();
    EXPECT_TRUE (meter.clipLatchedLeft);
}

// Pressing A/B switches slots right away, loads the other slot's values and clears undo history.
// The button's lit state and the undo and redo buttons catch up only on the next tick.
TEST_F (EditorTest, ABSwitchStoresLoadsFlipsAndClearsUndo)
{
    auto& ab = *dynamic_cast<OstrandGUI::OstrandABCompareButton*> (findByTitle (content(), "A/B compare"));
    auto& undo = *findByTitle (content(), "Undo");

    harness::gesture (processor, ParameterIds::midDriveDb, { 7.0f });
    editor->timerCallback();
    EXPECT_TRUE (undo.isEnabled());

    press (ab);
    EXPECT_FALSE (processor.isSlotAActive());
    // Slot B has never been stored, so Mid Drive reads 0 there, not the 7 set in A.
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 0.0f);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_TRUE (ab.slotAActive) << "the button follows on the next tick";

    editor->timerCallback();
    EXPECT_FALSE (ab.slotAActive);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (findByTitle (content(), "Redo")->isEnabled());

    // This change is made in slot B; switching to A and back shows each slot kept its own value.
    harness::gesture (processor, ParameterIds::midDriveDb, { 3.0f });
    press (ab);
    EXPECT_TRUE (processor.isSlotAActive());
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 7.0f);
    press (ab);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 3.0f);
}

// Undo and redo restore values and the dirty flag. Undoing past a preset load brings back the
// earlier preset's name together with the value held before the load.
TEST_F (EditorTest, UndoAndRedoButtonsRestoreValuesAndThePresetIdentity)
{
    // createTempFile only supplies an unused name; the next line makes a directory there.
    const auto folder = juce::File::createTempFile ("korvane-editor-presets");
    folder.createDirectory();
    const auto writePreset = [&folder] (const juce::String& name, const char* drive)
    {
        auto file = folder.getChildFile (name + ".korvanepreset");
        file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMETERS>\r\n  <PARAM id=\"midDriveDb\" value=\"")
                              + drive + "\"/>\r\n</PARAMETERS>\r\n");
        return file;
    };
    // A recall completes asynchronously: blocks are processed and messages pumped, up to 2000
    // rounds, until the preset's name appears. Twenty further blocks then let any follow-up work
    // finish before the test reads values.
    const auto recall = [this] (const juce::File& file)
    {
        processor.recallPresetFile (file);
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        for (int i = 0; i < 2000 && processor.getPresetIdentity().name != file.getFileNameWithoutExtension(); ++i)
        {
            block.clear();
            processor.processBlock (block, midi);
            pumpMessages (1);
        }
        for (int i = 0; i < 20; ++i)
            processor.processBlock (block, midi);
    };

    // The processor must be prepared before processBlock can run in recall.
    harness::prepare (processor, 48000.0, 64);
    recall (writePreset ("First", "4"));
    ASSERT_EQ (processor.getPresetIdentity().name, "First");

    auto& undo = *findByTitle (content(), "Undo");
    auto& redo = *findByTitle (content(), "Redo");

    // A host-style gesture, then undo from the editor.
    harness::gesture (processor, ParameterIds::midDriveDb, { 9.0f });
    EXPECT_TRUE (processor.isPresetDirty());
    editor->timerCallback();
    press (undo);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 4.0f);
    // Undo back to the loaded value marks the preset clean again.
    EXPECT_FALSE (processor.isPresetDirty());
    editor->timerCallback();
    press (redo);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 9.0f);

    recall (writePreset ("Second", "12"));
    ASSERT_EQ (processor.getPresetIdentity().name, "Second");
    editor->timerCallback();
    // The load of Second is itself an undo step: undoing it returns First's identity with the 9.0
    // that was current before the load.
    press (undo);
    EXPECT_EQ (processor.getPresetIdentity().name, "First");
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::midDriveDb), 9.0f);

    folder.deleteRecursively();
}

// Fifty editors open, resize and render while another thread runs processBlock continuously on
// sines at 1.5, above full scale. Every tenth cycle pumps 80 messages so timers and other queued
// work run against a live audio thread.
TEST (EditorLifecycle, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    TheKorvaneAudioProcessor processor;
    harness::prepare (processor, 48000.0, 128);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        auto block = harness::sines (2, 128, 48000.0, 1.5f);
        juce::MidiBuffer midi;
        while (running)
        {
            processor.processBlock (block, midi);
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        pumpMessages (i % 10 == 0 ? 80 : 2);
        editor->setBoundsConstrained ({ 0, 0, 1300, 700 });
        RenderProbe::render (*editor);
    }

    // Stops the audio thread and joins it before the processor is destroyed at the end of scope.
    running = false;
    audio.join();
}

// Focus runs About, then each band's four lenses, Drive, Mix, Solo and crossover, then the output
// column, then the header. Undo and Redo join the order only once they are enabled.
TEST_F (EditorTest, KeyboardTraversalRunsAboutBandsOutputThenHeader)
{
    const auto order = [this]
    {
        juce::StringArray names;
        for (auto* c : editor->createKeyboardFocusTraverser()->getAllComponents (editor.get()))
            names.add (c->getTitle());
        return names;
    };

    EXPECT_TRUE (editor->isKeyboardFocusContainer());
    const auto band = [] (const juce::String& name, const juce::String& crossover)
    {
        juce::StringArray titles;
        for (const auto* suffix : { " Soft", " Warm", " Punchy", " Vintage", " Drive", " Mix", " Solo" })
            titles.add (name + suffix);
        if (crossover.isNotEmpty())
            titles.add (crossover);
        return titles;
    };
    juce::StringArray columns { "About The Korvane" };
    columns.addArray (band ("Low", "Low/Mid crossover"));
    columns.addArray (band ("Mid", "Mid/High crossover"));
    columns.addArray (band ("High", {}));
    columns.addArray ({ "Trim", "Global Mix", "Auto Gain" });

    auto expected = columns;
    expected.addArray ({ "Preset", "A/B compare", "Bypass" });
    EXPECT_EQ (order(), expected) << order().joinIntoString (", ");

    // Undo and redo join in their places once they have something to do.
    harness::gesture (processor, ParameterIds::lowDriveDb, { 5.0f });
    harness::gesture (processor, ParameterIds::midDriveDb, { 6.0f });
    processor.undo();
    editor->timerCallback();
    expected = columns;
    expected.addArray ({ "Undo", "Redo", "Preset", "A/B compare", "Bypass" });
    EXPECT_EQ (order(), expected) << order().joinIntoString (", ");
}
