#pragma once

#include "engine/ParameterIds.h"
#include "engine/PresetManager.h"

#include <initializer_list>
#include <utility>
#include <vector>

/** The preset folders of the test run's private home: factory presets as a processor installs
    them, user presets written by the test, and both put back afterwards. */
struct PresetFolders
{
    const juce::File factory = PresetManager::getFactoryFolder();
    const juce::File user = OstrandPresets::getUserFolder (PresetManager::productName);

    PresetFolders() { clear(); }
    ~PresetFolders() { clear(); }

    /** Removes user presets and any factory file the processor does not install itself. */
    void clear() const
    {
        user.deleteRecursively();
        for (const auto& file : factory.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (! installed().contains (file.getFileNameWithoutExtension()) || file.isHidden())
                file.deleteRecursively();
    }

    static juce::StringArray installed()
    {
        return { "Init", "Presence", "Warmth", "Impact", "Patina", "Full Charge" };
    }

    static juce::String presetXml (std::initializer_list<std::pair<const char*, float>> values)
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMETERS>\r\n";
        for (const auto& [id, value] : values)
            xml << "  <PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>\r\n";
        return xml << "</PARAMETERS>\r\n";
    }

    juce::File write (const juce::File& folder, const juce::String& name,
                      std::initializer_list<std::pair<const char*, float>> values = { { ParameterIds::lowDriveDb, 3.0f } }) const
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name + PresetManager::fileExtension);
        file.replaceWithText (presetXml (values));
        return file;
    }

    juce::File writeUser (const juce::String& name, std::initializer_list<std::pair<const char*, float>> values = { { ParameterIds::lowDriveDb, 3.0f } }) const
    {
        return write (user, name, values);
    }

    juce::File factoryFile (const juce::String& name) const { return factory.getChildFile (name + PresetManager::fileExtension); }
    juce::File userFile (const juce::String& name) const { return user.getChildFile (name + PresetManager::fileExtension); }

    /** Names of the user folder's preset files, sorted as the list shows them. */
    juce::StringArray userNames() const
    {
        juce::StringArray names;
        for (const auto& entry : PresetManager::scanFolder (user, false))
            names.add (entry.name);
        return names;
    }

    static juce::StringArray names (const std::vector<PresetManager::PresetEntry>& entries)
    {
        juce::StringArray result;
        for (const auto& entry : entries)
            result.add (entry.name);
        return result;
    }
};
