/*
 * Tests how TheKorvaneAudioProcessor saves and loads host state. This covers its two A/B slots,
 * the saved block's binary header and single-line XML, slot switching, and how undo history,
 * preset identity and program-change reports follow these actions. Helpers build blocks by hand so
 * LoadTable can feed valid, variant, malformed and hostile data through setStateInformation and
 * judge each by an Outcome. makeEdited gives every load case a processor with non-default values
 * and an undo step. A rejected load therefore shows as unchanged saved bytes and a kept undo
 * history.
 */
#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/StateNames.h"

#include "support/ProcessorHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace
{
// Builds a state block in the same layout RoundTripKeepsBothSlotsAndTheLiveSlot checks. That
// layout is a four-byte magic, a little-endian length field, the text and a trailing zero byte.
// lengthField overrides the true text size, so cases can claim a length of zero, 0xffffffff or one
// beyond the data.
juce::MemoryBlock wrap (const std::string& text, std::optional<juce::uint32> lengthField = {})
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) lengthField.value_or ((juce::uint32) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Reads the parameter's live value in its real units, not normalised to 0..1.
float live (const TheKorvaneAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

double slotValue (const juce::ValueTree& slot, const juce::String& id)
{
    const auto child = slot.getChildWithProperty (StateNames::id, id);
    // Returns NaN when the slot has no child with that id, so equality checks fail and isfinite
    // checks catch a missing parameter.
    return child.isValid() ? (double) child.getProperty (StateNames::value) : std::nan ("");
}

/** Leaves something on the undo stack, so a test can tell whether a call cleared it. */
void addUndoStep (TheKorvaneAudioProcessor& p, double globalMix = 37.0)
{
    // Opening a transaction makes the following change its own undo step; passing the undo manager
    // to setProperty is what records it.
    p.undoManager.beginNewTransaction();
    p.apvts.state.getChildWithProperty (StateNames::id, ParameterIds::globalMixPct).setProperty (StateNames::value, globalMix, &p.undoManager);
    // An ASSERT inside a void helper only leaves the helper, not the calling test.
    ASSERT_TRUE (p.undoManager.canUndo());
}

juce::MemoryBlock save (TheKorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::String params (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String s;
    for (const auto& [id, value] : values)
        s << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return s;
}

std::string hostState (const juce::String& slotAContent, const juce::String& slotBContent,
                       const juce::String& rootAttributes = " activeSlot=\"B\"",
                       const juce::String& rootTag = "TheKorvaneHostState")
{
    // Matches the declaration, root tag and slot layout of a real save. rootAttributes must begin
    // with a space because it follows schemaVersion directly.
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + " schemaVersion=\"1\"" + rootAttributes + ">"
            + "<ABSlotA><PARAMETERS>" + slotAContent + "</PARAMETERS></ABSlotA>"
            + "<ABSlotB><PARAMETERS>" + slotBContent + "</PARAMETERS></ABSlotB></" + rootTag + ">")
        .toStdString();
}
} // namespace

TEST (HostState, FreshProcessorHasEqualIndependentDefaultSlots)
{
    TheKorvaneAudioProcessor p;

    EXPECT_TRUE (p.slotAActive);
    // Equivalent contents but distinct trees: ValueTree's == compares shared identity, so the NE
    // checks show that no slot aliases the other or the live state.
    EXPECT_TRUE (p.slotA.isEquivalentTo (p.slotB));
    EXPECT_TRUE (p.slotA.isEquivalentTo (p.apvts.copyState()));
    EXPECT_NE (p.slotA, p.slotB);
    EXPECT_NE (p.slotA, p.apvts.state);
}

TEST (HostState, EligibleIdsAreAllButBypassInHostOrder)
{
    TheKorvaneAudioProcessor p;
    using namespace ParameterIds;
    // The 17 ids exclude bypass. StringArray equality is ordered, so the order is checked too.
    const juce::StringArray expected { lowMode, lowDriveDb, lowMixPct, midMode, midDriveDb, midMixPct,
                                       highMode, highDriveDb, highMixPct, outputTrimDb, globalMixPct,
                                       lowSolo, midSolo, highSolo, crossoverLowMidHz, crossoverMidHighHz,
                                       autoGain };
    EXPECT_EQ (p.getPresetEligibleParameterIDs(), expected);
}

TEST (HostState, RoundTripKeepsBothSlotsAndTheLiveSlot)
{
    TheKorvaneAudioProcessor source;
    harness::set (source, ParameterIds::lowDriveDb, 6.0f);
    harness::set (source, ParameterIds::midMode, 2.0f);
    // Slot A is stored holding lowDriveDb 6 and midMode 2; the edits after the switch land in slot
    // B, which stays live.
    source.doSwitchSlot();
    harness::set (source, ParameterIds::lowDriveDb, 12.0f);
    harness::set (source, ParameterIds::highMixPct, 40.0f);
    harness::set (source, ParameterIds::bypass, 1.0f);

    const auto block = save (source);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // The block holds an 8-byte header plus a terminator, so anything larger has some text.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field counts only the text, excluding the 8 header bytes and the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes) + 8, size - 9);
    // The saved XML must be on one line.
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);
    // rfind with position 0 matches only at the start, so this checks that the text begins with
    // the prefix.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                           "<TheKorvaneHostState schemaVersion=\"1\" activeSlot=\"B\"><ABSlotA><PARAMETERS>", 0), 0u)
        << text;
    EXPECT_NE (text.find ("</PARAMETERS></ABSlotA><ABSlotB><PARAMETERS>"), std::string::npos);
    const std::string ending ("</PARAMETERS></ABSlotB></TheKorvaneHostState>");
    EXPECT_EQ (text.substr (text.size() - ending.size()), ending) << text;

    // The live values (slot B) under ABSlotB, the stored slot A under ABSlotA.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto savedA = tree.getChildWithName (StateNames::slotAType).getChildWithName (StateNames::parametersType);
    const auto savedB = tree.getChildWithName (StateNames::slotBType).getChildWithName (StateNames::parametersType);
    EXPECT_EQ (slotValue (savedA, ParameterIds::lowDriveDb), 6.0);
    EXPECT_EQ (slotValue (savedA, ParameterIds::midMode), 2.0);
    EXPECT_EQ (slotValue (savedB, ParameterIds::lowDriveDb), 12.0);
    EXPECT_EQ (slotValue (savedB, ParameterIds::highMixPct), 40.0);
    EXPECT_EQ (slotValue (savedB, ParameterIds::bypass), 1.0);
    // Slot A stores 18 children, one more than the eligible ids listed above.
    EXPECT_EQ (savedA.getNumChildren(), 18);

    TheKorvaneAudioProcessor loaded;
    // Gives the loading processor an undo step, so the checks below show that loading clears the
    // history.
    addUndoStep (loaded);
    loaded.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FALSE (loaded.slotAActive);
    EXPECT_EQ (live (loaded, ParameterIds::lowDriveDb), 12.0f);
    EXPECT_EQ (live (loaded, ParameterIds::highMixPct), 40.0f);
    EXPECT_EQ (live (loaded, ParameterIds::bypass), 1.0f);
    // midMode was only set in slot A, and slot B is live, so the live value is its default.
    EXPECT_EQ (live (loaded, ParameterIds::midMode), 0.0f);
    EXPECT_EQ (slotValue (loaded.slotA, ParameterIds::lowDriveDb), 6.0);
    EXPECT_EQ (slotValue (loaded.slotA, ParameterIds::midMode), 2.0);
    EXPECT_EQ (slotValue (loaded.slotB, ParameterIds::lowDriveDb), 12.0);
    EXPECT_FALSE (loaded.undoManager.canUndo());
    EXPECT_FALSE (loaded.undoManager.canRedo());

    // Saving after a load reproduces the original bytes exactly.
    EXPECT_EQ (save (loaded), block);
}

