#include "editor/KorvanePresetStrip.h"

#include "editor/host/KorvaneNativeWindow.h"
#include "engine/FactoryPresetData.h"
#include "engine/StateNames.h"
#include "style/Fonts.h"
#include "style/OstrandKitButtons.h"
#include "style/TarnwellPalette.h"

#include <algorithm>

namespace KorvaneHeader
{
namespace
{
constexpr int kChevronWidth = 16;

const char* const kDescription = "Preset browser. Arrows step through the list; Return opens it, with Save As, Rename and Delete.";
const char* const kTooltip = "Preset. Click the name to browse or manage presets; use the arrows to step through the same list. "
                             "A trailing asterisk means the current settings no longer match the saved preset.";

juce::String displayName (const juce::String& presetName)
{
    return presetName.isEmpty() ? juce::String ("Custom") : presetName;
}
} // namespace

PresetStrip::PresetStrip (TheKorvaneAudioProcessor& p)
    : processor (p)
{
    setWantsKeyboardFocus (true);
    setTitle ("Preset");
    setDescription (kDescription);
    setTooltip (kTooltip);
}

PresetStrip::~PresetStrip()
{
    // Neither may outlive the strip: both use the editor's look-and-feel, which goes right after.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    closeDialog();
}

//==============================================================================
void PresetStrip::rebuildEntries()
{
    entries.clear();

    auto factory = PresetManager::scanFolder (PresetManager::getFactoryFolder(), true);
    std::vector<bool> taken (factory.size(), false);

    const auto takeNamed = [&] (const juce::String& name)
    {
        for (size_t i = 0; i < factory.size(); ++i)
        {
            if (! taken[i] && factory[i].name == name)
            {
                taken[i] = true;
                entries.push_back (factory[i]);
                return;
            }
        }
    };

    takeNamed ("Init");
    for (const auto& preset : FactoryPresetData::voiced())
        takeNamed (preset.name);

    for (size_t i = 0; i < factory.size(); ++i)
        if (! taken[i])
            entries.push_back (factory[i]);

    for (auto& entry : PresetManager::scanFolder (OstrandPresets::getUserFolder (PresetManager::productName), false))
        entries.push_back (std::move (entry));
}

int PresetStrip::indexOfCurrent() const
{
    const auto key = processor.getPresetIdentity().key;

    if (! (key.startsWithChar ('/') || key.startsWithChar ('~')))
        return -1;

    // The platform's rule: where file names are case-sensitive, "foo" and "Foo" are two presets.
    const juce::File current (key);

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].file == current)
            return (int) i;

    return -1;
}

bool PresetStrip::isCurrentPreset (const juce::File& file) const
{
    const auto key = processor.getPresetIdentity().key;
    return juce::File::isAbsolutePath (key) && juce::File (key) == file;
}

const PresetManager::PresetEntry* PresetStrip::currentUserEntry()
{
    const auto i = indexOfCurrent();
    return i >= 0 && ! entries[(size_t) i].isFactory ? &entries[(size_t) i] : nullptr;
}

void PresetStrip::step (bool forward)
{
    rebuildEntries();

    if (entries.empty())
        return;

    const auto i = indexOfCurrent();
    const auto n = (int) entries.size();
    const auto eligible = processor.getPresetEligibleParameterIDs();

    // An entry that yields no values would be refused by the recall and leave every later step
    // retrying it, so walk on to the next one that can be recalled (the current one last).
    for (int k = 0; k < n; ++k)
    {
        const auto candidate = i < 0 ? (forward ? k : n - 1 - k) : (i + (forward ? k + 1 : n * 2 - k - 1)) % n;
        const auto& file = entries[(size_t) candidate].file;

        if (! PresetManager::readPresetFile (file, eligible).empty())
        {
            processor.recallPresetFile (file);
            break;
        }
    }

    repaint();
}

