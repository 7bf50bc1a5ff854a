/*
 * Unit tests for the preset strip. Each fixture owns preset folders with the factory presets
 * installed, a processor prepared at 48 kHz with 64-sample blocks, and a 140 x 20 strip drawn with
 * the Tarnwell look-and-feel. Tests write preset files, drive the strip through rebuildEntries,
 * step, key and mouse handlers or handleMenuResult, and then check the outcome. The strip only
 * requests a recall; recalls() runs audio until the processor has applied it, and
 * noRecallPending() shows that no request is still queued. The static helpers placeDialog and
 * isValidPresetName are checked directly, and the paint test inspects rendered pixels.
 */
#include "editor/KorvanePresetStrip.h"
#include "engine/ParameterIds.h"
#include "engine/StateNames.h"
#include "style/TarnwellLookAndFeel.h"
#include "support/MessagePump.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"
#include "support/RenderProbe.h"

#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>

using KorvaneHeader::PresetStrip;

using WindowDriver::mouseAt;

namespace
{
/** A strip on a prepared processor, with the factory presets installed and the user folder empty.
    Everything here runs without a window: menus and dialogs are tested in the window tests. */
struct PresetStripTest : ::testing::Test
{
    PresetFolders folders;
    // Members are built in declaration order, so the processor exists before the strip is built
    // from it, and the strip is destroyed first.
    TheKorvaneAudioProcessor processor;
    TarnwellLookAndFeel lookAndFeel;
    PresetStrip strip { processor };

    PresetStripTest()
    {
        // The processor is prepared before any test, so recalls can be completed by running audio
        // blocks through it.
        harness::prepare (processor, 48000.0, 64);
        strip.setLookAndFeel (&lookAndFeel);
        // The paint and mouse tests depend on this size: the chevrons occupy x 0 to 16 and 124 to
        // 140, and the name area lies between them.
        strip.setSize (140, 20);
    }

    // Clears the strip's look-and-feel pointer before the fixture's look-and-feel member is
    // destroyed.
    ~PresetStripTest() override { strip.setLookAndFeel (nullptr); }

    // Is empty when no preset is current, as the no-preset tests assert.
    juce::String currentName() const { return processor.getPresetIdentity().name; }

    /** Runs audio until the recall the strip asked for has been applied. */
    bool recalls (const juce::String& expected) { return harness::completeRecall (processor, expected, 400); }

    /** Nothing is waiting: a recall request now would be accepted and applied. */
    bool noRecallPending()
    {
        // Only reports Patina if the processor accepts this fresh request. A recall still waiting
        // from the strip would leave it unapplied, so a true result means the strip queued
        // nothing. Callers must make sure the factory Patina file exists.
        processor.recallPresetFile (folders.factoryFile ("Patina"));
        return recalls ("Patina");
    }
};
} // namespace

// Expected order: Init, then the five bank presets in bank order, then the other factory files
// sorted without regard to case, then the user presets sorted the same way.
TEST_F (PresetStripTest, ListsInitThenTheBankThenOtherFactoryFilesThenUserPresets)
{
    folders.write (folders.factory, "zeta");
    folders.write (folders.factory, "Aardvark");
    folders.write (folders.factory, "init"); // not "Init": joins the other factory files
    folders.writeUser ("beta");
    folders.writeUser ("Alpha");

    strip.rebuildEntries();
    const auto& entries = strip.getEntries();

    EXPECT_EQ (PresetFolders::names (entries),
               juce::StringArray ({ "Init", "Presence", "Warmth", "Impact", "Patina", "Full Charge", "Aardvark", "init", "zeta", "Alpha", "beta" }));
    // The first nine entries are factory entries: Init, five bank presets and the three extra
    // factory files Aardvark, init and zeta.
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i].isFactory, i < 9) << entries[i].name;

    // A bank file that is missing leaves a gap, not a placeholder.
    folders.factoryFile ("Impact").deleteFile();
    // Entries are only rebuilt on request, so deleting the file alone would not change the list.
    strip.rebuildEntries();
    EXPECT_FALSE (PresetFolders::names (strip.getEntries()).contains ("Impact"));
}

