#include "editor/PluginEditor.h"
#include "support/MessagePump.h"
#include "support/PresetFolders.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The size hints a window manager reads from the Standalone app's window, read back from the X
// server of this test's private display (which runs no window manager).
namespace
{
/** Shows a test window holding `content`, resizable by its border as the app's window is. */
void showResizable (juce::DocumentWindow& window, juce::Component* content)
{
    window.setContentOwned (content, true);
    window.setResizable (true, false);
    window.setTopLeftPosition (60, 40);
    window.setVisible (true);
    pumpMessages (100);
}

/** The Standalone app's window, as far as sizes go: a title bar and a resizable border round a
    content component that holds a notice bar above the editor. */
struct AppWindow : juce::DocumentWindow
{
    struct Content : juce::Component
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        explicit Content (juce::AudioProcessor& processor) : editor (processor.createEditor())
        {
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight() + noticeHeight);
        }

        void childBoundsChanged (juce::Component*) override
        {
            setSize (editor->getWidth(), editor->getHeight() + noticeHeight);
        }

        static constexpr int noticeHeight = 30;
    };

    explicit AppWindow (juce::AudioProcessor& processor)
        : juce::DocumentWindow ("The Korvane", juce::Colours::grey, juce::DocumentWindow::closeButton)
    {
        content = new Content (processor);
        content->editor->setTopLeftPosition (0, Content::noticeHeight);
        showResizable (*this, content);
    }

    void closeButtonPressed() override {}

    Content* content = nullptr;
};

/** As the app's own content: the editor takes what the window gives it, within its limits and ratio,
    and the window then fits round the editor. */
struct FittingWindow : juce::DocumentWindow
{
    struct Content : juce::Component, private juce::ComponentListener
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        explicit Content (juce::AudioProcessor& processor) : editor (processor.createEditor())
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
            setSize (editor->getWidth(), editor->getHeight());
        }

        ~Content() override { editor->removeComponentListener (this); }

        void resized() override { editor->setBoundsConstrained (getLocalBounds()); }
        void componentMovedOrResized (juce::Component&, bool, bool) override { setSize (editor->getWidth(), editor->getHeight()); }
    };

    explicit FittingWindow (juce::AudioProcessor& processor)
        : juce::DocumentWindow ("The Korvane", juce::Colours::grey, juce::DocumentWindow::closeButton)
    {
        content = new Content (processor);
        showResizable (*this, content);
    }

    void closeButtonPressed() override {}

    Content* content = nullptr;
};

/** Resizes the window on the server, as a window manager would, from a connection of its own. */
void resizeOnServer (juce::Component& window, int width, int height)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto handle = (Window) reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle());
    XResizeWindow (display, handle, (unsigned int) width, (unsigned int) height);
    XSync (display, False);
    XCloseDisplay (display);
}

/** The window's size as the X server holds it. */
juce::Point<int> serverSize (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, borderWidth = 0, depth = 0;
    const auto handle = (Window) reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle());
    XGetGeometry (display, handle, &root, &x, &y, &width, &height, &borderWidth, &depth);
    XCloseDisplay (display);
    return { (int) width, (int) height };
}

/** Waits until the server holds the window's size and the window has nothing left to send: a size
    from outside that came sooner could be overtaken by the window's own last send. */
void settle (juce::Component& window)
{
    pumpUntil ([&] { return serverSize (window) == juce::Point<int> (window.getWidth(), window.getHeight()); });
    pumpMessages (400);
}

struct Hints
{
    long flags = 0;
    XSizeHints values {};
};

Hints readHints (juce::Component& window)
{
    Hints hints;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return hints;

    const auto handle = (Window) reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle());
    long supplied = 0;
    if (XGetWMNormalHints (display, handle, &hints.values, &supplied) != 0)
        hints.flags = hints.values.flags;

    XCloseDisplay (display);
    return hints;
}

struct StandaloneWindowHintsTest : ::testing::Test
{
    PresetFolders folders;
    std::unique_ptr<TheKorvaneAudioProcessor> processor;

    StandaloneWindowHintsTest()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<TheKorvaneAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
};
} // namespace

