#include "editor/PluginEditor.h"
#include "support/MessagePump.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>

#include <X11/Xlib.h>

// The editor's tooltips on a private X display with the real pointer, as inside a host: this test
// process is no Standalone app.
namespace
{
struct HostTooltipWindowTest : ::testing::Test
{
    PresetFolders folders;
    TheKorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Display* pointer = XOpenDisplay (nullptr);

    HostTooltipWindowTest()
    {
        harness::prepare (processor, 48000.0, 64);
        editor.reset (processor.createEditor());
        editor->setTopLeftPosition (60, 40);
        WindowDriver::showAsWindow (*editor);
    }

    ~HostTooltipWindowTest() override
    {
        editor.reset();
        if (pointer != nullptr)
            XCloseDisplay (pointer);
    }

    juce::TooltipWindow* tips()
    {
        for (auto* child : editor->getChildren())
            if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
                return window;
        return nullptr;
    }

    /** Moves the X server's pointer, which sends our window the events a person's mouse would. */
    void warpPointerTo (juce::Point<int> screen)
    {
        XWarpPointer (pointer, 0, DefaultRootWindow (pointer), 0, 0, 0, 0, screen.x, screen.y);
        XFlush (pointer);
    }

    /** Runs the message loop until `done` holds, for at most 10 s. */
    static bool waitFor (const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && ! done(); ++i)
            pumpMessages (10);
        return done();
    }
};
} // namespace

TEST_F (HostTooltipWindowTest, ATipGoesWhenAnotherWindowIsRaisedOverTheRestingPointer)
{
    ASSERT_NE (pointer, nullptr);
    auto* tip = tips();
    ASSERT_NE (tip, nullptr);

    auto* about = editor->findChildWithID ("nativeContent")->findChildWithID ("about");
    ASSERT_NE (about, nullptr);
    const auto logo = about->getScreenBounds().getCentre();

    warpPointerTo (logo + juce::Point<int> (-3, 0));
    warpPointerTo (logo);
    ASSERT_TRUE (waitFor ([&] { return tip->isVisible(); })) << "no tip over the logo, positive case first";

    // The host raises a window of its own over ours; the pointer stays where it is.
    const auto area = editor->getScreenBounds();
    const auto hostWindow = XCreateSimpleWindow (pointer, DefaultRootWindow (pointer), area.getX(), area.getY(),
                                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), 0, 0, 0);
    XMapRaised (pointer, hostWindow);
    XFlush (pointer);

    EXPECT_TRUE (waitFor ([&] { return ! tip->isVisible(); })) << "the tip stays on the covered face";

    XDestroyWindow (pointer, hostWindow);
    XFlush (pointer);
}