TEST_F (PresetStripTest, ChevronsAndArrowKeysStepThroughTheListWithWrapAround)
{
    folders.writeUser ("Alpha");
    // The list here is Init, the five bank presets, Alpha and beta, so beta is the last entry and
    // the wrap target to the left.
    folders.writeUser ("beta", { { ParameterIds::midDriveDb, 4.0f } });

    enum Via { leftKey, rightKey, leftChevron, rightChevron };

    const struct
    {
        const char* what;
        const char* current; // nullptr: no current preset
        bool currentIsUser;
        Via via;
        const char* expected;
    } rows[] {
        { "no preset, right gives the first", nullptr, false, rightChevron, "Init" },
        { "no preset, left gives the last", nullptr, false, leftChevron, "beta" },
        { "no preset, right key", nullptr, false, rightKey, "Init" },
        { "last user preset wraps to Init", "beta", true, rightChevron, "Init" },
        { "Init wraps back to the last", "Init", false, leftKey, "beta" },
        { "bank order", "Presence", false, rightKey, "Warmth" },
        { "from the last factory file to the first user preset", "Full Charge", false, rightChevron, "Alpha" },
        { "from the first user preset back into the bank", "Alpha", true, leftChevron, "Full Charge" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        if (row.current == nullptr)
        {
            // Blanking every identity property and then resyncing leaves the processor with no
            // current preset.
            for (const auto& property : StateNames::presetIdentity)
                processor.apvts.state.setProperty (property, "", nullptr);
            processor.resyncPresetIdentityFromState();
        }
        else
        {
            // Marks the given file as current so the step starts from it. Which folder to look in
            // comes from currentIsUser.
            processor.adoptPresetIdentity (row.currentIsUser ? folders.userFile (row.current) : folders.factoryFile (row.current));
        }

        switch (row.via)
        {
            case leftKey: EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::leftKey))); break;
            // Shift is held here to show that modifiers do not stop the right arrow from stepping.
            case rightKey: EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0))); break;
            case leftChevron:
                // x = 15 lies inside the left chevron (0 to 16). A step needs both the press and
                // the release inside it.
                strip.mouseDown (mouseAt (strip, { 15.0f, 10.0f }));
                strip.mouseUp (mouseAt (strip, { 15.0f, 10.0f }));
                break;
            case rightChevron:
                // x = 125 lies inside the right chevron (124 to 140).
                strip.mouseDown (mouseAt (strip, { 125.0f, 10.0f }));
                strip.mouseUp (mouseAt (strip, { 125.0f, 10.0f }));
                break;
        }

        EXPECT_TRUE (recalls (row.expected));
    }
}

