/*
 * Opens the plug-in editor as a real desktop window over a prepared processor and drives it as a
 * user would. The fixture builds a fresh editor for each test. screenshot() layers any menu or
 * dialog windows over the editor's snapshot, so saved PNGs and pixel checks see what is on screen.
 * The tests check the character lenses' glow and parameter, the preset menu and Save As dialog,
 * keyboard focus order, a state load from another thread, and closing the window in many
 * situations while audio runs. Most checks pump messages until a condition holds, because menus,
 * dialogs and the strip's text update asynchronously.
 */
#include "editor/PluginEditor.h"
#include "engine/ParameterIds.h"
#include "support/AudioThread.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/OfflineUpdates.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"
#include "support/ScriptedHttpServer.h"
#include "support/SyntheticInput.h"
#include "support/SyntheticMouse.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <thread>

using KorvaneGUI::CharacterSelector;
using KorvaneHeader::PresetStrip;
using namespace ComponentSearch;

// The plug-in window on a private X display, as a host shows it: the character lenses, the preset
// strip with its real menu and dialogs, and closing the window while they are open.
using namespace WindowDriver;

namespace
{
// Lens indices within a CharacterSelector. Lens 3 matches the value 3.0 that the mode parameter
// takes after the click below.
constexpr int kVintage = 3, kSoft = 0;

// folders is declared first, so it is constructed before the processor and destroyed after it.
struct EditorWindowTest : ::testing::Test
{
    PresetFolders folders;
    TheKorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    EditorWindowTest()
    {
        // The processor is prepared at 48 kHz with 64-sample blocks before the editor exists.
        harness::prepare (processor, 48000.0, 64);
        open();
    }

    ~EditorWindowTest() override
    {
        // The editor goes first, then the test waits for any modal menu or dialog to close, so the
        // next test starts with none.
        editor.reset();
        waitUntilNothingModal();
    }

    // Builds a fresh editor from the processor and shows it at a fixed screen position.
    void open()
    {
        editor.reset (processor.createEditor());
        editor->setTopLeftPosition (60, 40);
        showAsWindow (*editor);
    }

    // Takes the first PresetStrip found. at() throws if there is none.
    PresetStrip& strip() { return *findAll<PresetStrip> (*editor).at (0); }
    // Indexes selectors in search order. The tests treat index 1 as the Mid band.
    CharacterSelector& selector (int band) { return *findAll<CharacterSelector> (*editor).at ((size_t) band); }

    /** The screen as a person sees it around the editor: the window with any menu or dialog over it. */
    juce::Image screenshot()
    {
        const auto origin = editor->getScreenPosition();
        auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        juce::Graphics g (image);

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        {
            auto* window = juce::Desktop::getInstance().getComponent (i);
            if (window == editor.get() || window == nullptr || ! window->isVisible() || dynamic_cast<juce::TooltipWindow*> (window) != nullptr)
                continue;

            g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()),
                           window->getScreenX() - origin.x, window->getScreenY() - origin.y);
        }

        return image;
    }

    /** The centre of a lens's core in editor pixels. */
    juce::Point<int> lensCentre (int band, int mode)
    {
        auto& lens = selector (band).getLens (mode);
        return editor->getLocalPoint (&lens, lens.getLocalBounds().getCentre()).translated (2, 2);
    }
};
} // namespace

