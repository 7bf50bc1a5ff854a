#include "engine/ParameterIds.h"
#include "engine/PluginProcessor.h"
#include "engine/StateNames.h"
#include "engine/UntrustedXml.h"

#include <cfloat>
#include <cmath>

namespace
{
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
            if (withId->paramID != ParameterIds::bypass)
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
            if (child.getProperty (StateNames::id).toString() != ranged->paramID)
                continue;

            present = true;

            if (child.hasProperty (StateNames::value) && ! isUsableValue (child.getProperty (StateNames::value)))
                child.setProperty (StateNames::value, defaultValue, nullptr);
        }

        if (! present)
        {
            juce::ValueTree child (StateNames::parameterType);
            child.setProperty (StateNames::id, ranged->paramID, nullptr);
            child.setProperty (StateNames::value, defaultValue, nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

juce::ValueTree TheKorvaneAudioProcessor::liveStateSnapshot() const
{
    // The type by name: apvts.state belongs to the message thread, and this may run on any other.
    juce::ValueTree live (StateNames::parametersType);

    {
        const juce::ScopedLock lock (stateLock);
        // While a load or an A/B switch sets its values one by one, its tree is the live state.
        if (loadingTree.isValid())
            return loadingTree.createCopy();

        if (currentPresetOrigin.isNotEmpty() || currentPresetKey.isNotEmpty() || currentPresetName.isNotEmpty())
        {
            live.setProperty (StateNames::presetOrigin, currentPresetOrigin, nullptr);
            live.setProperty (StateNames::presetKey, currentPresetKey, nullptr);
            live.setProperty (StateNames::presetName, currentPresetName, nullptr);
        }
    }

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            juce::ValueTree child (StateNames::parameterType);
            child.setProperty (StateNames::id, ranged->paramID, nullptr);
            child.setProperty (StateNames::value, apvts.getRawParameterValue (ranged->paramID)->load(), nullptr);
            live.appendChild (child, nullptr);
        }
    }

    return live;
}

void TheKorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Built from the raw values: the tree belongs to the message thread, and this may be the host's.
    // The live values, the active slot and the stored slot are taken together.
    juce::ValueTree live, stored;
    bool aIsLive = true;
    {
        const juce::ScopedLock lock (stateLock);
        live = liveStateSnapshot();
        aIsLive = slotAActive.load();
        stored = (aIsLive ? slotB : slotA).createCopy();
    }

    juce::ValueTree hostState (StateNames::hostStateType);
    hostState.setProperty (StateNames::schemaVersion, 1, nullptr);
    hostState.setProperty (StateNames::activeSlot, aIsLive ? StateNames::slotAValue : StateNames::slotBValue, nullptr);

    juce::ValueTree a (StateNames::slotAType), b (StateNames::slotBType);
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

    if (tag.equalsIgnoreCase (StateNames::hostStateType.toString()))
    {
        const auto root = juce::ValueTree::fromXml (*xml);
        a = root.getChildWithName (StateNames::slotAType).getChildWithName (StateNames::parametersType);
        b = root.getChildWithName (StateNames::slotBType).getChildWithName (StateNames::parametersType);

        if (! a.isValid() || ! b.isValid())
            return;

        a = a.createCopy();
        b = b.createCopy();
        aIsLive = root.getProperty (StateNames::activeSlot, StateNames::slotAValue).toString() != StateNames::slotBValue;
    }
    else if (tag.equalsIgnoreCase (StateNames::parametersType.toString()))
    {
        // The root's letter case may differ; keep the state's own type, or a later save would write
        // slots that no load can find.
        a = juce::ValueTree (StateNames::parametersType);
        a.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
        b = a.createCopy();
    }
    else
    {
        return;
    }

    fillMissingParametersWithDefaults (a);
    fillMissingParametersWithDefaults (b);

    loadLiveState ([&]
                   {
                       slotAActive = aIsLive;
                       slotA = a;
                       slotB = b;
                       return (aIsLive ? a : b).createCopy();
                   });
}