TEST (HostState, SwitchStoresTheLeftSlotAndClearsUndo)
{
    TheKorvaneAudioProcessor p;
    harness::set (p, ParameterIds::lowDriveDb, 6.0f);
    addUndoStep (p);

    // The switch stores the live values into slot A, brings up B's defaults (lowDriveDb 0) and
    // drops the undo step.
    p.doSwitchSlot();
    EXPECT_FALSE (p.slotAActive);
    EXPECT_EQ (slotValue (p.slotA, ParameterIds::lowDriveDb), 6.0);
    EXPECT_EQ (live (p, ParameterIds::lowDriveDb), 0.0f);
    EXPECT_FALSE (p.undoManager.canUndo());

    harness::set (p, ParameterIds::lowDriveDb, 12.0f);
    addUndoStep (p, 55.0);
    p.doSwitchSlot();
    EXPECT_TRUE (p.slotAActive);
    EXPECT_EQ (live (p, ParameterIds::lowDriveDb), 6.0f);
    // The 37 from the first addUndoStep was live in A when it was stored, so it comes back; B's 55
    // returns on the next switch.
    EXPECT_EQ (live (p, ParameterIds::globalMixPct), 37.0f);
    EXPECT_EQ (slotValue (p.slotB, ParameterIds::lowDriveDb), 12.0);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FALSE (p.undoManager.canRedo());

    p.doSwitchSlot();
    EXPECT_EQ (live (p, ParameterIds::lowDriveDb), 12.0f);
    EXPECT_EQ (live (p, ParameterIds::globalMixPct), 55.0f);
}