//==============================================================================
juce::PopupMenu PresetStrip::buildMenu() const
{
    const auto i0 = indexOfCurrent();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    const auto addEntries = [&] (bool factory)
    {
        bool any = false;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].isFactory != factory)
                continue;

            menu.addItem (firstEntryId + (int) i, entries[i].name, true, (int) i == i0);
            any = true;
        }

        return any;
    };

    if (std::any_of (entries.begin(), entries.end(), [] (const auto& e) { return e.isFactory; }))
    {
        menu.addSectionHeader ("Factory");
        addEntries (true);
    }

    menu.addSectionHeader ("User");
    if (! addEntries (false))
        menu.addItem (noPresetsId, "No presets saved yet", false);

    const auto userCurrent = i0 >= 0 && ! entries[(size_t) i0].isFactory;
    menu.addSeparator();
    menu.addItem (saveAsId, "Save As...", true);
    menu.addItem (renameId, "Rename...", userCurrent);
    menu.addItem (deleteId, "Delete", userCurrent);
    return menu;
}

void PresetStrip::showMenu()
{
    rebuildEntries();

    menuOpen = true;
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                               [safeThis = juce::Component::SafePointer<PresetStrip> (this)] (int result)
                               {
                                   // JUCE runs this with 0 when it dismisses the menu, also after
                                   // the strip has been deleted.
                                   if (safeThis == nullptr)
                                       return;

                                   safeThis->menuOpen = false;
                                   safeThis->handleMenuResult (result);
                               });
}

void PresetStrip::handleMenuResult (int result)
{
    if (result >= firstEntryId)
    {
        const auto index = (size_t) (result - firstEntryId);
        if (index < entries.size())
            processor.recallPresetFile (entries[index].file);
    }
    else if (result == saveAsId)
    {
        doSaveAs();
    }
    else if (result == renameId)
    {
        doRename();
    }
    else if (result == deleteId)
    {
        doDelete();
    }

    repaint();
}

//==============================================================================
bool PresetStrip::isValidPresetName (const juce::String& name)
{
    // A leading dot hides the file from the list; a colon is refused on some systems.
    return OstrandPresets::isSafeFileName (name) && ! name.startsWithChar ('.') && ! name.containsChar (':');
}

void PresetStrip::doSaveAs()
{
    const auto name = displayName (processor.getPresetIdentity().name);
    openDialog (Action::saveAs, "Save Preset", "Name this preset:", &name, "Save", {});
}

void PresetStrip::doRename()
{
    if (const auto* entry = currentUserEntry())
        openDialog (Action::rename, "Rename Preset", "New name:", &entry->name, "Rename", *entry);
}

void PresetStrip::doDelete()
{
    if (const auto* entry = currentUserEntry())
        openDialog (Action::remove, "Delete Preset", "Delete \"" + entry->name + "\"? This cannot be undone.", nullptr, "Delete",
                    *entry);
}

void PresetStrip::openDialog (Action action, const juce::String& title, const juce::String& message,
                              const juce::String* initialName, const juce::String& confirmText,
                              const PresetManager::PresetEntry& subject)
{
    closeDialog();

    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    window->setLookAndFeel (&getLookAndFeel());

    if (initialName != nullptr)
    {
        window->addTextEditor ("name", *initialName, {});

        // JUCE puts the buttons first in the focus order, so whenever the dialog takes focus by
        // itself (at once, or when a window manager focuses its window later) the first button
        // would get it and typing would go nowhere. The field comes first; it selects its text.
        window->getTextEditor ("name")->setExplicitFocusOrder (1);
    }

    window->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog = window;

    // Placed and tied to the plug-in's window before it is shown, so that a window manager maps it
    // there and never lets the host's window cover it.
    if (dialogArea)
    {
        const auto area = dialogArea();
        if (area.getWidth() > 0 && area.getHeight() > 0)
        {
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area);
            window->setBounds (placeDialog (window->getBounds(), area, display != nullptr ? display->userArea : juce::Rectangle<int>()));
        }
    }

    KorvaneGUI::keepAboveOwnerWindow (*window, *this);

    window->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [safeThis = juce::Component::SafePointer<PresetStrip> (this),
                                        safeWindow = juce::Component::SafePointer<juce::AlertWindow> (window), action, subject] (int result)
                                       {
                                           juce::String name;

                                           // Gone when the strip closed it: then nothing is done at all.
                                           if (auto* w = safeWindow.getComponent())
                                           {
                                               if (auto* editor = w->getTextEditor ("name"))
                                                   name = editor->getText().trim();

                                               w->setLookAndFeel (nullptr);
                                               delete w;
                                           }
                                           else
                                           {
                                               return;
                                           }

                                           if (auto* strip = safeThis.getComponent())
                                               strip->completeDialog (action, result, name, subject);
                                       }),
                             false);
}