TEST_F (StandaloneWindowHintsTest, TheWindowManagerIsToldTheFacesLimitsAndRatioPlusTheBarsAfterEveryChange)
{
    AppWindow window (*processor);
    auto& editor = *window.content->editor;
    using Editor = TheKorvaneAudioProcessorEditor;
    const double ratio = (double) Editor::designWidth / Editor::designHeight;

    const auto expectHints = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        const long wanted = PMinSize | PMaxSize | PBaseSize | PAspect;

        // The framework sends its requests when it next handles an event: give both clients time.
        Hints hints;
        pumpUntil ([&] { return ((hints = readHints (window)).flags & wanted) == wanted; });

        const auto& v = hints.values;
        const auto barsWidth = window.getWidth() - editor.getWidth(), barsHeight = window.getHeight() - editor.getHeight();
        ASSERT_GT (barsHeight, Editor::designHeight / 20);

        ASSERT_EQ (hints.flags & wanted, wanted) << "flags " << hints.flags;
        EXPECT_EQ (v.base_width, barsWidth);
        EXPECT_EQ (v.base_height, barsHeight);
        EXPECT_EQ (v.min_width, Editor::minWidth + barsWidth);
        EXPECT_EQ (v.min_height, Editor::minHeight + barsHeight);

        // The largest face in its ratio, whole on the screen (this display has no panels).
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
        EXPECT_LE (v.max_width - barsWidth, Editor::maxWidth);
        EXPECT_LE (v.max_width, screen.getWidth());
        EXPECT_LE (v.max_height, screen.getHeight());
        EXPECT_NEAR ((v.max_width - barsWidth) / ratio, v.max_height - barsHeight, 1.0);
        EXPECT_TRUE (v.max_width - barsWidth == Editor::maxWidth || v.max_height == screen.getHeight()
                     || v.max_width == screen.getWidth());

        // The ratio of what the bars leave: a range round the face's, narrower than a pixel of its height.
        const auto lowest = (double) v.min_aspect.x / v.min_aspect.y, highest = (double) v.max_aspect.x / v.max_aspect.y;
        EXPECT_LE (lowest, ratio);
        EXPECT_GE (highest, ratio);
        EXPECT_LT (highest - lowest, ratio / Editor::minHeight);
    };

    expectHints ("opened");

    // The framework writes the hints anew, without limits, whenever it moves or sizes the window.
    window.setTopLeftPosition (90, 70);
    expectHints ("moved");

    editor.setSize (1000, juce::roundToInt (1000 / ratio));
    ASSERT_EQ (editor.getWidth(), 1000);
    expectHints ("resized by the editor");
}

TEST_F (StandaloneWindowHintsTest, AWindowStillSmallerThanTheEditorGetsNoHintsFromIt)
{
    // As the app's window starts: already shown at its first small size when the editor goes in.
    juce::DocumentWindow window ("The Korvane", juce::Colours::grey, juce::DocumentWindow::closeButton);
    juce::Component holder;
    window.setContentNonOwned (&holder, false);
    window.setResizable (true, false);
    window.setBounds (60, 40, 128, 128);
    window.setVisible (true);
    pumpMessages (100);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    holder.addAndMakeVisible (*editor);
    pumpMessages (100); // time for hints that must not come to arrive

    auto hints = readHints (window);
    EXPECT_FALSE (hints.flags & PBaseSize) << "base " << hints.values.base_width << "x" << hints.values.base_height;

    // Once the window holds the editor, the window manager hears of it.
    window.setContentComponentSize (editor->getWidth(), editor->getHeight());
    pumpUntil ([&] { return ((hints = readHints (window)).flags & PBaseSize) != 0; });
    EXPECT_TRUE (hints.flags & PBaseSize);
    EXPECT_EQ (hints.values.base_width, window.getWidth() - editor->getWidth());
    EXPECT_EQ (hints.values.base_height, window.getHeight() - editor->getHeight());
    holder.removeChildComponent (editor.get());
    window.clearContentComponent();
}