//==============================================================================
namespace
{
/** A processor away from its defaults: slot A edited and stored, slot B live with other edits. */
std::unique_ptr<TheKorvaneAudioProcessor> makeEdited()
{
    // The result has slot A holding lowDriveDb 6 and slot B live with 12, outputTrimDb -3 and
    // globalMixPct 37, plus one undo step.
    auto p = std::make_unique<TheKorvaneAudioProcessor>();
    harness::set (*p, ParameterIds::lowDriveDb, 6.0f);
    p->doSwitchSlot();
    harness::set (*p, ParameterIds::lowDriveDb, 12.0f);
    harness::set (*p, ParameterIds::outputTrimDb, -3.0f);
    addUndoStep (*p);
    return p;
}

// unchanged means the saved bytes are identical and undo is kept; loaded means the values are
// checked against Expected.
enum class Outcome
{
    unchanged,
    loaded,
    survived // hostile input: whatever happens, no crash and only finite values
};

// The defaults describe a fresh processor: slot A active and lowDriveDb 0 everywhere.
struct Expected
{
    bool aActive = true;
    float liveLowDrive = 0.0f;
    double slotALowDrive = 0.0;
    double slotBLowDrive = 0.0;
};

struct LoadCase
{
    const char* what;
    juce::MemoryBlock block;
    Outcome outcome;
    Expected expected {};
};

std::string repeat (const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

std::vector<LoadCase> loadCases()
{
    // Slot A content sets lowDriveDb to 3 and slot B to 9, so each expectation shows which slot
    // ended where.
    const auto a = params ({ { "lowDriveDb", "3" } });
    const auto b = params ({ { "lowDriveDb", "9" } });
    const auto valid = hostState (a, b);
    std::vector<LoadCase> cases;

    // Raw bytes are passed without any header.
    auto raw = [] (const std::string& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); };

    // Rejected: nothing changes, undo history kept.
    cases.push_back ({ "empty", {}, Outcome::unchanged });
    // The header claims 5 bytes of text, but none follow.
    cases.push_back ({ "header only", raw (std::string ("VC2!\x05\0\0\0", 8)), Outcome::unchanged });
    cases.push_back ({ "wrong magic", raw ("VC3!" + std::string (4, '\0') + valid), Outcome::unchanged });
    cases.push_back ({ "zero length", wrap (valid, 0u), Outcome::unchanged });
    // As a signed int, 0xffffffff is -1.
    cases.push_back ({ "negative length", wrap (valid, 0xffffffffu), Outcome::unchanged });
    cases.push_back ({ "garbage text", wrap ("\x01\x02 not xml at all <<<"), Outcome::unchanged });
    cases.push_back ({ "plain text", raw ("hello, this is not a state block"), Outcome::unchanged });
    cases.push_back ({ "foreign root", wrap ("<OtherPlugin><ABSlotA/></OtherPlugin>"), Outcome::unchanged });
    cases.push_back ({ "missing slot B",
                       wrap ("<TheKorvaneHostState><ABSlotA><PARAMETERS>" + a.toStdString()
                             + "</PARAMETERS></ABSlotA></TheKorvaneHostState>"),
                       Outcome::unchanged });
    cases.push_back ({ "slot A without PARAMETERS",
                       wrap ("<TheKorvaneHostState><ABSlotA><PARAM id=\"lowDriveDb\" value=\"3\"/></ABSlotA>"
                             "<ABSlotB><PARAMETERS/></ABSlotB></TheKorvaneHostState>"),
                       Outcome::unchanged });
    // Slot tags are matched with case, whereas the root tag is not, as the accepted case at 480
    // shows.
    cases.push_back ({ "slot tag in other case",
                       wrap (juce::String (valid).replace ("ABSlotA", "abslota").toStdString()), Outcome::unchanged });

    // Accepted variants.
    cases.push_back ({ "valid, B live", wrap (valid), Outcome::loaded, { false, 9.0f, 3.0, 9.0 } });
    cases.push_back ({ "root tag in other case", wrap (hostState (a, b, " activeSlot=\"B\"", "thekorvanehoststate")),
                       Outcome::loaded, { false, 9.0f, 3.0, 9.0 } });
    // Only an upper-case "B" makes slot B live. Lower case, empty or absent all leave A active.
    cases.push_back ({ "activeSlot b", wrap (hostState (a, b, " activeSlot=\"b\"")), Outcome::loaded, { true, 3.0f, 3.0, 9.0 } });
    cases.push_back ({ "activeSlot empty", wrap (hostState (a, b, " activeSlot=\"\"")), Outcome::loaded, { true, 3.0f, 3.0, 9.0 } });
    cases.push_back ({ "activeSlot absent", wrap (hostState (a, b, "")), Outcome::loaded, { true, 3.0f, 3.0, 9.0 } });
    // Slot A lacks lowDriveDb, so it loads the default of 0.
    cases.push_back ({ "missing PARAM gets its default", wrap (hostState (params ({ { "midDriveDb", "4" } }), b)),
                       Outcome::loaded, { false, 9.0f, 0.0, 9.0 } });
    // A length field larger than the data still loads.
    cases.push_back ({ "length beyond the block", wrap (valid, (juce::uint32) valid.size() + 1000), Outcome::loaded,
                       { false, 9.0f, 3.0, 9.0 } });
    // A bare PARAMETERS tree with no slots fills both slots and the live state, with A active.
    cases.push_back ({ "bare PARAMETERS", wrap ("<PARAMETERS>" + a.toStdString() + "</PARAMETERS>"), Outcome::loaded,
                       { true, 3.0f, 3.0, 3.0 } });
    cases.push_back ({ "bare parameters, lower case", wrap ("<parameters>" + b.toStdString() + "</parameters>"),
                       Outcome::loaded, { true, 9.0f, 9.0, 9.0 } });
    // Every non-finite or out-of-range value falls back to its default, in both slots. There is no
    // activeSlot attribute, so A is live.
    cases.push_back ({ "non-finite values take defaults",
                       wrap (hostState (params ({ { "lowDriveDb", "nan" }, { "midDriveDb", "inf" }, { "highDriveDb", "-inf" },
                                                  { "outputTrimDb", "1e999" }, { "globalMixPct", "1e300" } }),
                                        params ({ { "lowDriveDb", "NaN" } }), "")),
                       Outcome::loaded, { true, 0.0f, 0.0, 0.0 } });

    // Hostile: refused before the parser sees them, or harmless to it.
    // Both of these crash the parser when they reach it.
    const auto bomb = "<?xml version=\"1.0\"?><!DOCTYPE TheKorvaneHostState [<!ENTITY a \"x&a;\">]>"
                      "<TheKorvaneHostState>&a;<ABSlotA><PARAMETERS/></ABSlotA>"
                      "<ABSlotB><PARAMETERS/></ABSlotB></TheKorvaneHostState>";
    cases.push_back ({ "self-referencing entity", wrap (bomb), Outcome::unchanged });
    cases.push_back ({ "entity without doctype", wrap (std::string ("<!ENTITY a \"&a;\">") + valid), Outcome::unchanged });
    // Deeply nested input is refused before parsing.
    cases.push_back ({ "deep nesting", wrap (repeat ("<a>", 30000) + repeat ("</a>", 30000)), Outcome::unchanged });
    // A nesting depth of 40 inside a slot is also refused.
    cases.push_back ({ "nesting inside a slot",
                       wrap (hostState (a + juce::String (repeat ("<x>", 40) + repeat ("</x>", 40)), b)),
                       Outcome::unchanged });
    // Index 39 falls just after the XML declaration and its space, so the 8 MiB comment sits
    // before the root; this oversized input must be refused.
    cases.push_back ({ "huge", wrap (valid.substr (0, 39) + "<!--" + std::string (8 * 1024 * 1024, 'x') + "-->"
                                     + valid.substr (39)),
                       Outcome::unchanged });
    // The header claims 6 bytes; the text ends partway through a multi-byte UTF-8 sequence.
    cases.push_back ({ "cut-off UTF-8 at the end", raw (std::string ("VC2!\x06\0\0\0", 8) + "<a b=\xf0"), Outcome::unchanged });
    // For this case and the next, only the absence of a crash and finite values are checked.
    cases.push_back ({ "huge character reference",
                       wrap (hostState (a, b, " activeSlot=\"&#x7fffffff;&#99999999999;\"")), Outcome::survived });
    cases.push_back ({ "unknown entity", wrap (hostState (a, b, " activeSlot=\"&zz;\"")), Outcome::survived });
    return cases;
}
} // namespace