TEST_F (PresetStripTest, StepsSkipPresetsThatCannotBeRecalledAndWrapAsBefore)
{
    folders.writeUser ("A", { { ParameterIds::lowDriveDb, 1.0f } });
    // B is truncated XML, so it is listed but cannot be recalled, and steps must pass over it.
    folders.user.getChildFile ("B.korvanepreset").replaceWithText ("<PARAMETERS><PARAM");
    folders.writeUser ("C", { { ParameterIds::lowDriveDb, 2.0f } });

    const struct
    {
        const char* what;
        bool withFactory;
        const char* current;
        bool forward;
        const char* expected;
    } rows[] {
        { "A to C over B", true, "A", true, "C" },
        { "C back to A over B", true, "C", false, "A" },
        { "from unreadable B on to C", true, "B", true, "C" },
        { "from unreadable B back to A", true, "B", false, "A" },
        { "C wraps to Init", true, "C", true, "Init" },
        { "user presets only: C wraps to A", false, "C", true, "A" },
        { "user presets only: A wraps back to C", false, "A", false, "C" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The deletion persists for the later rows, which is why every row with withFactory false
        // comes after the rows that keep the factory presets.
        if (! row.withFactory)
            folders.factory.deleteRecursively();

        // B is current in two rows even though it is unreadable; its position in the list is
        // enough for stepping away from it.
        processor.adoptPresetIdentity (folders.userFile (row.current));
        EXPECT_TRUE (strip.keyPressed (juce::KeyPress (row.forward ? juce::KeyPress::rightKey : juce::KeyPress::leftKey)));
        EXPECT_TRUE (recalls (row.expected));
    }
}

TEST_F (PresetStripTest, FromNoPresetTheLeftStepWalksBackOverAnUnreadableLastEntry)
{
    folders.writeUser ("A", { { ParameterIds::lowDriveDb, 1.0f } });
    // Z sorts last, so from no preset the left step lands on it first and must go on back to A.
    folders.user.getChildFile ("Z.korvanepreset").replaceWithText ("<PARAMETERS><PARAM");

    for (const bool withFactory : { true, false })
    {
        SCOPED_TRACE (withFactory ? "after the factory presets" : "user presets only");
        if (! withFactory)
            folders.factory.deleteRecursively();

        for (const auto& property : StateNames::presetIdentity)
            processor.apvts.state.setProperty (property, "", nullptr);
        processor.resyncPresetIdentityFromState();
        ASSERT_EQ (currentName(), "");

        // False steps left, as the test name says.
        strip.step (false);
        EXPECT_TRUE (recalls ("A")) << "the left step from no preset recalled " << currentName();
    }
}

TEST_F (PresetStripTest, WhenNoPresetCanBeRecalledStepsDoNothing)
{
    folders.factory.deleteRecursively();
    const auto only = folders.user.getChildFile ("B.korvanepreset");
    folders.user.createDirectory();
    only.replaceWithText ("<PARAMETERS><PARAM");
    // A preset file with no values counts as not recallable, just like the truncated B, but both
    // are still listed.
    folders.user.getChildFile ("Empty.korvanepreset").replaceWithText (PresetFolders::presetXml ({}));

    for (const bool current : { false, true })
    {
        SCOPED_TRACE (current ? "B current" : "no preset current");
        if (current)
            processor.adoptPresetIdentity (only);

        strip.step (true);
        strip.step (false);
        EXPECT_EQ (strip.getEntries().size(), 2u);
        // With nothing recallable, neither step changes the current preset, whether or not one was
        // current.
        EXPECT_EQ (currentName(), current ? "B" : "");

        // The strip asked for nothing: a recall now is accepted at once.
        folders.write (folders.factory, "Patina");
        // The probe needs a factory Patina, which is written just above and removed again after
        // the check, so the next round starts with only the two user files.
        EXPECT_TRUE (noRecallPending());
        folders.factory.deleteRecursively();
        // Makes B current again after the probe, which recalled Patina.
        processor.adoptPresetIdentity (only);
    }
}

TEST (PresetStripDialogPlacement, CentredInTheDialogAreaThenMovedJustEnoughToStayOnScreen)
{
    const juce::Rectangle<int> screen { 0, 0, 1600, 1000 };
    const juce::Rectangle<int> withPanel { 0, 30, 1600, 970 };

    const struct
    {
        const char* what;
        juce::Rectangle<int> area, workArea;
        // Dialog top-left positions worked from the rules below.
        juce::Point<int> expected; // the dialog's top-left; it is 301 x 181
    } rows[] {
        { "fits: centred", { 100, 100, 1000, 400 }, screen, { 450, 210 } },
        { "no work area known: centred", { 100, 900, 1000, 400 }, {}, { 450, 1010 } },
        { "window near the bottom: lifted to the bottom edge", { 100, 900, 1000, 400 }, screen, { 450, 819 } },
        { "window off the right: pulled in", { 1400, 300, 400, 200 }, screen, { 1299, 310 } },
        { "window off the left: pushed in", { -500, 300, 400, 200 }, screen, { 0, 310 } },
        { "window above the top: below the panel", { 200, -400, 600, 300 }, withPanel, { 350, 30 } },
        { "second display to the right", { 1700, 100, 800, 400 }, { 1600, 0, 1280, 1024 }, { 1950, 210 } },
        { "larger than the work area: top-left kept on screen", { 0, 0, 200, 100 }, { 10, 20, 250, 150 }, { 10, 20 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The position given in the first argument ({7, 9}) is ignored; only the size is kept.
        // Centring subtracts half the size, rounded down: for area {100,100,1000,400} the centre
        // is (600,300), giving 600-150 = 450 and 300-90 = 210. Near the bottom, the y of 1010 is
        // lifted to 1000-181 = 819. Off the right, an x of 1450 is pulled in to 1600-301 = 1299.
        // An empty work area disables clamping. A dialog larger than the work area is pinned to
        // the work area's top-left.
        const auto placed = PresetStrip::placeDialog ({ 7, 9, 301, 181 }, row.area, row.workArea);
        EXPECT_EQ (placed.getPosition(), row.expected);
        EXPECT_EQ (placed.getWidth(), 301);
        EXPECT_EQ (placed.getHeight(), 181);
    }
}

TEST_F (PresetStripTest, WithNoPresetFilesStepsDoNothingAndTheMenuOffersOnlySaveAs)
{
    // With both folders removed there is nothing to list, step to or recall.
    folders.factory.deleteRecursively();
    folders.user.deleteRecursively();

    strip.step (true);
    strip.step (false);
    // The strip has no entries and no current preset after both steps.
    EXPECT_TRUE (strip.getEntries().empty());
    EXPECT_TRUE (currentName().isEmpty());

    const struct
    {
        int id;
        juce::String text;
        bool header, enabled;
    } expected[] {
        { 0, "User", true, false },
        { PresetStrip::noPresetsId, "No presets saved yet", false, false },
        { 0, "", false, false }, // separator
        { PresetStrip::saveAsId, "Save As...", false, true },
        { PresetStrip::renameId, "Rename...", false, false },
        { PresetStrip::deleteId, "Delete", false, false },
    };

    const auto menu = strip.buildMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    for (const auto& row : expected)
    {
        SCOPED_TRACE (row.text);
        ASSERT_TRUE (it.next());
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, row.id);
        EXPECT_EQ (item.text, row.text);
        EXPECT_EQ (item.isSectionHeader, row.header);
        // Headers and the separator have no meaningful enabled state, so only the real items are
        // checked.
        if (! row.header && row.text.isNotEmpty())
        {
            EXPECT_EQ (item.isEnabled, row.enabled);
        }
    }
    EXPECT_FALSE (it.next());
}

TEST_F (PresetStripTest, TheMenuTicksTheCurrentPresetAndOffersRenameAndDeleteOnlyForUserPresets)
{
    // The entries are Init, the five bank presets and Mine, seven in all.
    folders.writeUser ("Mine");

    struct Item
    {
        int id;
        juce::String text;
        bool ticked, enabled;
    };

    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
                items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked, it.getItem().isEnabled });
        return items;
    };

    for (const bool userCurrent : { false, true })
    {
        SCOPED_TRACE (userCurrent ? "user preset current" : "factory preset current");
        processor.adoptPresetIdentity (userCurrent ? folders.userFile ("Mine") : folders.factoryFile ("Presence"));
        strip.rebuildEntries();
        const auto items = itemsOf (strip.buildMenu());

        ASSERT_EQ (items.size(), 10u);
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (items[(size_t) i].id, PresetStrip::firstEntryId + i);
            EXPECT_EQ (items[(size_t) i].text, strip.getEntries()[(size_t) i].name);
            // Presence is entry 1 and Mine is entry 6, so only the current one carries a tick.
            EXPECT_EQ (items[(size_t) i].ticked, i == (userCurrent ? 6 : 1)) << items[(size_t) i].text;
        }
        EXPECT_EQ (items[8].id, PresetStrip::renameId);
        EXPECT_EQ (items[8].enabled, userCurrent);
        EXPECT_EQ (items[9].id, PresetStrip::deleteId);
        EXPECT_EQ (items[9].enabled, userCurrent);

        // The actions behind the disabled items refuse too.
        if (! userCurrent)
        {
            // Called directly to show that the actions check the current preset themselves rather
            // than relying on the menu greying them out.
            strip.doRename();
            strip.doDelete();
            EXPECT_EQ (strip.getOpenDialog(), nullptr);
        }
    }
}

