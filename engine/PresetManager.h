#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** The in-house preset store: folders below the user's Music folder and atomic file writes. */
namespace OstrandPresets
{
/** Music folder / "Ostrand Audio" / product / "Presets". Creates nothing. */
juce::File getPresetsRoot (const juce::String& productName);

/** The presets root's child named after the user's account name, or "User". Creates nothing. */
juce::File getUserFolder (const juce::String& productName);

/** The effective user's account name from the password database when it is one safe path
    component, else "User". */
juce::String getAccountFolderName();

/** True when name, used as a file name, stays directly inside its folder: not empty, no
    separator or control character, no leading "." (a hidden file, or "." and ".."), and no
    leading "~" (which juce::File would expand to the home folder). */
bool isSafeFileName (const juce::String& name);

/** folder / (name + extension), or juce::File() when that would not land directly in folder. */
juce::File getChildFileForName (const juce::File& folder, const juce::String& name, const juce::String& extension);

/** Writes xmlText (UTF-8, no byte-order mark, CR LF line ends) to directory / (name + extension)
    through a hidden temporary file beside it. The target is replaced only once the temporary file
    holds every byte; otherwise the target stays as it was and the temporary file is removed. */
void installFactoryPreset (const juce::File& directory, const juce::String& name,
                           const juce::String& extension, const juce::String& xmlText);

/** Reads a whole regular file of at most maxBytes into dest. Anything else (a FIFO, a device, a
    directory, a larger file) is refused without blocking. */
bool readBoundedRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& dest);
} // namespace OstrandPresets

/** The product's preset files: format, factory bank installation, folder scans and reading. */
class PresetManager
{
public:
    struct PresetEntry
    {
        juce::String name;
        juce::File file;
        bool isFactory = false;
    };

    static constexpr const char* productName = "The Korvane";
    static constexpr const char* fileExtension = ".korvanepreset";

    static juce::File getFactoryFolder();

    /** The folder's preset files (hidden ones skipped, no recursion), sorted by name ignoring case. */
    static std::vector<PresetEntry> scanFolder (const juce::File& folder, bool isFactory);

    /** A parameter tree as preset file text: the default XML text format (declaration, CR LF, wrap 60). */
    static juce::String toPresetText (const juce::ValueTree& parameterTree);

    /** The eligible parameter values a preset document holds, by ID. Empty when the document is not
        a preset. Non-finite values are skipped; a later duplicate wins; a missing value reads as 0. */
    static std::map<juce::String, float> readPresetValues (const juce::XmlElement& document,
                                                           const juce::StringArray& eligibleIds);
    static std::map<juce::String, float> readPresetFile (const juce::File& file, const juce::StringArray& eligibleIds);

    /** Writes "Init" (the default state filtered to the eligible IDs) and the factory bank into the
        factory folder, replacing what is there. Failures are ignored. */
    static void installFactoryPresets (const juce::ValueTree& defaultState, const juce::StringArray& eligibleIds,
                                       juce::AudioProcessorValueTreeState& parameters);
};