TEST (HostState, LoadTable)
{
    for (auto& c : loadCases())
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a fresh edited processor, so cases cannot affect one another.
        auto p = makeEdited();
        const auto before = save (*p);

        p->setStateInformation (c.block.getData(), (int) c.block.getSize());

        // Every parameter's real value must be finite after any load; the cast assumes every
        // parameter is ranged.
        for (auto* parameter : p->getParameters())
            EXPECT_TRUE (std::isfinite (dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue())));

        switch (c.outcome)
        {
            case Outcome::unchanged:
                EXPECT_EQ (save (*p), before);
                EXPECT_TRUE (p->undoManager.canUndo());
                break;

            case Outcome::loaded:
                EXPECT_EQ (p->slotAActive.load(), c.expected.aActive);
                EXPECT_EQ (live (*p, ParameterIds::lowDriveDb), c.expected.liveLowDrive);
                EXPECT_EQ (slotValue (p->slotA, ParameterIds::lowDriveDb), c.expected.slotALowDrive);
                EXPECT_EQ (slotValue (p->slotB, ParameterIds::lowDriveDb), c.expected.slotBLowDrive);
                // makeEdited set outputTrimDb to -3 and globalMixPct to 37, and no case sets them.
                // The defaults here show that a load replaces the whole state rather than merging
                // into it.
                EXPECT_EQ (live (*p, ParameterIds::outputTrimDb), 0.0f) << "parameters absent from the state load at their defaults";
                EXPECT_EQ (live (*p, ParameterIds::globalMixPct), 100.0f);
                EXPECT_FALSE (p->undoManager.canUndo());
                // After any accepted load, every eligible id is present and finite in both slots.
                for (const auto& slot : { p->slotA, p->slotB })
                    for (const auto& id : p->getPresetEligibleParameterIDs())
                        EXPECT_TRUE (std::isfinite (slotValue (slot, id))) << id;
                break;

            case Outcome::survived:
                break;
        }
    }
}

