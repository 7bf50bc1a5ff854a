/*
 * Finds and validates preset locations and file names, writes files so that a target is replaced
 * only by complete content, and reads files with a size cap. The preset folders are nested under
 * the user's music directory. Each level is built through getChildFileForName, so a bad name at
 * any level yields an empty File, and every later level then fails too. PresetManager lists
 * folders as sorted entries, turns parameter trees into XML text, and reads values from untrusted
 * XML, keeping only finite values with eligible IDs. At construction, installFactoryPresets
 * rewrites the Init preset and each voiced preset into the factory folder.
 */
#include "engine/PresetManager.h"

#include "engine/FactoryPresetData.h"
#include "engine/StateNames.h"
#include "engine/UntrustedXml.h"

#include <algorithm>
#include <cfloat>
#include <cerrno>
#include <cmath>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <pwd.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace OstrandPresets
{
// Rejects empty names, names starting with '.' or '~', and any control character, DEL, '/' or
// '\\'. For example, "Warm/Bright" fails.
bool isSafeFileName (const juce::String& name)
{
    // A leading dot would make a hidden file, which the folder scan never lists.
    if (name.isEmpty() || name.startsWithChar ('.') || name.startsWithChar ('~'))
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;

    return true;
}

// Returns an empty File on any failure, and callers test for that. The name plus extension is
// checked as well, so an extension carrying a separator is refused.
juce::File getChildFileForName (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (folder == juce::File() || ! isSafeFileName (name) || ! isSafeFileName (name + extension))
        return {};

    // The parent check refuses anything that did not end up directly inside folder.
    const auto file = folder.getChildFile (name + extension);

    // juce::File compares case-sensitively where the file system does (Linux), so this is exact.
    return file.getParentDirectory() == folder ? file : juce::File();
}

// An empty result from any level empties every later level, because getChildFileForName refuses an
// empty folder.
juce::File getPresetsRoot (const juce::String& productName)
{
    const auto company = getChildFileForName (juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                              "Ostrand Audio", {});
    const auto product = getChildFileForName (company, productName, {});
    return getChildFileForName (product, "Presets", {});
}

// Falls back to "User" on Windows, when the lookup fails, or when the account name isn't a safe
// file name.
juce::String getAccountFolderName()
{
    juce::String name;

   #if ! JUCE_WINDOWS
    // The password database names the account the process runs as; $USER can say anything.
    passwd entry {};
    passwd* found = nullptr;
    // If the entry needs more room than this, getpwuid_r reports an error and the fallback name is
    // used.
    std::vector<char> buffer (16384);

    if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_name != nullptr)
        name = juce::String::fromUTF8 (found->pw_name);
   #endif

    return isSafeFileName (name) ? name : juce::String ("User");
}

juce::File getUserFolder (const juce::String& productName)
{
    return getChildFileForName (getPresetsRoot (productName), getAccountFolderName(), {});
}

// Silently does nothing for an invalid name or a target that is a directory. An existing file is
// overwritten, which is how edited factory presets get restored.
void installFactoryPreset (const juce::File& directory, const juce::String& name,
                           const juce::String& extension, const juce::String& xmlText)
{
    const auto target = getChildFileForName (directory, name, extension);

    if (target == juce::File() || target.isDirectory())
        return;

    juce::MemoryOutputStream bytes;
    // UTF-8 without a byte-order mark, with CRLF line endings.
    bytes.writeText (xmlText, false, false, "\r\n");

    // The temporary file sits hidden beside the target, so scanFolder never lists it.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool complete = false;

    {
        // The stream is scoped so that it is closed before the size check and the replace.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (out.openedOk())
        {
            complete = out.write (bytes.getData(), bytes.getDataSize());
            out.flush();
            complete = complete && out.getStatus().wasOk();
        }
    }

    // A short write (full disk, file size limit) leaves no error status behind, so the size is
    // what proves the temporary file complete.
    complete = complete && temporary.getFile().getSize() == (juce::int64) bytes.getDataSize();

    // When incomplete, the target is left untouched and the temporary file is discarded with its
    // object.
    if (complete)
        temporary.overwriteTargetFileWithTemporary();
}

// Returns false with dest empty on any failure.
bool readBoundedRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& dest)
{
    dest.reset();

   #if ! JUCE_WINDOWS
    // Non-blocking open: a FIFO named by a stored path must not wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info {};

    // Only regular files within the cap are read, so directories, devices and FIFOs are refused.
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0 && (size_t) info.st_size <= maxBytes)
    {
        // One byte of room beyond the limit tells a file that grew since fstat.
        juce::HeapBlock<char> buffer (maxBytes + 1);
        size_t total = 0;
        ok = true;

        // Asks for up to maxBytes + 1 bytes and stops at end of file, on an error, or once the
        // total passes the cap.
        while (total <= maxBytes)
        {
            const auto n = ::read (fd, buffer.get() + total, maxBytes + 1 - total);

            if (n == 0)
                break;

            if (n < 0)
            {
                // A read interrupted by a signal is retried.
                if (errno == EINTR)
                    continue;

                ok = false;
                break;
            }

            total += (size_t) n;
        }

        // A total above maxBytes means the file grew after fstat, so it is rejected.
        if (ok && total <= maxBytes)
            dest.append (buffer.get(), total);
        else
            ok = false;
    }

    ::close (fd);
    return ok;
   #else
    // Windows path: size check first, then a read limited to maxBytes + 1, which must return no
    // more than maxBytes.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
        return false;

    juce::FileInputStream in (file);
    return in.openedOk() && in.readIntoMemoryBlock (dest, (ssize_t) maxBytes + 1) <= maxBytes;
   #endif
}
} // namespace OstrandPresets

