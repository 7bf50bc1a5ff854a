#include "editor/host/KorvaneNativeWindow.h"
#include "editor/KorvanePresetStrip.h"
#include "engine/ParameterIds.h"
#include "engine/StateNames.h"
#include "style/TarnwellLookAndFeel.h"
#include "support/MessagePump.h"
#include "support/WindowDriver.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

using KorvaneHeader::PresetStrip;

// The strip's menu and dialogs are real windows, so these tests run on a private X display.
using namespace WindowDriver;

namespace
{
/** What the editor gives the strip: a window whose look-and-feel outlives the strip by exactly as
    little as the editor's does (declared first, destroyed right after the strip). */
struct Face : juce::Component
{
    TarnwellLookAndFeel lookAndFeel;
    std::unique_ptr<PresetStrip> strip;

    explicit Face (TheKorvaneAudioProcessor& processor)
    {
        setLookAndFeel (&lookAndFeel);
        strip = std::make_unique<PresetStrip> (processor);
        strip->setBounds (854, 28, 140, 20);
        strip->dialogArea = [this] { return juce::Rectangle<int> (getScreenX(), getScreenY() + 64, 1152, 412); };
        addAndMakeVisible (*strip);
        setBounds (40, 30, 1152, 476);
        showAsWindow (*this);
    }

    ~Face() override { setLookAndFeel (nullptr); }
};


/** The message text, which JUCE keeps after the title in the dialog's label for screen readers. */
juce::String messageOf (juce::AlertWindow& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText().fromFirstOccurrenceOf (dialog.getName() + ". ", false, false);
    return {};
}



struct PresetStripWindowTest : ::testing::Test
{
    PresetFolders folders;
    TheKorvaneAudioProcessor processor;
    std::unique_ptr<Face> face;

    PresetStripWindowTest()
    {
        harness::prepare (processor, 48000.0, 64);
        face = std::make_unique<Face> (processor);
    }

    ~PresetStripWindowTest() override
    {
        face.reset();
        waitUntilNothingModal();
    }

    PresetStrip& strip() { return *face->strip; }
    juce::String currentName() const { return processor.getPresetIdentity().name; }
    juce::String currentKey() const { return processor.getPresetIdentity().key; }

    /** Opens a dialog the way the menu does and waits for it. */
    juce::AlertWindow* open (int menuId)
    {
        strip().rebuildEntries();
        strip().handleMenuResult (menuId);
        return waitForDialog();
    }

    /** Types the name (when given) and presses the named button. */
    void answer (juce::AlertWindow& dialog, const juce::String* name, const juce::String& button)
    {
        if (name != nullptr)
        {
            auto* editor = dialog.getTextEditor ("name");
            ASSERT_NE (editor, nullptr);
            editor->setText (*name);
        }

        auto* b = dialog.getButton (button);
        ASSERT_NE (b, nullptr) << button;
        b->triggerClick();
        ASSERT_TRUE (waitUntilNothingModal());
    }

    void useUserPreset (const juce::File& file)
    {
        processor.recallPresetFile (file);
        ASSERT_TRUE (harness::completeRecall (processor, file.getFileNameWithoutExtension(), 400));
    }

    /** Every file of the user folder with its content, to show that nothing changed. */
    juce::StringPairArray userFolderSnapshot() const
    {
        juce::StringPairArray files;
        for (const auto& file : folders.user.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            files.set (file.getFileName(), file.isDirectory() ? juce::String ("<dir>") : file.loadFileAsString());
        return files;
    }
};
} // namespace

TEST_F (PresetStripWindowTest, DialogsCarryTheirTextsAndAreCentredInTheDialogArea)
{
    useUserPreset (folders.writeUser ("Mine"));

    const struct
    {
        int menuId;
        const char* title;
        const char* message;
        const char* initialName; // nullptr: no text field
        const char* confirm;
    } rows[] {
        { PresetStrip::saveAsId, "Save Preset", "Name this preset:", "Mine", "Save" },
        { PresetStrip::renameId, "Rename Preset", "New name:", "Mine", "Rename" },
        { PresetStrip::deleteId, "Delete Preset", "Delete \"Mine\"? This cannot be undone.", nullptr, "Delete" },
    };

    const auto area = strip().dialogArea();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        auto* dialog = open (row.menuId);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog, strip().getOpenDialog());
        EXPECT_EQ (dialog->getName(), row.title);
        EXPECT_EQ (messageOf (*dialog), row.message);
        EXPECT_EQ (&dialog->getLookAndFeel(), &face->lookAndFeel);
        EXPECT_EQ (dialog->getNumButtons(), 2);
        EXPECT_EQ (dialog->getButton (0)->getButtonText(), row.confirm);
        EXPECT_EQ (dialog->getButton (1)->getButtonText(), "Cancel");

