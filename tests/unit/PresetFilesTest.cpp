/*
 * Tests where preset files live, how they are written, which files a scan lists and what values a
 * file yields. The folder tests check the root paths and that any name that could leave its folder
 * is refused. The factory tests check that each processor construction writes Init and the five
 * voiced presets byte for byte. They also check that other files and blocked targets are left
 * alone and that a short write keeps the old files. The scan and reading tests feed PresetManager
 * temporary files: odd names and extensions, malformed or hostile XML, other encodings and
 * non-regular files.
 */
#include "engine/FactoryPresetData.h"
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"
#include "engine/StateNames.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The extension with its dot, appended to preset names and passed to getChildFileForName and
// installFactoryPreset.
const char* const kExtension = ".korvanepreset";

// Lists direct children, both files and directories, sorted case-sensitively. No ignore flag is
// given, so hidden files are included, and a stray temporary file or blocking directory shows up
// in counts and comparisons.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

/** The factory text format, spelled out: declaration, empty line, two-space indent, CR LF. The
    children follow the parameter state's own (alphabetical) order. */
std::string expectedPresetText (const std::map<std::string, std::string>& overrides = {})
{
    // The 17 preset-eligible IDs in the state's order, with defaults as the writer prints them.
    // Mode defaults print as choice index 0, and bypass is absent because it is not eligible.
    const std::pair<const char*, const char*> defaults[] {
        { "autoGain", "0.0" }, { "crossoverLowMidHz", "250.0" }, { "crossoverMidHighHz", "3000.0" },
        { "globalMixPct", "100.0" }, { "highDriveDb", "0.0" }, { "highMixPct", "100.0" }, { "highMode", "0.0" },
        { "highSolo", "0.0" }, { "lowDriveDb", "0.0" }, { "lowMixPct", "100.0" }, { "lowMode", "0.0" },
        { "lowSolo", "0.0" }, { "midDriveDb", "0.0" }, { "midMixPct", "100.0" }, { "midMode", "0.0" },
        { "midSolo", "0.0" }, { "outputTrimDb", "0.0" },
    };

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n";
    for (const auto& [id, value] : defaults)
    {
        const auto found = overrides.find (id);
        // An override replaces only the value text for its ID, e.g. { highDriveDb, 9.0 } gives
        // value="9.0" on that line; every other ID keeps its default.
        text += std::string ("  <PARAM id=\"") + id + "\" value=\"" + (found != overrides.end() ? found->second : value) + "\"/>\r\n";
    }
    return text + "</PARAMETERS>\r\n";
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // A missing or empty file gives an empty string; otherwise the raw bytes come back unchanged,
    // so line endings and the declaration are compared exactly.
    return block.toString().toStdString().empty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

const std::map<std::string, std::map<std::string, std::string>>& expectedBank()
{
    // For each voiced preset, the values that differ from the defaults; merged by
    // expectedPresetText, they give the whole expected file.
    static const std::map<std::string, std::map<std::string, std::string>> bank {
        { "Presence", { { "highMode", "2.0" }, { "highDriveDb", "9.0" }, { "highMixPct", "65.0" } } },
        { "Warmth", { { "lowMode", "1.0" }, { "lowDriveDb", "6.0" }, { "lowMixPct", "55.0" }, { "midMode", "1.0" },
                      { "midDriveDb", "10.0" }, { "midMixPct", "75.0" }, { "outputTrimDb", "-5.0" } } },
        { "Impact", { { "lowMode", "2.0" }, { "lowDriveDb", "8.0" }, { "lowMixPct", "70.0" }, { "midMode", "2.0" },
                      { "midDriveDb", "6.0" }, { "midMixPct", "55.0" }, { "outputTrimDb", "-5.0" } } },
        { "Patina", { { "lowMode", "3.0" }, { "lowDriveDb", "6.0" }, { "lowMixPct", "50.0" }, { "midMode", "3.0" },
                      { "midDriveDb", "7.0" }, { "midMixPct", "60.0" }, { "highMode", "3.0" }, { "highDriveDb", "4.0" },
                      { "highMixPct", "40.0" }, { "outputTrimDb", "-3.5" } } },
        { "Full Charge", { { "lowMode", "1.0" }, { "lowDriveDb", "8.0" }, { "lowMixPct", "70.0" }, { "midMode", "2.0" },
                           { "midDriveDb", "7.0" }, { "midMixPct", "65.0" }, { "highMode", "3.0" }, { "highDriveDb", "6.0" },
                           { "highMixPct", "50.0" }, { "outputTrimDb", "-6.0" } } },
    };
    return bank;
}

juce::File factoryFile (const juce::String& name)
{
    return PresetManager::getFactoryFolder().getChildFile (name + kExtension);
}
} // namespace