juce::Rectangle<int> PresetStrip::placeDialog (juce::Rectangle<int> dialogBounds, juce::Rectangle<int> area,
                                               juce::Rectangle<int> workArea)
{
    auto placed = dialogBounds.withPosition (area.getCentre() - juce::Point<int> (dialogBounds.getWidth() / 2, dialogBounds.getHeight() / 2));

    if (workArea.isEmpty())
        return placed;

    // Moved just enough to be fully inside; one larger than the work area keeps its top-left corner
    // (and so its title and text field) on screen.
    const auto x = juce::jmax (workArea.getX(), juce::jmin (placed.getX(), workArea.getRight() - placed.getWidth()));
    const auto y = juce::jmax (workArea.getY(), juce::jmin (placed.getY(), workArea.getBottom() - placed.getHeight()));
    return placed.withPosition (x, y);
}

void PresetStrip::closeDialog()
{
    // Deleting a modal window cancels it: its completion then finds it gone and does nothing.
    if (auto* window = dialog.getComponent())
    {
        window->setLookAndFeel (nullptr);
        delete window;
    }

    dialog = nullptr;
}

void PresetStrip::completeDialog (Action action, int result, const juce::String& name, const PresetManager::PresetEntry& subject)
{
    if (result == 1)
    {
        if (action == Action::saveAs && isValidPresetName (name))
        {
            auto folder = OstrandPresets::getUserFolder (PresetManager::productName);
            folder.createDirectory();
            const auto file = OstrandPresets::getChildFileForName (folder, name, PresetManager::fileExtension);
            const auto xml = processor.apvts.copyState().createXml();

            if (file != juce::File() && xml != nullptr && xml->writeTo (file))
                processor.adoptPresetIdentity (file);
        }
        else if (action == Action::rename && isValidPresetName (name) && ! subject.isFactory)
        {
            const auto& old = subject.file;
            const auto target = OstrandPresets::getChildFileForName (old.getParentDirectory(), name, old.getFileExtension());

            // juce::File equality follows the platform: on a case-insensitive system "Foo" is the
            // same file as "foo" and needs no move; where case matters it is another file.
            const auto renamed = old.existsAsFile() && target != juce::File()
                                 && (target == old || (! target.exists() && old.moveFileTo (target)));

            // A preset made current meanwhile (a host state load) keeps its identity.
            if (renamed && isCurrentPreset (old))
                processor.adoptRenamedPresetFile (target);
        }
        else if (action == Action::remove && ! subject.isFactory)
        {
            if (subject.file.existsAsFile() && subject.file.deleteFile() && isCurrentPreset (subject.file))
            {
                for (const auto& property : StateNames::presetIdentity)
                    processor.apvts.state.setProperty (property, juce::String(), nullptr);

                processor.resyncPresetIdentityFromState();
            }
        }
    }

    // The focus comes back to the strip, which had it when its menu opened: left to itself, the
    // window would hand it to whichever control it last remembered.
    if (isShowing() && juce::Component::getCurrentlyFocusedComponent() == nullptr)
        grabKeyboardFocus();

    repaint();
}