        auto* editor = dialog->getTextEditor ("name");
        EXPECT_EQ (editor != nullptr, row.initialName != nullptr);
        if (editor != nullptr)
        {
            EXPECT_EQ (editor->getText(), row.initialName);
        }

        const auto centre = dialog->getScreenBounds().getCentre();
        EXPECT_NEAR (centre.x, area.getCentreX(), 1);
        EXPECT_NEAR (centre.y, area.getCentreY(), 1);

        // Escape is Cancel.
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (waitUntilNothingModal());
        EXPECT_EQ (strip().getOpenDialog(), nullptr);
    }

    EXPECT_TRUE (folders.userFile ("Mine").existsAsFile());
    EXPECT_EQ (currentName(), "Mine");
}

TEST_F (PresetStripWindowTest, SaveAsWritesOnlyValidNamesAndMakesThePresetCurrentAndClean)
{
    const auto existing = folders.writeUser ("Mine", { { ParameterIds::lowDriveDb, 11.0f } });
    harness::set (processor, ParameterIds::midDriveDb, 7.5f);
    harness::set (processor, ParameterIds::bypass, 1.0f);
    processor.apvts.copyState();
    processor.undoManager.clearUndoHistory();

    const struct
    {
        const char* typed;
        const char* button;
        const char* savedAs; // nullptr: nothing written
    } rows[] {
        { "Crunch", "Save", "Crunch" },
        { "  Spaced out  ", "Save", "Spaced out" },
        { "Mine", "Save", "Mine" }, // overwrites without asking
        { "Kept", "Cancel", nullptr },
        { "", "Save", nullptr },
        { "   ", "Save", nullptr },
        { "...", "Save", nullptr },
        { ".hidden", "Save", nullptr },
        { "a/b", "Save", nullptr },
        { "..\\up", "Save", nullptr },
        { "C:drive", "Save", nullptr },
        // Control characters are refused by the same rule (see the name rules test); JUCE's text
        // field itself asserts on them, so they are not typed here.
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("\"") + row.typed + "\" " + row.button);
        const auto before = userFolderSnapshot();
        const auto keyBefore = currentKey();

        auto* dialog = open (PresetStrip::saveAsId);
        ASSERT_NE (dialog, nullptr);
        const juce::String typed (row.typed);
        answer (*dialog, &typed, row.button);

        if (row.savedAs == nullptr)
        {
            EXPECT_EQ (userFolderSnapshot(), before);
            EXPECT_EQ (currentKey(), keyBefore);
            EXPECT_FALSE (folders.user.getParentDirectory().getChildFile ("b.korvanepreset").exists());
            continue;
        }

        const auto file = folders.userFile (row.savedAs);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (currentName(), row.savedAs);
        EXPECT_EQ (currentKey(), file.getFullPathName());
        EXPECT_FALSE (processor.isPresetDirty());

        // The whole live tree in the preset text format: bypass included, CR LF line ends.
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumChildElements(), 18);
        const auto values = PresetManager::readPresetFile (file, processor.getPresetEligibleParameterIDs());
        EXPECT_EQ (values.at (ParameterIds::midDriveDb), 7.5f);
        EXPECT_EQ (values.at (ParameterIds::lowDriveDb), 0.0f) << "the old Mine content is gone";
    }

    EXPECT_EQ (folders.userNames(), juce::StringArray ({ "Crunch", "Mine", "Spaced out" }));
    EXPECT_FALSE (processor.canUndo()) << "saving is no undo step";
    EXPECT_TRUE (existing.existsAsFile());
}