TEST_F (EditorWindowTest, FourLensesPerBandWithSoftGlowingAndAClickMovesTheGlow)
{
    // Three selectors: Low, Mid and High.
    ASSERT_EQ (findAll<CharacterSelector> (*editor).size(), 3u);

    const auto before = screenshot();
    RenderProbe::savePng (before, "editor-window-lenses-soft");

    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        // Selectors are 276 units apart. Band 2, for example, starts at x = 120 + 552 = 672.
        EXPECT_EQ (selector (band).getBoundsInParent(), juce::Rectangle<int> (120 + 276 * band, 122, 252, 92));
        const auto soft = before.getPixelAt (lensCentre (band, kSoft).x, lensCentre (band, kSoft).y);
        // Soft is glowing when its centre is clearly blue, meaning blue beats red by more than 40.
        // The other three lenses must stay near black.
        EXPECT_GT (soft.getBlue(), soft.getRed() + 40);
        for (int mode = 1; mode < 4; ++mode)
            EXPECT_LT (before.getPixelAt (lensCentre (band, mode).x, lensCentre (band, mode).y).getPerceivedBrightness(), 0.15f);
    }

    // A click on the Mid band's Vintage lens: the parameter at once, the glow over the next ticks.
    juce::Component& vintage = selector (1).getLens (kVintage);
    const auto centre = vintage.getLocalBounds().getCentre().toFloat();
    // The mouse events go straight to the lens component, not through the window's event dispatch.
    vintage.mouseDown (mouseAt (vintage, centre));
    vintage.mouseUp (mouseAt (vintage, centre));
    // The mode parameter changes at once, before any message is pumped.
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::midMode)->load(), 3.0f);

    // The glow eases over 25 ticks of the selector's own timer.
    pumpUntil ([&] { return selector (1).getGlowLevel (kVintage) >= 1.0f; });
    EXPECT_EQ (selector (1).getGlowLevel (kVintage), 1.0f);

    const auto after = screenshot();
    RenderProbe::savePng (after, "editor-window-lenses-mid-vintage");

    const auto midVintage = after.getPixelAt (lensCentre (1, kVintage).x, lensCentre (1, kVintage).y);
    EXPECT_GT (midVintage.getPerceivedBrightness(), 0.5f);
    EXPECT_LT (after.getPixelAt (lensCentre (1, kSoft).x, lensCentre (1, kSoft).y).getPerceivedBrightness(), 0.15f);
    // Only the Mid band's glow moved.
    EXPECT_EQ (after.getPixelAt (lensCentre (0, kSoft).x, lensCentre (0, kSoft).y), before.getPixelAt (lensCentre (0, kSoft).x, lensCentre (0, kSoft).y))
        << "the other bands keep Soft";
}

TEST_F (EditorWindowTest, ThePresetMenuOpensBelowTheStripInTheEditorsLook)
{
    // The user preset is written before the menu opens, so the menu lists it.
    folders.writeUser ("Mine");
    auto& s = strip();
    EXPECT_EQ (s.getBoundsInParent(), juce::Rectangle<int> (854, 28, 140, 20));

    s.mouseDown (mouseAt (s, { 70.0f, 10.0f }));
    s.mouseUp (mouseAt (s, { 70.0f, 10.0f }));
    // The menu appears asynchronously, so the test pumps until something is modal.
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";

    auto* menu = modalComponent();
    ASSERT_NE (menu, nullptr);
    // A popup menu, not an alert window, drawn with the editor's own look-and-feel.
    EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (menu), nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &editor->getLookAndFeel());
    // The menu's top may sit at most 2 pixels above the strip's bottom edge.
    EXPECT_GE (menu->getScreenY(), s.getScreenBounds().getBottom() - 2);

    RenderProbe::savePng (screenshot(), "editor-window-preset-menu");

    // Chooses the seventh menu entry, which the test expects to recall "Mine".
    menu->exitModalState (PresetStrip::firstEntryId + 6);
    ASSERT_TRUE (waitUntilNothingModal());
    ASSERT_TRUE (harness::completeRecall (processor, "Mine", 400));
    // The strip follows on the editor's next tick, which a busy machine (or a sanitizer build) may
    // deliver well after its 33 ms.
    pumpUntil ([&] { return s.lastPresetName == "Mine"; });
    EXPECT_EQ (s.lastPresetName, "Mine");
}

TEST_F (EditorWindowTest, SaveAsIsCentredOverTheFaceBelowTheHeader)
{
    auto& s = strip();
    // Return opens the menu from the keyboard, and keyPressed reports that the key was used.
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";
    // Chooses Save As from the open menu, which brings up the name dialog.
    modalComponent()->exitModalState (PresetStrip::saveAsId);

    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);

    // The face below the 64-unit header row, in screen pixels.
    const auto face = editor->getScreenBounds().withTrimmedTop (64);
    // Pumps until the dialog's centre is within 1 pixel of the face's centre. The checks below
    // then hold whether the dialog is placed when shown or on a later message.
    pumpUntil ([&] { return dialog->getScreenBounds().getCentre().getDistanceFrom (face.getCentre()) <= 1; });
    EXPECT_NEAR (dialog->getScreenBounds().getCentreX(), face.getCentreX(), 1);
    EXPECT_NEAR (dialog->getScreenBounds().getCentreY(), face.getCentreY(), 1);
    // The name field starts with "Custom".
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "Custom");

    RenderProbe::savePng (screenshot(), "editor-window-save-as");

    dialog->getTextEditor ("name")->setText ("Window Saved");
    // Saving writes the file, closes the dialog and makes the new preset current and clean.
    dialog->getButton ("Save")->triggerClick();
    ASSERT_TRUE (waitUntilNothingModal());
    EXPECT_TRUE (folders.userFile ("Window Saved").existsAsFile());
    pumpUntil ([&] { return s.lastPresetName == "Window Saved"; });
    EXPECT_EQ (s.lastPresetName, "Window Saved");
    EXPECT_FALSE (s.lastPresetDirty);
}