TEST (HostState, BareTreeWithLowerCaseRootSurvivesTheNextSaveAndLoad)
{
    TheKorvaneAudioProcessor p;
    // A lower-case bare root is accepted, fills both slots, and must still be there after the next
    // save and reload.
    const auto bare = wrap ("<parameters><PARAM id=\"midDriveDb\" value=\"5\"/></parameters>");
    p.setStateInformation (bare.getData(), (int) bare.getSize());
    ASSERT_EQ (live (p, ParameterIds::midDriveDb), 5.0f);

    const auto block = save (p);
    TheKorvaneAudioProcessor reloaded;
    reloaded.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (live (reloaded, ParameterIds::midDriveDb), 5.0f);
    EXPECT_EQ (slotValue (reloaded.slotB, ParameterIds::midDriveDb), 5.0);
}

TEST (HostState, LoadingAndSwitchingBringTheSlotsPresetIdentityAndDirtyState)
{
    TemporaryFolder folder;
    const auto warm = folder.writePreset ("Warm Lows", { { "lowDriveDb", "6" }, { "lowMode", "1" } });
    const auto bright = folder.writePreset ("Bright", { { "highDriveDb", "9" } });

    // Builds the preset-identity attributes that a slot's PARAMETERS tag carries: origin, the
    // file's full path as key, and the name.
    auto identity = [] (const juce::File& file, const juce::String& name)
    {
        return " presetOrigin=\"user\" presetKey=\"" + file.getFullPathName() + "\" presetName=\"" + name + "\"";
    };

    // Slot A holds Warm Lows as saved; slot B holds Bright with its drive moved since.
    const auto text = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TheKorvaneHostState schemaVersion=\"1\" activeSlot=\"A\">"
                       "<ABSlotA><PARAMETERS" + identity (warm, "Warm Lows") + ">" + params ({ { "lowDriveDb", "6" }, { "lowMode", "1" } })
                       + "</PARAMETERS></ABSlotA><ABSlotB><PARAMETERS" + identity (bright, "Bright") + ">"
                       + params ({ { "highDriveDb", "12" } }) + "</PARAMETERS></ABSlotB></TheKorvaneHostState>")
                          .toStdString();
    const auto block = wrap (text);

    TheKorvaneAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getPresetIdentity().name, "Warm Lows");
    EXPECT_EQ (p.getPresetIdentity().key, warm.getFullPathName());
    EXPECT_EQ (p.getPresetIdentity().origin, StateNames::userOrigin);
    // The loaded values equal Warm Lows' file, so nothing is dirty yet.
    EXPECT_FALSE (p.isPresetDirty());
    harness::set (p, ParameterIds::lowDriveDb, 7.0f);
    EXPECT_TRUE (p.isPresetDirty());

    p.doSwitchSlot();
    EXPECT_EQ (p.getPresetIdentity().name, "Bright");
    EXPECT_EQ (p.getPresetIdentity().key, bright.getFullPathName());
    EXPECT_TRUE (p.isPresetDirty()); // 12 dB against the file's 9
    harness::set (p, ParameterIds::highDriveDb, 9.0f);
    EXPECT_FALSE (p.isPresetDirty());

    // Back to A: its identity, and the change made there before the switch still shows.
    p.doSwitchSlot();
    EXPECT_EQ (p.getPresetIdentity().name, "Warm Lows");
    // The change to 7 dB was stored into slot A by the earlier switch, so A is still dirty on its
    // return.
    EXPECT_TRUE (p.isPresetDirty());

    // A state without an identity clears it.
    const auto bare = wrap (hostState (params ({ { "midDriveDb", "3" } }), {}, " activeSlot=\"A\""));
    p.setStateInformation (bare.getData(), (int) bare.getSize());
    EXPECT_TRUE (p.getPresetIdentity().name.isEmpty());
    EXPECT_TRUE (p.getPresetIdentity().key.isEmpty());
    EXPECT_FALSE (p.isPresetDirty());
}