TEST_F (PresetStripWindowTest, RenameMovesTheFileOrChangesNothing)
{
    folders.writeUser ("Other", { { ParameterIds::lowDriveDb, 2.0f } });

    const struct
    {
        const char* from;
        const char* typed;
        const char* button;
        bool renamed;
        const char* listAfter;
    } rows[] {
        { "Mine", "Yours", "Rename", true, "Other,Yours" },
        { "Mine", "  Padded  ", "Rename", true, "Other,Padded" },
        { "Mine", "Other", "Rename", false, "Mine,Other" },     // onto another preset: refused
        { "Mine", "Mine", "Rename", true, "Mine,Other" },       // the same name: done, nothing moved
        { "Mine", "MINE", "Rename", true, "MINE,Other" },       // case matters here: the file moves
        { "Mine", "Fresh", "Cancel", false, "Mine,Other" },
        { "Mine", "", "Rename", false, "Mine,Other" },
        { "Mine", "a/b", "Rename", false, "Mine,Other" },
        { "Mine", "..", "Rename", false, "Mine,Other" },
        { "Mine", ".dot", "Rename", false, "Mine,Other" },
        { "Mine", "x:y", "Rename", false, "Mine,Other" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.from) + " -> \"" + row.typed + "\" " + row.button);
        for (const auto& name : folders.userNames())
            if (name != "Other")
                folders.userFile (name).deleteFile();
        const auto from = folders.writeUser (row.from, { { ParameterIds::lowDriveDb, 4.0f } });
        const auto content = from.loadFileAsString();
        useUserPreset (from);

        auto* dialog = open (PresetStrip::renameId);
        ASSERT_NE (dialog, nullptr);
        const juce::String typed (row.typed);
        answer (*dialog, &typed, row.button);

        EXPECT_EQ (folders.userNames().joinIntoString (","), row.listAfter);
        EXPECT_EQ (folders.userFile ("Other").loadFileAsString(), PresetFolders::presetXml ({ { ParameterIds::lowDriveDb, 2.0f } }));

        const auto expectedName = row.renamed ? typed.trim() : juce::String (row.from);
        EXPECT_EQ (currentName(), expectedName);
        EXPECT_EQ (currentKey(), folders.userFile (expectedName).getFullPathName());
        EXPECT_EQ (folders.userFile (expectedName).loadFileAsString(), content);
        EXPECT_FALSE (processor.isPresetDirty());
    }
}

TEST_F (PresetStripWindowTest, RenameKeepsTheModifiedMarkThroughUndoABAndAHostReload)
{
    useUserPreset (folders.writeUser ("Foo", { { ParameterIds::lowDriveDb, 4.0f } }));

    auto* lowDrive = processor.apvts.getParameter (ParameterIds::lowDriveDb);
    lowDrive->beginChangeGesture();
    harness::set (processor, ParameterIds::lowDriveDb, 6.0f);
    lowDrive->endChangeGesture();

    const auto shown = [&]
    {
        strip().updateFromProcessor();
        return strip().lastPresetName + (strip().lastPresetDirty ? " *" : "");
    };
    ASSERT_EQ (shown(), "Foo *");

    auto* dialog = open (PresetStrip::renameId);
    ASSERT_NE (dialog, nullptr);
    const juce::String typed ("Bar");
    answer (*dialog, &typed, "Rename");

    // The file still holds Foo's values: the mark tells so, whatever comes next.
    EXPECT_EQ (shown(), "Bar *") << "a rename is no save";

    EXPECT_TRUE (processor.undo());
    EXPECT_EQ (shown(), "Bar") << "the knob back where the file has it";
    EXPECT_TRUE (processor.redo());
    EXPECT_EQ (shown(), "Bar *");

    processor.doSwitchSlot();
    processor.doSwitchSlot();
    EXPECT_EQ (shown(), "Bar *");

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (20); // what the restore posts gets its turn: the check is that it changes nothing
    EXPECT_EQ (shown(), "Bar *");
    EXPECT_EQ (currentKey(), folders.userFile ("Bar").getFullPathName());
}