TEST_F (PresetStripTest, AMenuChoiceRecallsItsEntryAndAStaleIndexIsIgnored)
{
    folders.writeUser ("Mine");
    strip.rebuildEntries();

    // Index 99 is past the seven entries, 0 is what a dismissed menu returns, and noPresetsId
    // names no entry, so all three must be ignored.
    strip.handleMenuResult (PresetStrip::firstEntryId + 99);
    strip.handleMenuResult (0);
    strip.handleMenuResult (PresetStrip::noPresetsId);
    EXPECT_TRUE (noRecallPending());

    // Entry 6 is Mine, after Init and the five bank presets.
    strip.handleMenuResult (PresetStrip::firstEntryId + 6);
    EXPECT_TRUE (recalls ("Mine"));
}

TEST_F (PresetStripTest, APressReleasedOutsideDoesNothingAndOtherKeysPassOn)
{
    strip.mouseDown (mouseAt (strip, { 125.0f, 10.0f }));
    // A mouse press marks the focus as coming from the mouse.
    EXPECT_TRUE (strip.focusByMouse);
    // Each release falls outside the 140 x 20 strip: below it, one pixel past the right edge, and
    // one pixel before the left edge.
    strip.mouseUp (mouseAt (strip, { 125.0f, 30.0f }));
    strip.mouseUp (mouseAt (strip, { 141.0f, 10.0f }));
    strip.mouseUp (mouseAt (strip, { -1.0f, 10.0f }));
    // The entry list stays empty, which the test takes as proof that no step ran.
    EXPECT_TRUE (strip.getEntries().empty()) << "no step was taken";

    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::escapeKey),
                             juce::KeyPress (juce::KeyPress::tabKey) })
        EXPECT_FALSE (strip.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (noRecallPending());
}