TEST (PresetFolders, LiveBelowTheMusicFolderAndTheAccountName)
{
    // Both roots are fixed paths below the home Music folder, and the factory folder sits inside
    // the presets root.
    EXPECT_EQ (OstrandPresets::getPresetsRoot ("The Korvane"), juce::File ("~/Music/Ostrand Audio/The Korvane/Presets"));
    EXPECT_EQ (PresetManager::getFactoryFolder(), juce::File ("~/Music/Ostrand Audio/The Korvane/Presets/Factory"));

    // The account name comes from the password database, whatever the environment says.
    const auto* entry = getpwuid (geteuid());
    ASSERT_NE (entry, nullptr);
    const juce::String account (entry->pw_name);
    const auto savedUser = juce::SystemStats::getEnvironmentVariable ("USER", {});
    // USER is set to a path-like value to show it has no effect. The account name must still be
    // the database entry, or the fallback "User" when that entry is not a safe file name.
    setenv ("USER", "../../elsewhere", 1);
    EXPECT_EQ (OstrandPresets::getAccountFolderName(), OstrandPresets::isSafeFileName (account) ? account : "User");
    EXPECT_EQ (OstrandPresets::getUserFolder ("The Korvane"),
               OstrandPresets::getPresetsRoot ("The Korvane").getChildFile (OstrandPresets::getAccountFolderName()));
    // Restores USER so later tests see the original environment.
    setenv ("USER", savedUser.toRawUTF8(), 1);
}

TEST (PresetFolders, NamesNeverLeaveTheirFolder)
{
    TemporaryFolder temp;
    const auto& folder = temp.folder;

    struct Case { const char* name; bool allowed; };
    // Allowed names may hold spaces, non-ASCII text and inner or trailing dots. Refused names are
    // empty, start with a dot or tilde, or contain a slash, backslash or line break.
    const Case cases[] {
        { "Init", true }, { "Full Charge", true }, { "\xc3\x84rger \xc3\xbc", true }, { "a.b", true }, { "x.", true },
        { "", false }, { ".", false }, { "..", false }, { "..x", false }, { ".x", false }, { "...", false }, { ".hidden", false }, { "~", false }, { "~evil", false }, { "~/evil", false },
        { "../evil", false }, { "a/b", false }, { "/abs", false }, { "a\\b", false }, { "line\nbreak", false },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        // A refused name yields the default File, never a path outside the folder.
        const auto file = OstrandPresets::getChildFileForName (folder, name, kExtension);
        if (c.allowed)
        {
            EXPECT_EQ (file.getParentDirectory(), folder) << c.name;
            EXPECT_EQ (file.getFileName(), name + kExtension) << c.name;
        }
        else
        {
            EXPECT_EQ (file, juce::File()) << c.name;
        }

        // Each name is installed, refused ones too. Afterwards neither the home-relative nor the
        // sibling target may exist, and the folder holds just the five allowed files.
        OstrandPresets::installFactoryPreset (folder, name, kExtension, "<PARAMETERS/>");
    }

    EXPECT_FALSE (juce::File ("~/evil.korvanepreset").exists());
    EXPECT_FALSE (folder.getSiblingFile ("evil.korvanepreset").exists());
    EXPECT_EQ (namesIn (folder).size(), 5);
}

TEST (FactoryPresets, ConstructionWritesInitAndTheBankByteForByte)
{
    // Works on the real factory folder below the home directory and removes it first, so the
    // constructor must create everything.
    PresetManager::getFactoryFolder().deleteRecursively();
    TheKorvaneAudioProcessor processor;

    // Sorted case-sensitively: "Full Charge" comes before "Impact", and "Impact" before "Init"
    // since m sorts before n.
    EXPECT_EQ (namesIn (PresetManager::getFactoryFolder()),
               juce::StringArray ({ "Full Charge.korvanepreset", "Impact.korvanepreset", "Init.korvanepreset",
                                    "Patina.korvanepreset", "Presence.korvanepreset", "Warmth.korvanepreset" }));
    EXPECT_EQ (bytesOf (factoryFile ("Init")), expectedPresetText());

    // voiced() gives the bank in this fixed order; each file must be the defaults with that
    // preset's overrides.
    ASSERT_EQ (FactoryPresetData::voiced().size(), 5u);
    const char* const order[] { "Presence", "Warmth", "Impact", "Patina", "Full Charge" };
    for (size_t i = 0; i < 5; ++i)
    {
        const juce::String name (FactoryPresetData::voiced()[i].name);
        EXPECT_EQ (name, order[i]);
        EXPECT_EQ (bytesOf (factoryFile (name)), expectedPresetText (expectedBank().at (name.toStdString()))) << name;
    }
}