TEST_F (PresetStripWindowTest, RenamingFooToFooInCapitalsMovesTheFileAndDeleteThenRemovesTheRightOne)
{
    ASSERT_TRUE (juce::File::areFileNamesCaseSensitive());
    const auto lower = folders.writeUser ("foo", { { ParameterIds::lowDriveDb, 1.0f } });
    useUserPreset (lower);

    auto* dialog = open (PresetStrip::renameId);
    ASSERT_NE (dialog, nullptr);
    const juce::String typed ("Foo");
    answer (*dialog, &typed, "Rename");

    EXPECT_EQ (folders.userNames(), juce::StringArray ({ "Foo" }));
    EXPECT_EQ (currentKey(), folders.userFile ("Foo").getFullPathName());
    strip().rebuildEntries();
    EXPECT_EQ (PresetFolders::names (strip().getEntries()).indexOf ("Foo"), strip().indexOfCurrent());

    // With both spellings present, Delete removes the current one only.
    const auto other = folders.writeUser ("foo", { { ParameterIds::lowDriveDb, 9.0f } });
    dialog = open (PresetStrip::deleteId);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (messageOf (*dialog), "Delete \"Foo\"? This cannot be undone.");
    answer (*dialog, nullptr, "Delete");

    EXPECT_EQ (folders.userNames(), juce::StringArray ({ "foo" }));
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_EQ (currentName(), "");
}