void TheKorvaneAudioProcessor::loadLiveState (const std::function<juce::ValueTree()>& swapSlots)
{
    juce::ValueTree live;
    PresetIdentity identity;
    juce::uint32 ticket = 0;
    {
        // Slots, active slot, identity and live tree change in one step, so a save on another
        // thread sees either all of the old state or all of the new.
        const juce::ScopedLock lock (stateLock);
        cancelRecallLocked(); // the load wins over a recall that was waiting for silence
        live = swapSlots();
        ticket = ++loadTicket;
        ++loadersSettingValues;
        loadingTree = live;
        loadPending = true;
        identity = identityOf (live);
        currentPresetOrigin = identity.origin;
        currentPresetKey = identity.key;
        currentPresetName = identity.name;
        presetBaseline.clear();
    }

    // The preset file is read outside the lock; a later load that renamed the preset wins.
    auto baseline = readBaseline (identity);
    {
        const juce::ScopedLock lock (stateLock);
        if (currentPresetKey == identity.key && currentPresetName == identity.name)
            presetBaseline = std::move (baseline);
    }

    // The values now, so the host reads back what it loaded; the last child of an ID counts, as in
    // the parameter state. A later load or switch on another thread takes over from this one.
    setValuesFrom (live, ticket);

    finishSettingValues();
    announceAllValues();

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingLoad();
    else
        postPendingLoad();
}

void TheKorvaneAudioProcessor::postPendingLoad()
{
    // One call waiting is enough: it applies whatever load is pending when it runs.
    if (loadPosted.exchange (true))
        return;

    if (! messageThreadWork.post ([this]
                                  {
                                      // Cleared first: a load that comes in while this one is being
                                      // installed needs a call of its own.
                                      loadPosted = false;
                                      applyPendingLoad();
                                  }))
        loadPosted = false;
}

void TheKorvaneAudioProcessor::setValuesFrom (const juce::ValueTree& tree, juce::uint32 owner)
{
    for (const auto& child : tree)
    {
        if (loadTicket.load() != owner)
            return;

        if (auto* probe = stateRaceProbe.load (std::memory_order_relaxed))
            probe->loadAboutToSetAValue();

        if (auto* parameter = apvts.getParameter (child.getProperty (StateNames::id).toString()))
        {
            const auto value = child.hasProperty (StateNames::value) ? (float) (double) child.getProperty (StateNames::value)
                                                                     : parameter->convertFrom0to1 (parameter->getDefaultValue());
            const auto normalised = parameter->convertTo0to1 (value);
            if (! juce::exactlyEqual (parameter->getValue(), normalised))
                parameter->setValueNotifyingHost (normalised);
        }
    }
}

void TheKorvaneAudioProcessor::finishSettingValues()
{
    // An overtaken load (or a tree catching up) may still set a value after the newest load did.
    // So whoever finishes last, once no one else is setting values, sets the newest load's values
    // once more.
    for (;;)
    {
        juce::ValueTree newest;
        juce::uint32 newestTicket = 0;
        {
            const juce::ScopedLock lock (stateLock);
            if (--loadersSettingValues > 0 || ! loadingTree.isValid())
                return;
            newest = loadingTree;
            newestTicket = loadTicket.load();
            ++loadersSettingValues;
        }

        setValuesFrom (newest, newestTicket);

        const juce::ScopedLock lock (stateLock);
        if (loadersSettingValues == 1 && loadTicket.load() == newestTicket)
        {
            loadersSettingValues = 0;
            loadingTree = {};
            return;
        }
    }
}

void TheKorvaneAudioProcessor::announceAllValues()
{
    // The framework's sign for "the values may all be new": hosts that track a program re-read them.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void TheKorvaneAudioProcessor::applyPendingLoad()
{
    {
        const juce::ScopedLock lock (stateLock);
        if (! std::exchange (loadPending, false))
            return;
        ++loadersSettingValues; // replacing the tree sets values too
    }

    // The tree catches up with what is live now (the load's values, or anything a host or a person
    // changed since), so nothing set after the load is taken back; and undo never reaches back past
    // a load.
    apvts.replaceState (liveStateSnapshot());
    undoManager.clearUndoHistory();
    transactionGeneration = gestureGeneration.load();
    finishSettingValues();
}

void TheKorvaneAudioProcessor::doSwitchSlot()
{
    applyPendingLoad();

    loadLiveState ([&]
                   {
                       // Taken under the lock: a load on another thread may be setting its values.
                       const auto live = liveStateSnapshot();
                       const bool leavingA = slotAActive.load();
                       (leavingA ? slotA : slotB) = live;
                       slotAActive = ! leavingA;
                       return (leavingA ? slotB : slotA).createCopy();
                   });
}