TEST (FactoryPresets, EveryConstructionRestoresTheFiles)
{
    TheKorvaneAudioProcessor first;
    // Edits one factory file, deletes another and adds a user file. The next construction must
    // rewrite the first two and leave the user file as it was.
    factoryFile ("Init").replaceWithText ("edited");
    factoryFile ("Patina").deleteFile();
    const auto other = PresetManager::getFactoryFolder().getChildFile ("Mine.korvanepreset");
    other.replaceWithText ("mine");

    TheKorvaneAudioProcessor second;
    EXPECT_EQ (bytesOf (factoryFile ("Init")), expectedPresetText());
    EXPECT_EQ (bytesOf (factoryFile ("Patina")), expectedPresetText (expectedBank().at ("Patina")));
    EXPECT_EQ (other.loadFileAsString(), "mine");
    other.deleteFile();
}

TEST (FactoryPresets, ATargetThatIsADirectoryIsLeftAlone)
{
    TheKorvaneAudioProcessor first;
    const auto blocked = factoryFile ("Warmth");
    blocked.deleteFile();
    // A directory now stands where the Warmth file belongs, and it holds a file of its own.
    blocked.getChildFile ("keep.txt").create();

    TheKorvaneAudioProcessor second;
    // Construction must skip the blocked target and keep its contents, still write the other
    // presets, and leave no dot-prefixed temporary file behind.
    EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());
    EXPECT_EQ (bytesOf (factoryFile ("Impact")), expectedPresetText (expectedBank().at ("Impact")));
    for (const auto& name : namesIn (PresetManager::getFactoryFolder()))
        EXPECT_FALSE (name.startsWithChar ('.')) << name;

    blocked.deleteRecursively();
}

TEST (FactoryPresets, AWriteThatRunsOutOfSpaceKeepsTheOldFiles)
{
    TheKorvaneAudioProcessor processor;
    const auto folder = PresetManager::getFactoryFolder();

    std::map<juce::String, juce::String> texts;
    // Records each factory preset's correct text, then overwrites each file with a short marker,
    // so any partial write would show.
    for (const auto& entry : PresetManager::scanFolder (folder, true))
    {
        texts[entry.name] = entry.file.loadFileAsString();
        entry.file.replaceWithText ("old " + entry.name);
    }
    // Exactly the six factory presets exist after construction.
    ASSERT_EQ (texts.size(), 6u);

    // A child process with a file size limit stands in for a full disk: every write comes up short.
    const auto child = fork();
    ASSERT_GE (child, 0);
    // In the child, SIGXFSZ is ignored, so going over the limit makes writes fail instead of
    // killing the process. The 100-byte limit is smaller than any preset text, so every install
    // runs out of space.
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { 100, 100 };
        setrlimit (RLIMIT_FSIZE, &limit);
        for (const auto& [name, text] : texts)
            OstrandPresets::installFactoryPreset (folder, name, kExtension, text);
        // _exit skips the exit handlers and static destructors of the forked copy of the test
        // process.
        _exit (0);
    }

    int status = 0;
    // The child must have exited normally, not died from a signal, so every install returned after
    // failing.
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));

    // Each old marker must survive, and no leftover file may appear beside the six.
    for (const auto& [name, text] : texts)
        EXPECT_EQ (folder.getChildFile (name + kExtension).loadFileAsString(), "old " + name);
    EXPECT_EQ (namesIn (folder).size(), 6) << namesIn (folder).joinIntoString (", ");

    // Without the limit the same calls go through.
    for (const auto& [name, text] : texts)
        OstrandPresets::installFactoryPreset (folder, name, kExtension, text);
    // Without the limit, the installs restore the correct text.
    EXPECT_EQ (bytesOf (factoryFile ("Init")), expectedPresetText());
}