TEST_F (EditorWindowTest, KeyboardOrderVisitsEachBandsLensesFirstAndThePresetStripAfterRedo)
{
    // The traverser lists every focusable component in the order focus will visit them.
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto order = traverser->getAllComponents (editor.get());

    // Gives a component's place in that order, or -1 if the traversal leaves it out.
    const auto indexOf = [&] (const juce::Component* c)
    {
        const auto it = std::find (order.begin(), order.end(), c);
        return it == order.end() ? -1 : (int) (it - order.begin());
    };
    // Looks up a component among the direct children of nativeContent by its component ID.
    const auto byId = [&] (const juce::String& id) { return indexOf (editor->findChildWithID ("nativeContent")->findChildWithID (id)); };

    // The About button is the anchor: the first band's four lenses must follow it directly.
    int previous = byId ("about");
    ASSERT_GE (previous, 0);

    for (int band = 0; band < 3; ++band)
    {
        SCOPED_TRACE (band);
        for (int mode = 0; mode < 4; ++mode)
        {
            const auto index = indexOf (&selector (band).getLens (mode));
            EXPECT_EQ (index, previous + 1) << "lens " << mode;
            previous = index;
        }
        // The band's solo comes somewhere after its lenses, not necessarily right after them.
        const auto solo = byId (ParameterIds::bands[band].solo);
        EXPECT_GT (solo, previous);
        previous = solo;
        if (band < 2)
        {
            // The crossover field that closes the column comes before the next band's lenses.
            const auto field = byId (band == 0 ? "crossoverLowMid" : "crossoverMidHigh");
            EXPECT_EQ (field, solo + 1);
            previous = field;
        }
    }

    // Undo and redo are disabled, so out of the traversal for now: their places are compared.
    const auto orderOf = [&] (const juce::String& title)
    {
        for (auto* c : editor->findChildWithID ("nativeContent")->getChildren())
            if (c->getTitle() == title)
                return c->getExplicitFocusOrder();
        return -1;
    };
    // The strip comes straight after Redo in explicit focus order, and A/B compare comes after the
    // strip.
    EXPECT_EQ (strip().getExplicitFocusOrder(), orderOf ("Redo") + 1);
    EXPECT_GT (orderOf ("A/B compare"), strip().getExplicitFocusOrder());
    EXPECT_GT (orderOf ("Redo"), orderOf ("High Solo"));
    EXPECT_GT (indexOf (&strip()), previous);
}