TEST_F (PresetStripWindowTest, DeleteOfTheCurrentPresetShowsCustomAndIsNoUndoStep)
{
    const auto mine = folders.writeUser ("Mine");
    useUserPreset (mine);
    processor.undoManager.clearUndoHistory();

    auto* dialog = open (PresetStrip::deleteId);
    ASSERT_NE (dialog, nullptr);
    answer (*dialog, nullptr, "Cancel");
    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_EQ (currentName(), "Mine");

    dialog = open (PresetStrip::deleteId);
    ASSERT_NE (dialog, nullptr);
    answer (*dialog, nullptr, "Delete");

    EXPECT_FALSE (mine.exists());
    EXPECT_TRUE (currentName().isEmpty());
    EXPECT_EQ (processor.apvts.state.getProperty (StateNames::presetKey).toString(), "");
    strip().updateFromProcessor();
    EXPECT_EQ (strip().lastPresetName, "Custom");
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (PresetStripWindowTest, ADialogActsOnThePresetItOpenedForEvenWhenAnotherBecameCurrent)
{
    const auto mine = folders.writeUser ("Mine");
    const auto other = folders.writeUser ("Other", { { ParameterIds::midDriveDb, 6.0f } });
    useUserPreset (mine);

    auto* dialog = open (PresetStrip::deleteId);
    ASSERT_NE (dialog, nullptr);

    // Meanwhile the host loads a project whose preset is Other.
    processor.adoptPresetIdentity (other);
    answer (*dialog, nullptr, "Delete");

    EXPECT_FALSE (mine.exists());
    EXPECT_EQ (currentName(), "Other") << "the current preset's identity is not Mine's to clear";
}

TEST_F (PresetStripWindowTest, TheMenuOpensFromAClickOrReturnAndItsChoicesAct)
{
    const auto mine = folders.writeUser ("Mine");

    // A click on the name opens the menu; choosing an entry recalls it.
    const auto centre = juce::Point<float> (70.0f, 10.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &strip(), &strip(), now, centre, now, 1, false);
    strip().mouseDown (click);
    strip().mouseUp (click);
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";

    auto* menu = modalComponent();
    EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (menu), nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &face->lookAndFeel);
    menu->exitModalState (PresetStrip::firstEntryId + 6);
    ASSERT_TRUE (waitUntilNothingModal());
    ASSERT_TRUE (harness::completeRecall (processor, "Mine", 400));

    // Return opens it too; Save As from it opens the dialog.
    EXPECT_TRUE (strip().keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";
    menu = modalComponent();
    menu->exitModalState (PresetStrip::saveAsId);
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    const juce::String typed ("From Menu");
    answer (*dialog, &typed, "Save");
    EXPECT_EQ (currentName(), "From Menu");

    // Dismissed without a choice: nothing.
    EXPECT_TRUE (strip().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitUntilNothingModal());
    EXPECT_EQ (currentName(), "From Menu");
}

//==============================================================================
// Closing the window while the strip has something open: nothing may touch the dead strip, nothing
// may still use the look-and-feel when it goes (a JUCE assertion in a checking build), and nothing is
// written, moved or deleted. A new window works as before.

TEST_F (PresetStripWindowTest, ClosingWithTheMenuOpenIsClean)
{
    const auto mine = folders.writeUser ("Mine");
    strip().showMenu();
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";

    face.reset();
    ASSERT_TRUE (waitUntilNothingModal());
    EXPECT_TRUE (currentName().isEmpty());

    face = std::make_unique<Face> (processor);
    strip().showMenu();
    ASSERT_TRUE (pumpUntil ([] { return modalComponent() != nullptr; })) << "no menu came up";
    modalComponent()->exitModalState (PresetStrip::firstEntryId + 6);
    ASSERT_TRUE (waitUntilNothingModal());
    EXPECT_TRUE (harness::completeRecall (processor, "Mine", 400));
}

TEST_F (PresetStripWindowTest, ClosingWithADialogOpenCancelsIt)
{
    const auto mine = folders.writeUser ("Mine");

    for (const auto menuId : { PresetStrip::saveAsId, PresetStrip::renameId, PresetStrip::deleteId })
    {
        SCOPED_TRACE (menuId);
        useUserPreset (mine);
        const auto before = userFolderSnapshot();

        auto* dialog = open (menuId);
        ASSERT_NE (dialog, nullptr);
        if (auto* editor = dialog->getTextEditor ("name"))
            editor->setText ("Typed before closing");

        face.reset();
        ASSERT_TRUE (waitUntilNothingModal());

        EXPECT_EQ (userFolderSnapshot(), before);
        EXPECT_EQ (currentName(), "Mine");

        // A new window's dialogs work.
        face = std::make_unique<Face> (processor);
        dialog = open (PresetStrip::saveAsId);
        ASSERT_NE (dialog, nullptr);
        const juce::String name ("After reopening");
        answer (*dialog, &name, "Save");
        EXPECT_EQ (currentName(), "After reopening");
        folders.userFile ("After reopening").deleteFile();
    }
}

TEST_F (PresetStripWindowTest, ClosingWithARecallInFlightLetsTheProcessorFinishIt)
{
    strip().step (true);
    face.reset();

    EXPECT_TRUE (harness::completeRecall (processor, "Init", 400));
    face = std::make_unique<Face> (processor);
    strip().step (true);
    EXPECT_TRUE (harness::completeRecall (processor, "Presence", 400));
}

//==============================================================================
// As a person meets the dialogs: real keys through the X server, typed without a click into the
// field, on a bare display and under a window manager (which maps and focuses windows later).

namespace
{
bool hasInputFocus (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->isFocused();
}
} // namespace

TEST_F (PresetStripWindowTest, SaveAsAndRenameTakeTypingAtOnceWithAndWithoutAWindowManager)
{
    for (const bool managed : { false, true })
    {
        SCOPED_TRACE (managed ? "under openbox" : "no window manager");
        const juce::String pass (managed ? "B" : "A");
        std::unique_ptr<WindowManager::ScopedOpenbox> openbox;

        if (managed)
        {
            face.reset();
            openbox = std::make_unique<WindowManager::ScopedOpenbox>();
            ASSERT_TRUE (openbox->isRunning());
            face = std::make_unique<Face> (processor);
        }

        useUserPreset (folders.writeUser ("Foo " + pass));

        const struct
        {
            int menuId;
            juce::String typed, gone;
        } rows[] {
            { PresetStrip::saveAsId, "Saved " + pass, {} },
            { PresetStrip::renameId, "Renamed " + pass, "Saved " + pass },
        };

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.typed);
            auto* dialog = open (row.menuId);
            ASSERT_NE (dialog, nullptr);

            // A person waits until the dialog is up, then types.
            ASSERT_TRUE (WindowManager::pumpUntil ([&] { return hasInputFocus (*dialog); })) << "the dialog never got the input focus";
            ASSERT_TRUE (WindowManager::type (row.typed, { "Return" }));
            ASSERT_TRUE (WindowManager::pumpUntil ([&] { return strip().getOpenDialog() == nullptr; })) << "Return did not close it";
            ASSERT_TRUE (waitUntilNothingModal());

            EXPECT_TRUE (folders.userFile (row.typed).existsAsFile()) << "files: " << folders.userNames().joinIntoString (", ");
            if (row.gone.isNotEmpty())
            {
                EXPECT_FALSE (folders.userFile (row.gone).exists());
            }
            strip().updateFromProcessor();
            EXPECT_EQ (strip().lastPresetName, row.typed);
        }
    }
}

