#include "editor/host/KorvaneStandaloneWindow.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

using Editor = TheKorvaneAudioProcessorEditor;

namespace
{
constexpr double faceRatio = (double) Editor::designWidth / Editor::designHeight;
const juce::Point<int> faceMinimum { Editor::minWidth, Editor::minHeight }, faceMaximum { Editor::maxWidth, Editor::maxHeight };
const juce::Point<int> bars { 8, 64 };  // border both sides; title and notice bars plus the bottom border
} // namespace

// The largest face whose window fits the screen's work area, the window manager's frame included.
TEST (StandaloneWindowSize, LargestFaceFitsTheWorkAreaInItsRatio)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> workArea;
        juce::BorderSize<int> frame;
        juce::Point<int> expected;
    };

    const Case cases[] {
        { "room for the largest face", { 0, 0, 1920, 1080 }, {}, faceMaximum },
        { "a 1600-pixel screen: the width limits", { 0, 0, 1600, 900 }, {}, { 1592, 658 } },
        { "a frame takes its share", { 0, 0, 1600, 900 }, { 20, 2, 2, 2 }, { 1588, 656 } },
        { "a panel leaves a low work area: the height limits", { 0, 40, 1920, 640 }, {}, { 1394, 576 } },
        { "the height limits and the frame has a tall top", { 0, 0, 1920, 640 }, { 30, 2, 2, 2 }, { 1316, 544 } },
        { "a screen too small for the smallest face", { 0, 0, 800, 600 }, {}, faceMinimum },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto size = KorvaneGUI::largestEditorSize (faceMinimum, faceMaximum, faceRatio, bars, c.frame, c.workArea);
        EXPECT_EQ (size, c.expected);
        EXPECT_NEAR (size.x / faceRatio, size.y, 0.5);

        // Face, bars and frame together on the screen, unless not even the smallest face fits.
        if (c.expected != faceMinimum)
        {
            EXPECT_LE (size.x + bars.x + c.frame.getLeftAndRight(), c.workArea.getWidth());
            EXPECT_LE (size.y + bars.y + c.frame.getTopAndBottom(), c.workArea.getHeight());
        }
    }
}

TEST (StandaloneWindowSize, HintsAddTheBarsToTheFaceAndKeepItsRatioWithinHalfAPixel)
{
    juce::ComponentBoundsConstrainer limits;
    limits.setSizeLimits (faceMinimum.x, faceMinimum.y, 1592, 658);
    limits.setFixedAspectRatio (faceRatio);

    for (const auto scale : { 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        const auto hints = KorvaneGUI::makeWindowSizeHints (limits, bars, scale);
        const auto physical = [scale] (int size) { return juce::roundToInt (size * scale); };

        EXPECT_EQ (hints.minWidth, physical (faceMinimum.x + bars.x));
        EXPECT_EQ (hints.minHeight, physical (faceMinimum.y + bars.y));
        EXPECT_EQ (hints.maxWidth, physical (1592 + bars.x));
        EXPECT_EQ (hints.maxHeight, physical (658 + bars.y));
        EXPECT_EQ (hints.baseWidth, physical (bars.x));
        EXPECT_EQ (hints.baseHeight, physical (bars.y));

        // The smallest face and its neighbours half a pixel up and down bound the ratios.
        const auto height = (double) physical (faceMinimum.y);
        EXPECT_NEAR ((double) hints.minAspectX / hints.minAspectY, faceRatio * height / (height + 0.5), 1e-3);
        EXPECT_NEAR ((double) hints.maxAspectX / hints.maxAspectY, faceRatio * height / (height - 0.5), 1e-3);
    }
}

// The face's answer to a size set from outside with its edges (as the app's window passes on a
// resize by the X server): the largest face at its ratio inside that size, within its limits, where
// the framework's rule would widen or heighten it past the size asked. A drag keeps that rule, which
// follows the dragged edges.
TEST (StandaloneWindowSize, ASizeFromOutsideIsAnsweredInsideItWhileADragFollowsTheEdges)
{
    KorvaneGUI::FittingConstrainer fitting;
    juce::ComponentBoundsConstrainer framework;
    for (auto* limits : { static_cast<juce::ComponentBoundsConstrainer*> (&fitting), &framework })
    {
        limits->setSizeLimits (faceMinimum.x, faceMinimum.y, 1592, 658);
        limits->setFixedAspectRatio (faceRatio);
    }

    const juce::Rectangle<int> previous (0, 30, Editor::designWidth, Editor::designHeight);
    const auto answer = [&previous] (juce::ComponentBoundsConstrainer& limits, juce::Point<int> asked)
    {
        auto bounds = previous.withSize (asked.x, asked.y);
        limits.checkBounds (bounds, previous, {}, false, false, asked.y != previous.getHeight(), asked.x != previous.getWidth());
        return juce::Point<int> (bounds.getWidth(), bounds.getHeight());
    };

    const juce::Point<int> sizes[] { { 1292, 836 }, { 1392, 470 }, { 1160, 700 }, { 1500, 476 }, { 1592, 900 }, { 2000, 2000 } };
    for (const auto asked : sizes)
    {
        SCOPED_TRACE (asked.toString());
        const auto size = answer (fitting, asked);
        EXPECT_LE (size.x, asked.x);
        EXPECT_LE (size.y, asked.y);
        EXPECT_NEAR (size.x / faceRatio, size.y, 0.5);
        EXPECT_TRUE (size.x == juce::jmin (asked.x, 1592) || size.y >= juce::jmin (asked.y, 658) - 1) << size.toString() << " is not the largest";
    }

    EXPECT_EQ (answer (fitting, { 800, 700 }), faceMinimum) << "below the smallest face";

    const auto buttons = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (const auto asked : { juce::Point<int> (1500, 476), juce::Point<int> (1160, 700) })
    {
        SCOPED_TRACE ("dragged to " + asked.toString());
        EXPECT_EQ (answer (fitting, asked), answer (framework, asked));
    }
    juce::ModifierKeys::currentModifiers = buttons;
}
