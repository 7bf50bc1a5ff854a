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
const juce::Identifier kPresetOrigin { "presetOrigin" };
const juce::Identifier kPresetKey { "presetKey" };
const juce::Identifier kPresetName { "presetName" };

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

juce::ValueTree TheKorvaneAudioProcessor::liveStateSnapshot() const
{
    juce::ValueTree live (kParametersType);

    {
        const juce::ScopedLock lock (stateLock);
        if (currentPresetOrigin.isNotEmpty() || currentPresetKey.isNotEmpty() || currentPresetName.isNotEmpty())
        {
            live.setProperty (kPresetOrigin, currentPresetOrigin, nullptr);
            live.setProperty (kPresetKey, currentPresetKey, nullptr);
            live.setProperty (kPresetName, currentPresetName, nullptr);
        }
    }

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty (kId, ranged->paramID, nullptr);
            child.setProperty (kValue, apvts.getRawParameterValue (ranged->paramID)->load(), nullptr);
            live.appendChild (child, nullptr);
        }
    }

    return live;
}

void TheKorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Built from the raw values: the tree belongs to the message thread, and this may be the host's.
    const auto live = liveStateSnapshot();

    juce::ValueTree stored;
    bool aIsLive = true;
    {
        const juce::ScopedLock lock (stateLock);
        aIsLive = slotAActive.load();
        stored = (aIsLive ? slotB : slotA).createCopy();
    }

    juce::ValueTree hostState (kHostStateType);
    hostState.setProperty (kSchemaVersion, 1, nullptr);
    hostState.setProperty (kActiveSlot, aIsLive ? "A" : "B", nullptr);

    juce::ValueTree a (kSlotAType), b (kSlotBType);
    a.appendChild (aIsLive ? live : stored, nullptr);
    b.appendChild (aIsLive ? stored : live, nullptr);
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
    juce::ValueTree a, b;
    bool aIsLive = true;

    if (tag.equalsIgnoreCase (kHostStateType.toString()))
    {
        const auto root = juce::ValueTree::fromXml (*xml);
        a = root.getChildWithName (kSlotAType).getChildWithName (kParametersType);
        b = root.getChildWithName (kSlotBType).getChildWithName (kParametersType);

        if (! a.isValid() || ! b.isValid())
            return;

        a = a.createCopy();
        b = b.createCopy();
        aIsLive = root.getProperty (kActiveSlot, "A").toString() != "B";
    }
    else if (tag.equalsIgnoreCase (kParametersType.toString()))
    {
        // The root's letter case may differ; keep the state's own type, or a later save would write
        // slots that no load can find.
        a = juce::ValueTree (kParametersType);
        a.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
        b = a.createCopy();
    }
    else
    {
        return;
    }

    fillMissingParametersWithDefaults (a);
    fillMissingParametersWithDefaults (b);

    const auto live = aIsLive ? a : b;
    const auto identity = identityOf (live);
    auto baseline = readBaseline (identity);

    {
        const juce::ScopedLock lock (stateLock);
        slotAActive = aIsLive;
        slotA = a.createCopy();
        slotB = b.createCopy();
    }

    loadLiveState (live, identity, std::move (baseline));
}

void TheKorvaneAudioProcessor::loadLiveState (const juce::ValueTree& tree, const PresetIdentity& identity, Baseline baseline)
{
    {
        const juce::ScopedLock lock (stateLock);
        // The load wins over a recall that was waiting for silence.
        cancelRecallLocked();
        pendingLoad = tree.createCopy();
    }
    setIdentity (identity, std::move (baseline));

    // The values now, so the host reads back what it loaded; the last child of an ID counts, as in
    // the parameter state.
    for (const auto& child : tree)
    {
        if (auto* parameter = apvts.getParameter (child.getProperty (kId).toString()))
        {
            const auto value = child.hasProperty (kValue) ? (float) (double) child.getProperty (kValue)
                                                          : parameter->convertFrom0to1 (parameter->getDefaultValue());
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingLoad();
    else
        triggerAsyncUpdate();
}

void TheKorvaneAudioProcessor::handleAsyncUpdate()
{
    applyPendingLoad();
}

void TheKorvaneAudioProcessor::applyPendingLoad()
{
    juce::ValueTree tree;
    {
        const juce::ScopedLock lock (stateLock);
        tree = std::exchange (pendingLoad, {});
    }

    if (! tree.isValid())
        return;

    // The tree's values and identity, and an empty history: undo never reaches back past a load.
    apvts.replaceState (tree);
    undoManager.clearUndoHistory();
    transactionGeneration = gestureGeneration.load();

    // A recall applied in the meantime may have renamed the preset; the load has the last word.
    const auto identity = identityOf (tree);
    setIdentity (identity, readBaseline (identity));
}

void TheKorvaneAudioProcessor::doSwitchSlot()
{
    applyPendingLoad();
    const auto live = apvts.copyState();

    juce::ValueTree next;
    {
        const juce::ScopedLock lock (stateLock);
        const bool leavingA = slotAActive.load();
        (leavingA ? slotA : slotB) = live;
        next = (leavingA ? slotB : slotA).createCopy();
        slotAActive = ! leavingA;
    }

    const auto identity = identityOf (next);
    loadLiveState (next, identity, readBaseline (identity));
}