//==============================================================================
TEST (PresetScan, ListsVisiblePresetFilesSortedIgnoringCase)
{
    TemporaryFolder temp;
    // Only beta, Alpha, alpha and Zeta should count. The dot-prefixed file is hidden, notes.txt
    // has another extension, the upper-case extension does not match, Delta lies in a subfolder,
    // and Folder.korvanepreset is a directory.
    for (auto* name : { "beta.korvanepreset", "Alpha.korvanepreset", "alpha.korvanepreset", "Zeta.korvanepreset",
                        ".Init_temp1a2b.korvanepreset", "notes.txt", "Gamma.KORVANEPRESET", "Sub/Delta.korvanepreset" })
        temp.write (name, "<PARAMETERS/>");
    temp.folder.getChildFile ("Folder.korvanepreset").createDirectory();

    // The second argument becomes each entry's isFactory, checked false here and true for the
    // factory scan below.
    const auto entries = PresetManager::scanFolder (temp.folder, false);
    juce::StringArray names;
    for (const auto& e : entries)
    {
        names.add (e.name);
        // An entry's name is the file name without its extension, and its file lies directly in
        // the scanned folder.
        EXPECT_EQ (e.file, temp.folder.getChildFile (e.name + kExtension)) << e.file.getFullPathName();
        EXPECT_FALSE (e.isFactory);
    }
    // Sorted ignoring case; names equal but for case may come in either order.
    ASSERT_EQ (names.size(), 4) << names.joinIntoString (", ");
    // Both spellings of alpha must stay separate entries, and both come before beta.
    EXPECT_TRUE (names[0].equalsIgnoreCase ("alpha") && names[1].equalsIgnoreCase ("alpha") && names[0] != names[1])
        << names.joinIntoString (", ");
    EXPECT_EQ (names[2], "beta");
    EXPECT_EQ (names[3], "Zeta");

    // A missing folder, a regular file and the default File each give no entries.
    EXPECT_TRUE (PresetManager::scanFolder (temp.folder.getChildFile ("missing"), false).empty());
    EXPECT_TRUE (PresetManager::scanFolder (temp.folder.getChildFile ("notes.txt"), false).empty());
    EXPECT_TRUE (PresetManager::scanFolder (juce::File(), false).empty());

    // Constructing a processor installs the factory presets, so the factory folder holds at least
    // six.
    TheKorvaneAudioProcessor processor;
    const auto factory = PresetManager::scanFolder (PresetManager::getFactoryFolder(), true);
    EXPECT_GE (factory.size(), 6u);
    for (const auto& e : factory)
        EXPECT_TRUE (e.isFactory);
}