TEST_F (PresetStripTest, SlowOrHostileFilesNeverBlockAStep)
{
    const auto current = folders.writeUser ("Alpha");
    // 40000 unclosed opening tags give a large file that is never valid.
    folders.user.getChildFile ("Huge.korvanepreset").replaceWithText (juce::String::repeatedString ("<PARAMETERS>", 40000));
    const auto fifo = folders.user.getChildFile ("Slow.korvanepreset");
    // mkfifo returns 0 on success. Opening this file for reading blocks until a writer appears, so
    // any blocking read of it would hang the test.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The file is well formed, but its one value is not a number.
    folders.user.getChildFile ("Nan.korvanepreset").replaceWithText (PresetFolders::presetXml ({}).replace ("</PARAMETERS>", "<PARAM id=\"lowMode\" value=\"nan\"/></PARAMETERS>"));

    processor.adoptPresetIdentity (current);

    // A FIFO opened for reading waits for a writer; if the strip ever did, this would never end.
    std::promise<void> done;
    std::thread watchdog ([future = done.get_future()]
    {
        // After 20 seconds without the signal, the process is ended at once, since a thread stuck
        // on the FIFO could never be joined.
        if (future.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            std::fprintf (stderr, "A step blocked on a preset file\n");
            std::_Exit (1);
        }
    });

    // Each step reads every hostile file on its way; none yields values.
    for (const auto* name : { "Alpha", "Huge", "Nan" })
    {
        processor.adoptPresetIdentity (folders.userFile (name));
        strip.step (true);
    }
    // Slow is the last entry; from it the left step passes over Nan and Huge.
    processor.adoptPresetIdentity (folders.userFile ("Slow"));
    strip.step (false);
    // Index 9 is Slow, the tenth entry in the listed order.
    strip.handleMenuResult (PresetStrip::firstEntryId + 9);
    processor.adoptPresetIdentity (current);

    // Signals the watchdog so it returns immediately instead of waiting out its timeout.
    done.set_value();
    watchdog.join();

    // Every hostile file is still listed; only recall treats them as empty.
    EXPECT_EQ (PresetFolders::names (strip.getEntries()).joinIntoString (","), "Init,Presence,Warmth,Impact,Patina,Full Charge,Alpha,Huge,Nan,Slow");
    // No step stopped on a file that yields nothing: the first one walked over them all to Init,
    // and the menu's choice of one was ignored.
    EXPECT_TRUE (recalls ("Init"));
    EXPECT_TRUE (noRecallPending());
}

