#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

/** A fresh folder inside the test run's temporary home, removed with everything in it. */
struct TemporaryFolder
{
    TemporaryFolder() : folder (juce::File ("~").getNonexistentChildFile ("fixture", {}, false)) { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    /** Writes the text, as it stands, to a file at a relative path (folders are made on the way). */
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    /** A preset file "<name>.korvanepreset" holding these id / value pairs, as the product writes them. */
    juce::File writePreset (const juce::String& name, std::initializer_list<std::pair<const char*, const char*>> values) const
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMETERS>\r\n";
        for (const auto& [id, value] : values)
            xml << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\r\n";
        xml << "</PARAMETERS>\r\n";
        return write (name + ".korvanepreset", xml);
    }

    juce::File folder;
};