TEST_F (StandaloneWindowHintsTest, ASizeFromOutsideTheFaceCannotFillEndsAtTheSizeItFills)
{
    // A window manager resizes the window to a size off the face's ratio. The editor answers with
    // the size it fills while the framework handles that resize, and the framework keeps such an
    // answer to itself: the server must still get it once the resizing is over.
    FittingWindow window (*processor);
    auto& editor = *window.content->editor;
    const auto bars = juce::Point<int> (window.getWidth() - editor.getWidth(), window.getHeight() - editor.getHeight());
    settle (window);
    const auto before = window.getBounds();

    resizeOnServer (window, before.getWidth() - 30, before.getHeight());

    for (int i = 0; i < 250 && window.getWidth() == before.getWidth(); ++i)
        pumpMessages (20);
    ASSERT_EQ (window.getWidth(), before.getWidth() - 30) << "the window never took the server's size";
    ASSERT_LT (window.getHeight(), before.getHeight()) << "the face answered with a size off its ratio";

    for (int i = 0; i < 250 && serverSize (window) != juce::Point<int> (window.getWidth(), window.getHeight()); ++i)
        pumpMessages (20);

    EXPECT_EQ (serverSize (window).toString(), juce::Point<int> (window.getWidth(), window.getHeight()).toString());
    EXPECT_EQ (juce::Point<int> (window.getWidth() - editor.getWidth(), window.getHeight() - editor.getHeight()).toString(), bars.toString());
}

TEST_F (StandaloneWindowHintsTest, ASizeFromOutsideIsAnsweredWithTheLargestFaceThatFitsInsideIt)
{
    // With no window manager to apply the hints, the window is resized on the server to sizes off
    // the face's ratio: the window ends inside each, the face at its ratio and as large as fits,
    // as a window manager would have made it; below the smallest face, at the smallest.
    FittingWindow window (*processor);
    auto& editor = *window.content->editor;
    using Editor = TheKorvaneAudioProcessorEditor;
    const double ratio = (double) Editor::designWidth / Editor::designHeight;
    const auto bars = juce::Point<int> (window.getWidth() - editor.getWidth(), window.getHeight() - editor.getHeight());

    const struct
    {
        int width, height;
    } sizes[] { { 1300, 900 }, { 1400, 500 }, { 1000, 1000 }, { 1500, 600 }, { 800, 700 } };

    const auto held = [&] { return juce::Point<int> (window.getWidth(), window.getHeight()); };
    for (const auto& asked : sizes)
    {
        settle (window);
        const auto before = held();

        SCOPED_TRACE (juce::String (asked.width) + "x" + juce::String (asked.height));
        const auto room = juce::Point<int> (asked.width, asked.height) - bars;
        const auto belowSmallest = room.x < Editor::minWidth || room.y < Editor::minHeight;
        const auto answered = [&]
        {
            return belowSmallest ? editor.getWidth() == Editor::minWidth
                                 : window.getWidth() <= asked.width && window.getHeight() <= asked.height;
        };

        resizeOnServer (window, asked.width, asked.height);
        // The window takes the size the server holds, the face answers, and the server gets the answer.
        pumpUntil ([&] { return held() != before && serverSize (window) == held() && answered(); });

        EXPECT_EQ (serverSize (window).toString(), held().toString());
        EXPECT_TRUE (answered()) << "window " << held().toString() << ", face " << editor.getWidth() << "x" << editor.getHeight();
        EXPECT_NEAR (editor.getWidth() / ratio, editor.getHeight(), 1.0);
        EXPECT_EQ ((held() - juce::Point<int> (editor.getWidth(), editor.getHeight())).toString(), bars.toString())
            << "the window does not fit round the face";
        if (! belowSmallest)
        {
            EXPECT_TRUE (editor.getWidth() == room.x || editor.getHeight() >= room.y - 1)
                << "the face " << editor.getWidth() << "x" << editor.getHeight() << " could be larger in " << room.toString();
        }
    }
}

TEST_F (StandaloneWindowHintsTest, TwoSizesFromOutsideInARowLeaveTheWholeFaceInTheWindow)
{
    // The second size comes before the window has handled the first: the framework reads the
    // server's size for each, and the face answers the first already. The window must still hold
    // the whole face, the smallest one here, and the server get that size.
    FittingWindow window (*processor);
    auto& editor = *window.content->editor;
    using Editor = TheKorvaneAudioProcessorEditor;
    const auto bars = juce::Point<int> (window.getWidth() - editor.getWidth(), window.getHeight() - editor.getHeight());
    const auto held = [&] { return juce::Point<int> (window.getWidth(), window.getHeight()); };
    const auto whole = [&] { return held() - juce::Point<int> (editor.getWidth(), editor.getHeight()) == bars; };
    settle (window);

    resizeOnServer (window, 1500, 600);
    resizeOnServer (window, 800, 700);
    pumpUntil ([&] { return editor.getWidth() == Editor::minWidth && whole() && serverSize (window) == held(); });

    EXPECT_EQ (editor.getWidth(), Editor::minWidth);
    EXPECT_TRUE (whole()) << "a " << held().toString() << " window round a " << editor.getWidth() << "x" << editor.getHeight() << " face";
    EXPECT_EQ (serverSize (window).toString(), held().toString());
}

