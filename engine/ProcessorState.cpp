#include "engine/PluginProcessor.h"
#include "engine/UntrustedXml.h"

#include <cfloat>
#include <cmath>

namespace
{
// The parameter state's type; named here so no state call reads apvts.state outside the lock.
const juce::Identifier kParametersType { "PARAMETERS" };
const juce::Identifier kHostStateType { "TheKorvaneHostState" };
const juce::Identifier kSlotAType { "ABSlotA" };
const juce::Identifier kSlotBType { "ABSlotB" };
const juce::Identifier kSchemaVersion { "schemaVersion" };
const juce::Identifier kActiveSlot { "activeSlot" };
const juce::Identifier kId { "id" };
const juce::Identifier kValue { "value" };

constexpr juce::uint32 kWrappedXmlMagic = 0x21324356;

/** The framework's wrapped-XML block, read without trusting its length or its text. */
std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kWrappedXmlMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto available = (size_t) juce::jmin (length, sizeInBytes - 8);
    return OstrandPresets::parseUntrustedXml (juce::addBytesToPointer (data, 8), available);
}

/** "nan" and "inf" read as numbers and would pass range clamping into the audio path. */
bool isUsableValue (const juce::var& value)
{
    const auto number = static_cast<double> (value);
    return std::isfinite (number) && std::abs (number) <= (double) FLT_MAX;
}
} // namespace

juce::StringArray TheKorvaneAudioProcessor::getPresetEligibleParameterIDs() const
{
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID != "bypass")
                ids.add (withId->paramID);

    return ids;
}

void TheKorvaneAudioProcessor::fillMissingParametersWithDefaults (juce::ValueTree& tree) const
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto defaultValue = (double) ranged->convertFrom0to1 (ranged->getDefaultValue());
        bool present = false;

        for (auto child : tree)
        {
            if (child.getProperty (kId).toString() != ranged->paramID)
                continue;

            present = true;

            if (child.hasProperty (kValue) && ! isUsableValue (child.getProperty (kValue)))
                child.setProperty (kValue, defaultValue, nullptr);
        }

        if (! present)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty (kId, ranged->paramID, nullptr);
            child.setProperty (kValue, defaultValue, nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

void TheKorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    const auto live = apvts.copyState();
    const bool aIsLive = slotAActive.load();

    juce::ValueTree hostState (kHostStateType);
    hostState.setProperty (kSchemaVersion, 1, nullptr);
    hostState.setProperty (kActiveSlot, aIsLive ? "A" : "B", nullptr);

    juce::ValueTree a (kSlotAType), b (kSlotBType);
    a.appendChild ((aIsLive ? live : slotA).createCopy(), nullptr);
    b.appendChild ((aIsLive ? slotB : live).createCopy(), nullptr);
    hostState.appendChild (a, nullptr);
    hostState.appendChild (b, nullptr);

    if (auto xml = hostState.createXml())
        copyXmlToBinary (*xml, destData);
}

void TheKorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readWrappedXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto& tag = xml->getTagName();

    if (tag.equalsIgnoreCase (kHostStateType.toString()))
    {
        const auto root = juce::ValueTree::fromXml (*xml);
        auto a = root.getChildWithName (kSlotAType).getChildWithName (kParametersType);
        auto b = root.getChildWithName (kSlotBType).getChildWithName (kParametersType);

        if (! a.isValid() || ! b.isValid())
            return;

        a = a.createCopy();
        b = b.createCopy();
        fillMissingParametersWithDefaults (a);
        fillMissingParametersWithDefaults (b);

        const juce::ScopedLock lock (stateLock);
        const bool aIsLive = root.getProperty (kActiveSlot, "A").toString() != "B";
        slotAActive = aIsLive;
        slotA = a;
        slotB = b;
        apvts.replaceState ((aIsLive ? a : b).createCopy());
        undoManager.clearUndoHistory();
        resyncPresetIdentityFromState();
    }
    else if (tag.equalsIgnoreCase (kParametersType.toString()))
    {
        // The root's letter case may differ; keep the state's own type, or a later save would write
        // slots that no load can find.
        juce::ValueTree tree (kParametersType);
        tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
        fillMissingParametersWithDefaults (tree);

        const juce::ScopedLock lock (stateLock);
        apvts.replaceState (tree);
        slotA = tree.createCopy();
        slotB = tree.createCopy();
        slotAActive = true;
        undoManager.clearUndoHistory();
        resyncPresetIdentityFromState();
    }
}

void TheKorvaneAudioProcessor::doSwitchSlot()
{
    const juce::ScopedLock lock (stateLock);

    const bool leavingA = slotAActive.load();
    (leavingA ? slotA : slotB) = apvts.copyState();
    apvts.replaceState (leavingA ? slotB : slotA);
    slotAActive = ! leavingA;
    undoManager.clearUndoHistory();
    resyncPresetIdentityFromState();
}