TEST_F (PresetStripTest, FilesDifferingOnlyInCaseAreTwoPresetsWhereTheSystemSaysSo)
{
    ASSERT_TRUE (juce::File::areFileNamesCaseSensitive()) << "this test is for case-sensitive file systems";
    folders.writeUser ("foo");
    const auto upper = folders.writeUser ("Foo");

    processor.adoptPresetIdentity (upper);
    strip.rebuildEntries();
    // The current preset is matched by its full file, so it resolves to Foo and not to the
    // lower-case foo.
    const auto i = strip.indexOfCurrent();
    ASSERT_GE (i, 0);
    EXPECT_EQ (strip.getEntries()[(size_t) i].file, upper);

    // A key that is not an absolute path names no entry.
    processor.apvts.state.setProperty (StateNames::presetKey, "Foo.korvanepreset", nullptr);
    processor.resyncPresetIdentityFromState();
    EXPECT_EQ (strip.indexOfCurrent(), -1);
}

TEST_F (PresetStripTest, NameRules)
{
    const struct
    {
        const char* name;
        bool valid;
    } rows[] {
        { "Crunch", true },      { "Mid Push 2", true },  { "Ä ünïcode", true }, { "a.b", true },     { "Trailing.", true },
        { "", false },           { ".", false },          { "..", false },       { "...", false },    { ".hidden", false },
        { "a/b", false },        { "a\\b", false },       { "a:b", false },      { "tab\there", false }, { "new\nline", false },
        { "~home", false },      { "bell\x07", false },   { "del\x7f", false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (PresetStrip::isValidPresetName (juce::String::fromUTF8 (row.name)), row.valid) << row.name;
}

TEST_F (PresetStripTest, TheTimerStepFollowsNameDirtyMarkAndAHostStateLoadOnAnotherThread)
{
    const auto file = folders.writeUser ("Mine", { { ParameterIds::lowDriveDb, 3.0f } });

    // With no preset current, the strip caches the name Custom and no dirty mark.
    strip.updateFromProcessor();
    EXPECT_EQ (strip.lastPresetName, "Custom");
    EXPECT_FALSE (strip.lastPresetDirty);

    processor.recallPresetFile (file);
    ASSERT_TRUE (recalls ("Mine"));
    strip.updateFromProcessor();
    EXPECT_EQ (strip.lastPresetName, "Mine");
    EXPECT_FALSE (strip.lastPresetDirty);

    // Changing a parameter away from the file's stored value makes the preset dirty.
    harness::set (processor, ParameterIds::lowDriveDb, 5.0f);
    strip.updateFromProcessor();
    EXPECT_TRUE (strip.lastPresetDirty);

    // A project saved with another preset, loaded by the host on its own thread.
    TheKorvaneAudioProcessor other;
    other.adoptPresetIdentity (folders.writeUser ("Theirs", { { ParameterIds::lowDriveDb, 3.0f } }));
    juce::MemoryBlock state;
    // The saved state carries the Theirs identity, but its parameters are left at defaults.
    other.getStateInformation (state);

    // The state load runs on another thread. The strip only sees it on its next update, which must
    // still pick up the new name and dirty state.
    std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();

    strip.updateFromProcessor();
    EXPECT_EQ (strip.lastPresetName, "Theirs");
    EXPECT_TRUE (strip.lastPresetDirty) << "Theirs holds 3 dB, the loaded state 0 dB";
}

TEST_F (PresetStripTest, PaintsTheNameWithItsMarkBetweenTheChevrons)
{
    RenderProbe::DumpOnFailure dumps;
    const juce::Colour backdrop (0xff101114);
    // A pixel counts as ink when it differs from the backdrop by more than the threshold of 40.
    const auto ink = RenderProbe::differsFrom (backdrop, 40);

    const auto plain = dumps.add (RenderProbe::render (strip, backdrop), "custom");
    EXPECT_GT (RenderProbe::countWhere (plain, { 0, 0, 16, 20 }, ink), 5) << "left chevron";
    EXPECT_GT (RenderProbe::countWhere (plain, { 124, 0, 16, 20 }, ink), 5) << "right chevron";
    // The name area is the 108-pixel band between the two chevrons.
    const auto customInk = RenderProbe::boundsWhere (plain.getClippedImage ({ 16, 0, 108, 20 }), ink);
    EXPECT_FALSE (customInk.isEmpty());

    // The user preset is named Custom, the same text shown when no preset is current, so the only
    // change between the two renders is the dirty mark.
    processor.adoptPresetIdentity (folders.writeUser ("Custom"));
    harness::set (processor, ParameterIds::midMixPct, 20.0f);
    ASSERT_TRUE (processor.isPresetDirty());
    const auto dirty = dumps.add (RenderProbe::render (strip, backdrop), "dirty");
    const auto dirtyInk = RenderProbe::boundsWhere (dirty.getClippedImage ({ 16, 0, 108, 20 }), ink);
    EXPECT_GT (dirtyInk.getWidth(), customInk.getWidth()) << "the mark widens the text";

    // A long name is cut with an ellipsis inside the name area, never over the chevrons.
    processor.adoptPresetIdentity (folders.writeUser ("A preset name far too long for the strip to show whole"));
    const auto longName = dumps.add (RenderProbe::render (strip, backdrop), "long");
    const auto longInk = RenderProbe::boundsWhere (longName.getClippedImage ({ 16, 0, 108, 20 }), ink);
    // A cut long name still fills most of the 108-pixel name area.
    EXPECT_GT (longInk.getWidth(), 90);
    for (const juce::Rectangle<int> chevron : { juce::Rectangle<int> { 0, 0, 16, 20 }, juce::Rectangle<int> { 124, 0, 16, 20 } })
        EXPECT_EQ (RenderProbe::countWhere (longName, chevron, ink), RenderProbe::countWhere (plain, chevron, ink));

    // A keyboard focus ring outlines the strip.
    strip.showFocusRing = true;
    const auto ring = dumps.add (RenderProbe::render (strip, backdrop), "ring");
    // x = 70 is mid-strip. The ring shows on the top row or the row below it, while the earlier
    // render without the ring left both rows clear.
    EXPECT_TRUE (ink (ring.getPixelAt (70, 0)) || ink (ring.getPixelAt (70, 1)));
    EXPECT_FALSE (ink (longName.getPixelAt (70, 0)) || ink (longName.getPixelAt (70, 1)));
}