//==============================================================================
void PresetStrip::setHover (juce::Point<int> position)
{
    const auto prev = position.x < kChevronWidth;
    const auto next = position.x > getWidth() - kChevronWidth;
    const auto name = ! prev && ! next;

    if (prev != hoverPrev || next != hoverNext || name != hoverName)
    {
        hoverPrev = prev;
        hoverNext = next;
        hoverName = name;
        repaint();
    }
}

void PresetStrip::mouseMove (const juce::MouseEvent& e)
{
    setHover (e.getPosition());
}

void PresetStrip::mouseEnter (const juce::MouseEvent& e)
{
    setHover (e.getPosition());
}

void PresetStrip::mouseExit (const juce::MouseEvent&)
{
    hoverPrev = hoverNext = hoverName = false;
    repaint();
}

void PresetStrip::mouseDown (const juce::MouseEvent&)
{
    focusByMouse = true;
}

void PresetStrip::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    if (! getLocalBounds().contains (position))
        return;

    if (position.x <= kChevronWidth - 1)
        step (false);
    else if (position.x > getWidth() - kChevronWidth)
        step (true);
    else
        showMenu();
}

bool PresetStrip::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        showMenu();
    else if (code == juce::KeyPress::leftKey)
        step (false);
    else if (code == juce::KeyPress::rightKey)
        step (true);
    else
        return false;

    return true;
}

//==============================================================================
void PresetStrip::updateFromProcessor()
{
    const auto name = displayName (processor.getPresetIdentity().name);
    const auto dirty = processor.isPresetDirty();

    // The strip's own menu and dialog take the focus only to give it back: a Save As or Rename
    // begun with the mouse leaves no ring when the focus returns.
    const auto byMouse = focusByMouse;
    OstrandGUI::updateFocusRing (*this);
    if (menuOpen || dialog != nullptr)
        focusByMouse = byMouse;

    if (name != lastPresetName || dirty != lastPresetDirty)
    {
        lastPresetName = name;
        lastPresetDirty = dirty;
        repaint();
    }
}

void PresetStrip::drawChevron (juce::Graphics& g, juce::Rectangle<float> area, bool pointsRight, bool highlighted)
{
    const auto c = area.getCentre();
    const auto d = pointsRight ? 1.5f : -1.5f;

    juce::Path chevron;
    chevron.startNewSubPath (c.x - d, c.y - 5.0f);
    chevron.lineTo (c.x + d, c.y);
    chevron.lineTo (c.x - d, c.y + 5.0f);

    g.setColour (highlighted ? TarnwellPalette::textPrimary : TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0xb2));
    g.strokePath (chevron, { 1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
}

void PresetStrip::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    const auto left = area.removeFromLeft (juce::jmin (area.getWidth(), (float) kChevronWidth));
    const auto right = area.removeFromRight (juce::jmin (area.getWidth(), (float) kChevronWidth));

    drawChevron (g, left, false, ! entries.empty() && hoverPrev);
    drawChevron (g, right, true, ! entries.empty() && hoverNext);

    auto text = displayName (processor.getPresetIdentity().name);
    if (processor.isPresetDirty())
        text << " *";

    g.setFont (Fonts::get().medium (10.5f).withExtraKerningFactor (0.1f));
    g.setColour (hoverName ? TarnwellPalette::textPrimary : TarnwellPalette::faceplateLabel);
    g.drawText (text, area.toNearestInt(), juce::Justification::centred, true);

    if (showFocusRing)
    {
        g.setColour (TarnwellPalette::faceplateLabel.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, (float) getWidth() - 1.2f), juce::jmax (0.0f, (float) getHeight() - 1.2f),
                                3.0f, 1.2f);
    }
}
} // namespace KorvaneHeader