namespace
{
/** A window manager that keeps the window at a size of its own choosing: it holds every request to
    configure the window (it redirects the root's children, as a window manager does) and answers
    each with the size it chose, counting the requests for another size. */
class InsistingWindowManager
{
public:
    InsistingWindowManager (juce::Component& windowToManage, juce::Point<int> sizeToKeep)
        : display (XOpenDisplay (nullptr)),
          window ((::Window) reinterpret_cast<juce::pointer_sized_uint> (windowToManage.getPeer()->getNativeHandle())),
          size (sizeToKeep)
    {
        if (display == nullptr)
            return;

        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask);
        XResizeWindow (display, window, (unsigned int) size.x, (unsigned int) size.y);
        XSync (display, False);
    }

    ~InsistingWindowManager()
    {
        if (display == nullptr)
            return;

        // Requests go straight to the server again once this returns.
        XSelectInput (display, DefaultRootWindow (display), NoEventMask);
        XSync (display, False);
        XCloseDisplay (display);
    }

    bool isRunning() const { return display != nullptr; }

    /** Answers the requests that have come; call it while the message loop runs. */
    void answerRequests()
    {
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);
            if (event.type != ConfigureRequest || event.xconfigurerequest.window != window)
                continue;

            const auto& request = event.xconfigurerequest;
            if ((request.value_mask & (CWWidth | CWHeight)) != 0 && (request.width != size.x || request.height != size.y))
                ++sizeRequests;

            // The window keeps its size, and hears so in a notice of its own (as a window manager
            // that refuses a request tells the window).
            ::Window root = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, borderWidth = 0, depth = 0;
            XGetGeometry (display, window, &root, &x, &y, &width, &height, &borderWidth, &depth);

            XEvent notice {};
            notice.xconfigure.type = ConfigureNotify;
            notice.xconfigure.display = display;
            notice.xconfigure.event = window;
            notice.xconfigure.window = window;
            notice.xconfigure.x = x;
            notice.xconfigure.y = y;
            notice.xconfigure.width = (int) width;
            notice.xconfigure.height = (int) height;
            notice.xconfigure.border_width = (int) borderWidth;
            XSendEvent (display, window, False, StructureNotifyMask, &notice);
            XFlush (display);
        }
    }

    int sizeRequests = 0;

private:
    Display* display;
    ::Window window;
    juce::Point<int> size;
};
} // namespace

TEST_F (StandaloneWindowHintsTest, AWindowManagerThatInsistsOnItsSizeIsAskedThreeTimesAndNoMore)
{
    // Each time the app sends the size its face fills, the window manager puts the window back to
    // its own size, which the window hears as a resize from outside. Three requests in a row, then
    // the app leaves the window manager's size be.
    constexpr int maxRequests = 3;
    FittingWindow window (*processor);
    const auto before = window.getBounds();
    const juce::Point<int> kept (before.getWidth() + 40, before.getHeight());

    {
        InsistingWindowManager manager (window, kept);
        ASSERT_TRUE (manager.isRunning());

        const auto answer = [&] (int requests)
        {
            return pumpUntil ([&]
            {
                manager.answerRequests();
                return manager.sizeRequests >= requests;
            });
        };

        ASSERT_TRUE (answer (maxRequests)) << "the app asked " << manager.sizeRequests << " times";
        // Well over the ten settling times the app would take for three more requests.
        pumpUntil ([&]
        {
            manager.answerRequests();
            return manager.sizeRequests > maxRequests;
        }, 2000);
        EXPECT_EQ (manager.sizeRequests, maxRequests) << "the app fought the window manager";
        EXPECT_EQ (serverSize (window).toString(), kept.toString());
    }

    // With that window manager gone, a new size from outside that the face can't fill is set right
    // again: giving up on one size is not giving up for good.
    resizeOnServer (window, before.getWidth() + 3, before.getHeight());

    pumpUntil ([&] { return serverSize (window) == juce::Point<int> (window.getWidth(), window.getHeight()); });
    EXPECT_EQ (serverSize (window).toString(), juce::Point<int> (window.getWidth(), window.getHeight()).toString());
}