namespace
{
/** Counts the processor's "many values changed" reports (a program change), and the Mid Drive
    value that was live when each came. */
struct ManyValuesListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // Only reports flagged programChanged count. midDriveSeen records the value live at the moment
    // of the report, so a report sent before the new values applied would show the old value.
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (! details.programChanged)
            return;

        ++reports;
        midDriveSeen = static_cast<TheKorvaneAudioProcessor*> (processor)->apvts.getRawParameterValue (ParameterIds::midDriveDb)->load();
    }

    int reports = 0;
    // Stays NaN until the first counted report.
    float midDriveSeen = NAN;
};
} // namespace

// A host that hears values one by one (LV2) knows only those it heard change: whatever changes many
// values at once tells it to read them all again, once the new values are live.
TEST (HostState, EveryChangeOfManyValuesIsReportedOnceTheValuesAreLive)
{
    TemporaryFolder folder;
    const auto preset = folder.writePreset ("Hot", { { ParameterIds::midDriveDb, "12" } });

    TheKorvaneAudioProcessor source;
    harness::set (source, ParameterIds::midDriveDb, 9.0f);
    // The saved state has slot A live with midDriveDb 9 and slot B at its default of 0.
    const auto state = save (source); // slot A live at 9 dB, slot B at the default

    TheKorvaneAudioProcessor p;
    harness::prepare (p, 48000.0, 64);
    ManyValuesListener listener;
    p.addListener (&listener);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        int newReports;
        float midDrive;
    };
    // The midDrive figures follow from the order of the steps. The load makes A live at 9, the
    // switch brings up B at 0, the recall sets 12, undo returns to 0 and redo brings back 12.
    // Steps expecting no report leave midDrive as NaN.
    const Step steps[] {
        { "one parameter", [&] { harness::gesture (p, ParameterIds::midDriveDb, { 3.0f }); }, 0, NAN },
        { "state load", [&] { p.setStateInformation (state.getData(), (int) state.getSize()); }, 1, 9.0f },
        { "A/B switch", [&] { p.doSwitchSlot(); }, 1, 0.0f },
        { "preset recall", [&] { p.recallPresetFile (preset); ASSERT_TRUE (harness::completeRecall (p, "Hot")); }, 1, 12.0f },
        { "undo", [&] { ASSERT_TRUE (p.undo()); }, 1, 0.0f },
        { "redo", [&] { ASSERT_TRUE (p.redo()); }, 1, 12.0f },
        { "redo with nothing to redo", [&] { ASSERT_FALSE (p.redo()); }, 0, NAN },
        { "undo with nothing to undo", [&] { p.undoManager.clearUndoHistory(); ASSERT_FALSE (p.undo()); }, 0, NAN },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto before = listener.reports;
        step.action();
        EXPECT_EQ (listener.reports - before, step.newReports);
        // The seen value is only checked when a report is expected, since it would otherwise be
        // stale or NaN.
        if (step.newReports > 0)
        {
            EXPECT_EQ (listener.midDriveSeen, step.midDrive);
        }
    }

    // The listener is destroyed before p, so it must be removed first.
    p.removeListener (&listener);
}