TEST_F (PresetStripWindowTest, UnderAWindowManagerDialogsStayAboveThePluginWindowAndOnScreen)
{
    face.reset();
    WindowManager::ScopedOpenbox openbox;
    ASSERT_TRUE (openbox.isRunning());
    face = std::make_unique<Face> (processor);
    useUserPreset (folders.writeUser ("Mine"));

    // Near the bottom of the screen, where a centred dialog would hang off it.
    face->setTopLeftPosition (60, 760);
    const auto workArea = juce::Desktop::getInstance().getDisplays().getDisplayForRect (face->getScreenBounds())->userArea;
    // A window is named by its client window once the window manager has taken it in; until then
    // the walk up can end at the frame openbox is still wrapping around it.
    const auto managedWindowOf = [] (const juce::Component& c)
    {
        juce::uint64 window = 0;
        WindowManager::pumpUntil ([&]
        {
            window = KorvaneGUI::getTopLevelWindowOf (c);
            return window != 0 && WindowManager::stackingOrder().contains (window);
        });
        return window;
    };

    const auto owner = managedWindowOf (*face);
    ASSERT_NE (owner, 0u);

    const auto above = [] (juce::uint64 a, juce::uint64 b)
    {
        const auto stack = WindowManager::stackingOrder();
        return stack.contains (a) && stack.contains (b) && stack.indexOf (a) > stack.indexOf (b);
    };

    // Raised until the window manager (which may not manage a window just mapped yet) shows it above.
    const auto raise = [&] (juce::uint64 window, juce::uint64 over)
    {
        return WindowManager::pumpUntil ([&]
        {
            return WindowManager::run ({ "xdotool", "windowraise", juce::String (window) }) && above (window, over);
        });
    };

    // Another window, which the plug-in's window has to come back over.
    juce::Component other;
    other.setBounds (700, 100, 300, 200);
    other.addToDesktop (0);
    other.setVisible (true);
    const auto otherWindow = managedWindowOf (other);
    ASSERT_NE (otherWindow, 0u);

    for (const auto menuId : { PresetStrip::saveAsId, PresetStrip::renameId, PresetStrip::deleteId })
    {
        SCOPED_TRACE (menuId);
        ASSERT_TRUE (raise (otherWindow, owner));

        auto* dialog = open (menuId);
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (WindowManager::pumpUntil ([&] { return hasInputFocus (*dialog); }));

        EXPECT_TRUE (workArea.contains (dialog->getScreenBounds())) << dialog->getScreenBounds().toString() << " outside " << workArea.toString();
        EXPECT_EQ (KorvaneGUI::getTransientOwnerOf (*dialog), owner);

        // The plug-in's window raised, as by a click on a host's title bar, which moves no keyboard
        // focus into the plug-in: the window manager raises the dialog with it.
        const auto window = KorvaneGUI::getTopLevelWindowOf (*dialog);
        ASSERT_TRUE (raise (owner, otherWindow));
        EXPECT_TRUE (above (window, owner)) << "the dialog went behind the plug-in's window";

        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (waitUntilNothingModal());
    }
}