//==============================================================================
TEST (PresetReading, Rules)
{
    TheKorvaneAudioProcessor processor;
    const auto eligible = processor.getPresetEligibleParameterIDs();
    TemporaryFolder temp;

    using Values = std::map<juce::String, float>;
    struct Case { const char* what; const char* text; Values expected; };
    // The root tag matches ignoring case, while IDs must match exactly and be eligible; root
    // attributes and child tag names are ignored. The later duplicate wins, and a missing value
    // reads 0. A value not finite as a float is skipped without replacing an earlier good one
    // (1e300 overflows a float). Malformed XML, a DOCTYPE or an empty file gives nothing.
    const Case cases[] {
        { "lower-case root", "<parameters><PARAM id=\"lowDriveDb\" value=\"3\"/></parameters>", { { "lowDriveDb", 3.0f } } },
        { "foreign root", "<PRESET><PARAM id=\"lowDriveDb\" value=\"3\"/></PRESET>", {} },
        { "only eligible IDs",
          "<PARAMETERS presetOrigin=\"user\" presetName=\"x\"><PARAM id=\"bypass\" value=\"1\"/><PARAM id=\"foo\" value=\"2\"/>"
          "<PARAM id=\"LowDriveDb\" value=\"4\"/><PARAM value=\"5\"/><PARAM id=\"autoGain\" value=\"1\"/></PARAMETERS>",
          { { "autoGain", 1.0f } } },
        { "any child tag counts", "<PARAMETERS><Other id=\"midMixPct\" value=\"50\"/></PARAMETERS>", { { "midMixPct", 50.0f } } },
        { "later duplicate wins",
          "<PARAMETERS><PARAM id=\"lowDriveDb\" value=\"3\"/><PARAM id=\"lowDriveDb\" value=\"4\"/></PARAMETERS>",
          { { "lowDriveDb", 4.0f } } },
        { "missing value reads 0", "<PARAMETERS><PARAM id=\"globalMixPct\"/></PARAMETERS>", { { "globalMixPct", 0.0f } } },
        { "non-finite skipped",
          "<PARAMETERS><PARAM id=\"lowDriveDb\" value=\"nan\"/><PARAM id=\"midDriveDb\" value=\"inf\"/>"
          "<PARAM id=\"highDriveDb\" value=\"-inf\"/><PARAM id=\"outputTrimDb\" value=\"1e300\"/>"
          "<PARAM id=\"lowMixPct\" value=\"20\"/><PARAM id=\"lowMixPct\" value=\"nan\"/></PARAMETERS>",
          { { "lowMixPct", 20.0f } } },
        { "unparsable", "<PARAMETERS><PARAM id=\"lowDriveDb\" value=\"3\"/>", {} },
        { "doctype", "<!DOCTYPE PARAMETERS><PARAMETERS><PARAM id=\"lowDriveDb\" value=\"3\"/></PARAMETERS>", {} },
        { "empty file", "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetManager::readPresetFile (temp.write ("case.korvanepreset", c.text), eligible), c.expected) << c.what;

    // A user file: all 18 parameters and identity attributes; the 17 eligible values come back.
    auto userTree = processor.apvts.copyState();
    // A user tree holds all 18 parameters plus identity attributes. Bypass is set to 1, yet it
    // must be dropped on reading because it is not eligible, leaving 18 − 1 = 17 values.
    userTree.setProperty (StateNames::presetOrigin, StateNames::userOrigin, nullptr);
    userTree.getChildWithProperty (StateNames::id, ParameterIds::bypass).setProperty (StateNames::value, 1.0, nullptr);
    const auto values = PresetManager::readPresetFile (temp.write ("user.korvanepreset", PresetManager::toPresetText (userTree)), eligible);
    EXPECT_EQ (values.size(), 17u);
    EXPECT_EQ (values.count (ParameterIds::bypass), 0u);

    // Factory files read back to the bank's values.
    const auto presence = PresetManager::readPresetFile (factoryFile ("Presence"), eligible);
    // These match the Presence overrides in expectedBank.
    EXPECT_EQ (presence.at (ParameterIds::highDriveDb), 9.0f);
    EXPECT_EQ (presence.at (ParameterIds::highMode), 2.0f);
}

// Text editors re-save files with a byte-order mark or as UTF-16: such a preset reads like the
// plain one, and the hostile-input checks still hold in every encoding.
TEST (PresetReading, ByteOrderMarksAndUtf16ReadLikeThePlainFile)
{
    TheKorvaneAudioProcessor processor;
    const auto eligible = processor.getPresetEligibleParameterIDs();
    TemporaryFolder temp;

    // Writes the UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian), then each code
    // unit, so a character outside the basic plane becomes a surrogate pair.
    const auto utf16 = [] (const juce::String& text, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) (bigEndian ? 0xfe : 0xff));
        out.writeByte ((char) (bigEndian ? 0xff : 0xfe));
        const auto units = text.toUTF16();
        for (auto p = units; ! p.isEmpty(); ++p)
            bigEndian ? out.writeShortBigEndian ((short) *p.getAddress()) : out.writeShort ((short) *p.getAddress());
        return out.getMemoryBlock();
    };
    // UTF-8 bytes, optionally behind the three-byte byte-order mark.
    const auto utf8 = [] (const juce::String& text, bool withMark)
    {
        juce::MemoryBlock block;
        if (withMark)
            block.append ("\xef\xbb\xbf", 3);
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return block;
    };
    // Writes the bytes over one shared file and reads it back, so each case sees only its own
    // bytes.
    const auto read = [&] (const juce::MemoryBlock& bytes)
    {
        const auto file = temp.folder.getChildFile ("encoded.korvanepreset");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return PresetManager::readPresetFile (file, eligible);
    };

    // A real file: the writer's declaration and CR LF lines, a name outside the basic plane.
    auto tree = processor.apvts.copyState();
    tree.setProperty (StateNames::presetName, juce::String::fromUTF8 ("\xc3\x84rger \xf0\x9d\x84\x9e"), nullptr);
    // A non-default value that every readable encoding must also yield.
    tree.getChildWithProperty (StateNames::id, ParameterIds::midDriveDb).setProperty (StateNames::value, 7.5, nullptr);
    const auto text = PresetManager::toPresetText (tree);
    const auto plain = read (utf8 (text, false));
    // All 17 eligible values: the plain result that the encoded cases are compared against.
    ASSERT_EQ (plain.size(), 17u);
    ASSERT_EQ (plain.at (ParameterIds::midDriveDb), 7.5f);

    // A document type declaration with an entity, which must be refused in any encoding.
    const auto hostile = juce::String ("<!DOCTYPE x [<!ENTITY a \"b\">]><PARAMETERS><PARAM id=\"lowDriveDb\" value=\"3\"/></PARAMETERS>");
    // Forty unclosed nested elements inside the root; this must yield nothing.
    const auto deep = juce::String ("<PARAMETERS>") + juce::String ("<a>").repeatedString ("<a>", 40) + "</PARAMETERS>";

    struct Case { const char* what; juce::MemoryBlock bytes; bool readsLikePlain; };
    // The first three encodings must give exactly the plain values. The hostile, deep and
    // mark-only inputs must give nothing, so the checks hold on the decoded text.
    const Case cases[] {
        { "UTF-8 with byte-order mark", utf8 (text, true), true },
        { "UTF-16 little-endian", utf16 (text, false), true },
        { "UTF-16 big-endian", utf16 (text, true), true },
        { "DTD behind a byte-order mark", utf8 (hostile, true), false },
        { "DTD in UTF-16", utf16 (hostile, false), false },
        { "deep nesting in UTF-16", utf16 (deep, true), false },
        { "byte-order mark alone", utf8 ({}, true), false },
        { "UTF-16 mark alone", utf16 ({}, false), false },
    };

    for (const auto& c : cases)
    {
        const auto values = read (c.bytes);
        if (c.readsLikePlain)
            EXPECT_EQ (values, plain) << c.what;
        else
            EXPECT_TRUE (values.empty()) << c.what;
    }

    // UTF-16 cut off mid-character, or with a lone surrogate, is read safely.
    auto cut = utf16 (text, false);
    // Dropping 21 bytes, an odd count, leaves half a code unit at the end and loses the closing
    // tag, so nothing is read.
    cut.setSize (cut.getSize() - 21);
    EXPECT_TRUE (read (cut).empty());
    const juce::String loneText ("<PARAMETERS><PARAM id=\"lowDriveDb\" value=\"3\" note=\"?\"/></PARAMETERS>");
    auto lone = utf16 (loneText, false);
    // Byte offset of the '?': 2 for the mark plus 2 per code unit, since every character before it
    // is ASCII and takes one unit.
    const auto at = 2 + 2 * (size_t) loneText.indexOfChar ('?');
    static_cast<unsigned char*> (lone.getData())[at] = 0x00; // U+D800, little-endian
    static_cast<unsigned char*> (lone.getData())[at + 1] = 0xd8;
    // The lone surrogate sits in an unused attribute, so the read still yields lowDriveDb.
    EXPECT_EQ (read (lone), (std::map<juce::String, float> { { "lowDriveDb", 3.0f } }));
}