//==============================================================================
juce::File PresetManager::getFactoryFolder()
{
    return OstrandPresets::getChildFileForName (OstrandPresets::getPresetsRoot (productName), "Factory", {});
}

// Returns an empty list for an empty path or a folder that doesn't exist.
std::vector<PresetManager::PresetEntry> PresetManager::scanFolder (const juce::File& folder, bool isFactory)
{
    std::vector<PresetEntry> entries;

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return entries;

    // Hidden files are skipped: they include the writer's temporary files, which carry the extension.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                                   juce::String ("*") + fileExtension))
    {
        // The wildcard match folds case even where file names don't; "X.KORVANEPRESET" is then not
        // the file that name + extension names, so it isn't a preset here.
        if (juce::File::areFileNamesCaseSensitive() && ! file.getFileName().endsWith (fileExtension))
            continue;

        entries.push_back ({ file.getFileNameWithoutExtension(), file, isFactory });
    }

    // Sorted ignoring case, and ties broken case-sensitively: "Bright" comes before "bright"
    // because 'B' has the lower code.
    std::sort (entries.begin(), entries.end(), [] (const PresetEntry& a, const PresetEntry& b)
    {
        const auto order = a.name.compareIgnoreCase (b.name);
        // Names that differ only in case can coexist where file names are case-sensitive.
        return order != 0 ? order < 0 : a.name.compare (b.name) < 0;
    });

    return entries;
}

// Returns an empty string if the tree can't produce XML.
juce::String PresetManager::toPresetText (const juce::ValueTree& parameterTree)
{
    if (auto xml = parameterTree.createXml())
        return xml->toString();

    return {};
}

// The tag match ignores case, and any other document yields an empty map. A child without a value
// attribute reads as 0.0.
std::map<juce::String, float> PresetManager::readPresetValues (const juce::XmlElement& document,
                                                               const juce::StringArray& eligibleIds)
{
    std::map<juce::String, float> values;

    if (! document.getTagName().equalsIgnoreCase (StateNames::parametersType.toString()))
        return values;

    for (auto* child : document.getChildIterator())
    {
        const auto id = child->getStringAttribute (StateNames::id);

        if (! eligibleIds.contains (id))
            continue;

        const auto value = child->getDoubleAttribute (StateNames::value, 0.0);

        // "nan" and "inf" parse as numbers; so would a value too large for a float.
        if (! std::isfinite (value) || std::abs (value) > (double) FLT_MAX)
            continue;

        // When an ID appears twice, the later child's value wins.
        values[id] = (float) value;
    }

    return values;
}

// An unreadable, oversized or unparsable file gives the same empty map as a file with no usable
// values.
std::map<juce::String, float> PresetManager::readPresetFile (const juce::File& file, const juce::StringArray& eligibleIds)
{
    juce::MemoryBlock content;

    if (! OstrandPresets::readBoundedRegularFile (file, OstrandPresets::maxUntrustedXmlBytes, content))
        return {};

    if (auto xml = OstrandPresets::parseUntrustedXml (content.getData(), content.getSize()))
        return readPresetValues (*xml, eligibleIds);

    return {};
}

void PresetManager::installFactoryPresets (const juce::ValueTree& defaultState, const juce::StringArray& eligibleIds,
                                           juce::AudioProcessorValueTreeState& parameters)
{
    const auto folder = getFactoryFolder();
    // The result of createDirectory is not checked; the writes that follow then fail silently.
    folder.createDirectory();

    auto init = defaultState.createCopy();

    // Walking backwards keeps the indices of unvisited children stable while children are removed.
    for (int i = init.getNumChildren(); --i >= 0;)
        if (! eligibleIds.contains (init.getChild (i).getProperty (StateNames::id).toString()))
            init.removeChild (i, nullptr);

    // Factory presets carry no preset name or path of their own.
    for (const auto& property : StateNames::presetIdentity)
        init.removeProperty (property, nullptr);

    if (! init.isValid())
        return;

    OstrandPresets::installFactoryPreset (folder, "Init", fileExtension, toPresetText (init));

    // Each voiced preset starts from Init, so parameters it doesn't override keep their defaults.
    for (const auto& preset : FactoryPresetData::voiced())
    {
        auto copy = init.createCopy();

        for (const auto& change : preset.overrides)
        {
            auto child = copy.getChildWithProperty (StateNames::id, juce::String (change.paramId));

            // An override whose parameter isn't in the trimmed tree, such as an ineligible ID, is
            // skipped.
            if (! child.isValid())
                continue;

            auto value = change.value;

            // When no parameter has this ID, the value is written as given, without clamping.
            if (auto* parameter = parameters.getParameter (change.paramId))
            {
                const auto& range = parameter->getNormalisableRange();
                // Clamps to the range, then snaps: for the Mid/High crossover, 12345 becomes 12000
                // and 1234 becomes 1230.
                value = value < range.start ? range.start : juce::jmin (value, range.end);
                value = range.snapToLegalValue (value);
            }

            child.setProperty (StateNames::value, (double) value, nullptr);
        }

        OstrandPresets::installFactoryPreset (folder, preset.name, fileExtension, toPresetText (copy));
    }
}