TEST_F (EditorWindowTest, TheStripFollowsAHostStateLoadOnAnotherThreadWithinATick)
{
    TheKorvaneAudioProcessor other;
    // The preset is saved with Low drive at 0 dB, then the processor's value is moved to 2 dB, so
    // the saved state counts as edited.
    other.adoptPresetIdentity (folders.writeUser ("Project Preset", { { ParameterIds::lowDriveDb, 0.0f } }));
    harness::set (other, ParameterIds::lowDriveDb, 2.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    // The thread is joined before any message is pumped, so the strip must notice the new state on
    // its own message-thread tick.
    std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();

    pumpUntil ([&] { return strip().lastPresetName == "Project Preset"; });
    EXPECT_EQ (strip().lastPresetName, "Project Preset");
    // Dirty because the loaded value differs from the one saved in the preset file.
    EXPECT_TRUE (strip().lastPresetDirty);
}

//==============================================================================
// Closing the window whatever is open or held in it, fifty times over one processor while a host's
// audio thread runs: no JUCE assertion (the checking build fails the test on one), no preset file
// written, moved or deleted, no value changed but by a drag, and the window that opens next works.

TEST_F (EditorWindowTest, ClosingInEverySituationWhileAudioRuns)
{
    // "Mine" is recalled first, so the check after each close can expect that name to survive.
    const auto mine = folders.writeUser ("Mine");
    processor.recallPresetFile (mine);
    ASSERT_TRUE (harness::completeRecall (processor, "Mine", 400));

    // The update check, once started, stays in flight until the test lets the feed answer.
    std::atomic<bool> answer { false };
    // Holds each request in 5 ms pauses until answer is set or pause returns false, then replies
    // with a newer version than any installed one.
    ScriptedHttpServer feed ([&] (auto& exchange)
    {
        while (! answer && exchange.pause (5))
        {
        }
        exchange.respond (200, "{\"product\": \"" + OfflineUpdates::productId() + "\", \"latestStable\": \"99.0.0\"}");
    });
    // The product's update settings, pointed at the local feed.
    auto config = KorvaneProductInfo::updateConfig (KorvaneProductInfo::product());
    config.feedUrl = feed.url ("/updates/" + OfflineUpdates::productId() + ".json");
    OfflineUpdates::SeededService updates (config);

    // Snapshot of every file and folder under the preset root: relative path mapped to contents,
    // or "<dir>" for folders. Comparing two snapshots shows any write, move or delete.
    const auto presetFiles = [this]
    {
        juce::StringPairArray files;
        const auto root = folders.factory.getParentDirectory();
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            files.set (f.getRelativePathFrom (root), f.isDirectory() ? juce::String ("<dir>") : f.loadFileAsString());
        return files;
    };
    // Every parameter's normalised value, in parameter order.
    const auto values = [this]
    {
        juce::Array<float> all;
        for (auto* parameter : processor.getParameters())
            all.add (parameter->getValue());
        return all;
    };
    const auto content = [this] () -> juce::Component& { return *editor->findChildWithID ("nativeContent"); };
    // Searches the direct children of the content first, then one level down inside each child,
    // and keeps the first match.
    const auto byId = [&] (const juce::String& id) -> juce::Component&
    {
        auto* c = content().findChildWithID (id);
        for (auto* card : content().getChildren())
            if (c == nullptr)
                c = card->findChildWithID (id);
        return *c;
    };
    // The card is the parent of the component whose ID is the Mid drive parameter.
    const auto driveCard = [&] () -> KorvaneGUI::ParameterCard& { return dynamic_cast<KorvaneGUI::ParameterCard&> (*byId (ParameterIds::midDriveDb).getParentComponent()); };
    const auto field = [&] () -> KorvaneGUI::CrossoverField& { return dynamic_cast<KorvaneGUI::CrossoverField&> (byId ("crossoverLowMid")); };
    // Presses and drags but never releases, so the window closes with the drag still held. The
    // listener, if given, also sees the press.
    const auto holdDrag = [] (juce::Component& target, juce::Component* listener, juce::Point<float> from, juce::Point<float> by)
    {
        const auto down = SyntheticInput::mouse (target, from, SyntheticInput::left, from);
        target.mouseDown (down);
        if (listener != nullptr)
            listener->mouseDown (down);
        target.mouseDrag (SyntheticInput::mouse (target, from + by, SyntheticInput::left, from));
    };
    // A choice of 0 leaves the menu open. Any other choice picks that item, types a name into the
    // dialog if it has a name field, and confirms with result 1.
    const auto openFromMenu = [&] (int choice)
    {
        strip().showMenu();
        ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";
        if (choice == 0)
            return;

        modalComponent()->exitModalState (choice);
        auto* dialog = waitForDialog();
        ASSERT_NE (dialog, nullptr);
        if (auto* name = dialog->getTextEditor ("name"))
            name->setText ("Typed while closing");
        // Confirmed, but the window closes before the completion runs.
        dialog->exitModalState (1);
    };

    // Each situation is entered and the window then closes. Only the two drags are allowed to
    // change values. Only the update check lets the feed answer afterwards.
    const struct
    {
        const char* situation;
        std::function<void()> enter;
        bool changesValues = false;
        bool startsUpdateCheck = false;
    } rows[] {
        { "nothing open", [] {} },
        { "a card's value field", [&]
          {
              driveCard().openValueEditor();
              driveCard().getValueEditor()->setText ("7.5", juce::dontSendNotification);
          } },
        { "a crossover field's entry", [&]
          {
              field().openValueEditor();
              field().getValueEditor()->setText ("900", juce::dontSendNotification);
          } },
        { "the preset menu", [&] { openFromMenu (0); } },
        { "Save As", [&] { openFromMenu (PresetStrip::saveAsId); } },
        { "Rename", [&] { openFromMenu (PresetStrip::renameId); } },
        { "Delete", [&] { openFromMenu (PresetStrip::deleteId); } },
        { "the About card", [&]
          {
              SyntheticMouse::clickAt (content(), byId ("about").getBounds().getCentre());
              ASSERT_TRUE (findAll<KorvaneGUI::AboutOverlay> (*editor).at (0)->isVisible());
          } },
        { "a knob drag", [&] { holdDrag (driveCard().slider, &driveCard(), driveCard().slider.getLocalBounds().getCentre().toFloat(), { 0.0f, -25.0f }); }, true },
        { "a crossover drag", [&] { holdDrag (field(), nullptr, { 28.0f, 9.0f }, { 5.0f, 0.0f }); }, true },
        { "the update check", [&]
          {
              // Calls the editor's timer 45 times by hand, which the test expects to start the
              // update check.
              for (int tick = 0; tick < 45; ++tick)
                  dynamic_cast<juce::Timer&> (*editor).timerCallback();
              EXPECT_NE (updates.service.status.load(), OstrandUpdate::Service::idle);
          }, false, true },
    };

    // 64-sample blocks of a 0.5-amplitude sine. Because i is the index within the block, the
    // waveform restarts each block.
    AudioThread audio (processor, 64, [] (auto& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));
    }, [] (const auto&) { return true; });
    audio.start();
    // Taken once the audio thread is running. Every close is compared against this snapshot.
    const auto filesBefore = presetFiles();

    for (int i = 0; i < 50; ++i)
    {
        // Eleven situations over 50 closes: the first six come up five times each and the other
        // five four times each, so the update check row runs at i = 10, 21, 32 and 43.
        const auto& row = rows[(size_t) i % std::size (rows)];
        SCOPED_TRACE (juce::String (i) + ": " + row.situation);
        const auto valuesBefore = values();

        row.enter();
        // Closes the window with the situation still open, and any modal menu or dialog must then
        // go away.
        editor.reset();
        ASSERT_TRUE (waitUntilNothingModal());

        EXPECT_EQ (presetFiles(), filesBefore);
        // Confirming a dialog during the close must not have saved, renamed or deleted "Mine".
        EXPECT_EQ (processor.getPresetIdentity().name, "Mine");
        if (! row.changesValues)
        {
            EXPECT_EQ (values(), valuesBefore);
        }
        // The feed answers only once the window that started the check has gone (within the
        // service's read time-out).
        answer = answer || row.startsUpdateCheck;
        open();
    }

    // No drag left a gesture open: two separate drags are two steps.
    const auto driveBefore = processor.apvts.getRawParameterValue (ParameterIds::midDriveDb)->load();
    const auto crossoverBefore = processor.apvts.getRawParameterValue (ParameterIds::crossoverLowMidHz)->load();
    // Two separate drags with messages pumped between them. The first undo must revert only the
    // crossover, and the second the drive.
    SyntheticInput::drag (driveCard().slider, &driveCard(), driveCard().slider.getLocalBounds().getCentre().toFloat(), SyntheticInput::left, { { { 0.0f, -25.0f } } });
    pumpMessages (20);
    SyntheticInput::drag (field(), nullptr, { 28.0f, 9.0f }, SyntheticInput::left, { { { 5.0f, 0.0f } } });
    pumpMessages (20);
    ASSERT_NE (processor.apvts.getRawParameterValue (ParameterIds::midDriveDb)->load(), driveBefore);
    ASSERT_NE (processor.apvts.getRawParameterValue (ParameterIds::crossoverLowMidHz)->load(), crossoverBefore);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::crossoverLowMidHz)->load(), crossoverBefore);
    EXPECT_NE (processor.apvts.getRawParameterValue (ParameterIds::midDriveDb)->load(), driveBefore);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.apvts.getRawParameterValue (ParameterIds::midDriveDb)->load(), driveBefore);

    // The check a closed window started outlived it, and was made once.
    pumpUntil ([&] { return updates.service.status.load() != OstrandUpdate::Service::checking; });
    EXPECT_EQ (updates.service.status.load(), OstrandUpdate::Service::updateAvailable);
    // Four update-check rows ran, yet the feed saw one request.
    EXPECT_EQ (feed.getRequestCount(), 1);

    // The last window's strip does everything again.
    strip().showMenu();
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";
    // Deletes "Mine" through the last window's strip, after which the strip shows "Custom".
    modalComponent()->exitModalState (PresetStrip::deleteId);
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getButton ("Delete")->triggerClick();
    ASSERT_TRUE (waitUntilNothingModal());
    EXPECT_FALSE (mine.exists());
    pumpUntil ([&] { return strip().lastPresetName == "Custom"; });
    EXPECT_EQ (strip().lastPresetName, "Custom");
    // The audio thread stops before the fixture tears down the editor and processor.
    audio.stop();
}

TEST_F (EditorWindowTest, ClosingWithARecallInFlight)
{
    // The Right arrow starts a recall that the test expects to end as "Init". The editor is then
    // deleted before any message is pumped.
    strip().keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    editor.reset();

    EXPECT_TRUE (harness::completeRecall (processor, "Init", 400));
    // A new window must still show the recalled name once its strip catches up.
    open();
    pumpUntil ([&] { return strip().lastPresetName == "Init"; });
    EXPECT_EQ (strip().lastPresetName, "Init");
}