TEST (PresetReading, OnlyBoundedRegularFiles)
{
    TheKorvaneAudioProcessor processor;
    const auto eligible = processor.getPresetEligibleParameterIDs();
    TemporaryFolder temp;
    const juce::String good ("<PARAMETERS><PARAM id=\"lowDriveDb\" value=\"3\"/></PARAMETERS>");

    // A named pipe is not a regular file, and opening it for reading would wait for a writer, so
    // the read must return empty.
    const auto fifo = temp.folder.getChildFile ("pipe.korvanepreset");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (PresetManager::readPresetFile (fifo, eligible).empty());

    // /dev/zero never ends, a folder is not a file, and a missing file has nothing to read.
    EXPECT_TRUE (PresetManager::readPresetFile (juce::File ("/dev/zero"), eligible).empty());
    EXPECT_TRUE (PresetManager::readPresetFile (temp.folder, eligible).empty());
    EXPECT_TRUE (PresetManager::readPresetFile (temp.folder.getChildFile ("missing.korvanepreset"), eligible).empty());

    // About 300 KiB of comment comes before otherwise valid content. The file is past the size
    // bound, so even the good value is not read.
    const auto large = temp.write ("large.korvanepreset",
                                   "<!--" + juce::String::repeatedString ("x", 300 * 1024) + "-->" + good);
    EXPECT_TRUE (PresetManager::readPresetFile (large, eligible).empty());

    const auto real = temp.write ("real.korvanepreset", good);
    const auto link = temp.folder.getChildFile ("link.korvanepreset");
    // A symbolic link to a regular file is followed and reads like its target.
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    EXPECT_EQ (PresetManager::readPresetFile (link, eligible).size(), 1u);
}
