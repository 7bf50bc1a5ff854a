#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"
#include "engine/StateNames.h"

namespace
{
constexpr int kRecallPollMs = 2;
// How long without a block before a waiting recall is applied without its fade: long enough that
// running audio never looks stalled (at least three prepared blocks), short enough to feel at once.
constexpr double kAudioStallMs = 80.0;
constexpr double kAudioStallBlocks = 3.0;
} // namespace

float TheKorvaneAudioProcessor::legalValue (const juce::String& id, float value) const
{
    if (auto* param = apvts.getParameter (id))
        return param->convertFrom0to1 (param->convertTo0to1 (value));
    return value;
}

void TheKorvaneAudioProcessor::recallPresetFile (const juce::File& file)
{
    auto values = PresetManager::readPresetFile (file, getPresetEligibleParameterIDs());
    if (values.empty())
        return;

    {
        const juce::ScopedLock lock (stateLock);

        // Dropped, not queued: a recall is under way, or the output is held silent for one.
        if (inFlight || ducking.load())
            return;

        inFlight = true;
        parkedRecall = [this, values = std::move (values), name = file.getFileNameWithoutExtension(), path = file.getFullPathName()]
        {
            applyRecall (values, name, path);
        };
        // An acknowledgement left from a cancelled fade must not let this one skip its fade, and a
        // fade-in not yet taken (after an unfaded recall) must not cancel this fade-out.
        silentAck.exchange (false);
        fadeInRequested.exchange (false);
        pending.exchange (true);
        fadeOutRequested.exchange (true);
        blockEdgesSeenByRecall = blockEdges.load();
        blocksLastMovedMs = juce::Time::getMillisecondCounterHiRes();
    }
    messageThreadWork.startTimer (kRecallPollMs);
}

bool TheKorvaneAudioProcessor::audioHasStalled()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto edges = blockEdges.load();

    // Moving, or inside a block (odd): the audio runs, however slowly.
    if (edges != blockEdgesSeenByRecall || (edges & 1) != 0)
    {
        blockEdgesSeenByRecall = edges;
        blocksLastMovedMs = now;
        return false;
    }

    // Unprepared, nothing is processed: the parameters can't be heard changing.
    const auto blockMs = preparedBlockMs.load();
    return blockMs <= 0.0 || now - blocksLastMovedMs >= juce::jmax (kAudioStallMs, kAudioStallBlocks * blockMs);
}

void TheKorvaneAudioProcessor::pollRecall()
{
    std::function<void()> recall;
    bool unfaded = false;
    {
        const juce::ScopedLock lock (stateLock);

        if (! inFlight)
        {
            messageThreadWork.stopTimer(); // cancelled by a load or an A/B switch
            return;
        }

        if (! silentAck.load())
        {
            // Without audio no acknowledgement comes (a host that suspends idle plug-ins, an app
            // without an audio device), and nothing plays that could click: apply it now. A block
            // that starts meanwhile is held silent (see processChunk).
            if (! audioHasStalled())
                return;

            if (auto* probe = recallRaceProbe.load (std::memory_order_relaxed))
                probe->unfadedRecallAboutToApply();

            unfaded = true;
            applyingUnfaded.exchange (true);
            // An acquire, before any value changes: processChunk's check after a chunk relies on both.
            unfadedRecalls.fetch_add (1);
            fadeOutRequested.exchange (false);
        }

        pending.exchange (false);
        recall = std::exchange (parkedRecall, nullptr);
        inFlight = false;
        silentAck.exchange (false);
    }

    // Outside the lock: the recall's parameter changes go out to the host.
    if (recall)
        recall();

    if (unfaded)
    {
        applyingUnfaded.exchange (false);
        // The audio starts again from silence after an unfaded recall, so a fade-out it took before
        // it stopped no longer holds anything silent: the next recall is not dropped for it.
        ducking.exchange (false);
    }

    fadeInRequested.exchange (true);
    messageThreadWork.stopTimer();
}

void TheKorvaneAudioProcessor::cancelRecallLocked()
{
    if (! inFlight && ! pending.load())
        return;

    parkedRecall = nullptr;
    inFlight = false;
    pending.exchange (false);
    fadeOutRequested.exchange (false);
    silentAck.exchange (false);
    // Whether or not the audio had started the fade-out, it fades (back) in: never stuck silent.
    fadeInRequested.exchange (true);
}

void TheKorvaneAudioProcessor::applyRecall (const std::map<juce::String, float>& values, const juce::String& name,
                                            const juce::String& path)
{
    applyPendingLoad();
    // Earlier changes go into their own steps before this one opens.
    flushParametersToTree();

    ++recallDepth;
    transactionGeneration = ++gestureGeneration;
    undoManager.beginNewTransaction ("Recall preset");

    for (const auto& [id, value] : values)
    {
        if (auto* param = apvts.getParameter (id))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (value));
            param->endChangeGesture();
        }
    }
    flushParametersToTree();

    apvts.state.setProperty (StateNames::presetOrigin, StateNames::userOrigin, &undoManager);
    apvts.state.setProperty (StateNames::presetKey, path, &undoManager);
    apvts.state.setProperty (StateNames::presetName, name, &undoManager);
    --recallDepth;

    Baseline baseline;
    for (const auto& [id, value] : values)
        baseline[id] = legalValue (id, value);

    setIdentity ({ StateNames::userOrigin, path, name }, std::move (baseline));
    announceAllValues();
}

void TheKorvaneAudioProcessor::setIdentityProperties (const PresetIdentity& identity)
{
    // Not an undoable change: undo must not turn a saved preset back into an unsaved one.
    apvts.state.setProperty (StateNames::presetOrigin, identity.origin, nullptr);
    apvts.state.setProperty (StateNames::presetKey, identity.key, nullptr);
    apvts.state.setProperty (StateNames::presetName, identity.name, nullptr);
}

void TheKorvaneAudioProcessor::adoptPresetIdentity (const juce::File& file)
{
    // A load the host made before this goes in first, so this one stands over it.
    applyPendingLoad();

    const PresetIdentity identity { StateNames::userOrigin, file.getFullPathName(), file.getFileNameWithoutExtension() };
    setIdentityProperties (identity);

    Baseline baseline;
    for (const auto& id : getPresetEligibleParameterIDs())
        if (auto* raw = apvts.getRawParameterValue (id))
            baseline[id] = raw->load();

    setIdentity (identity, std::move (baseline));
}

void TheKorvaneAudioProcessor::adoptRenamedPresetFile (const juce::File& file)
{
    // The file still holds the values it held: the baseline is read back from it, exactly as undo,
    // A/B and a host reload will read it, so the modified mark stays as it was.
    applyPendingLoad();
    setIdentityProperties ({ StateNames::userOrigin, file.getFullPathName(), file.getFileNameWithoutExtension() });
    resyncPresetIdentityFromState();
}

TheKorvaneAudioProcessor::PresetIdentity TheKorvaneAudioProcessor::identityOf (const juce::ValueTree& tree) const
{
    return { tree.getProperty (StateNames::presetOrigin).toString(), tree.getProperty (StateNames::presetKey).toString(),
             tree.getProperty (StateNames::presetName).toString() };
}

TheKorvaneAudioProcessor::Baseline TheKorvaneAudioProcessor::readBaseline (const PresetIdentity& identity) const
{
    Baseline baseline;

    if (identity.origin.isEmpty() || identity.name.isEmpty() || ! juce::File::isAbsolutePath (identity.key))
        return baseline;

    // A moved or damaged file keeps the name shown but can no longer make the preset look modified.
    for (const auto& [id, value] : PresetManager::readPresetFile (juce::File (identity.key), getPresetEligibleParameterIDs()))
        baseline[id] = legalValue (id, value);

    return baseline;
}

void TheKorvaneAudioProcessor::setIdentity (const PresetIdentity& identity, Baseline baseline)
{
    if (auto* probe = stateRaceProbe.load (std::memory_order_relaxed))
        probe->identityAboutToFollowTree();

    const juce::ScopedLock lock (stateLock);
    // A host's load that came in since the tree was installed has set its own identity, and its tree
    // replaces the one this identity came from: the load wins, as it does for the values.
    if (loadPending)
        return;

    currentPresetOrigin = identity.origin;
    currentPresetKey = identity.key;
    currentPresetName = identity.name;
    presetBaseline = std::move (baseline);
}

void TheKorvaneAudioProcessor::resyncPresetIdentityFromState()
{
    // The file is read before the lock is taken: a slow file never holds up a host's state call.
    const auto identity = identityOf (apvts.state);
    setIdentity (identity, readBaseline (identity));
}

TheKorvaneAudioProcessor::PresetIdentity TheKorvaneAudioProcessor::getPresetIdentity() const
{
    const juce::ScopedLock lock (stateLock);
    return { currentPresetOrigin, currentPresetKey, currentPresetName };
}

void TheKorvaneAudioProcessor::settleHistory()
{
    // A load waiting for the message thread is about to clear the history, and changes not yet in
    // the tree belong in their own steps first.
    applyPendingLoad();
    flushParametersToTree();
}

bool TheKorvaneAudioProcessor::undo()
{
    settleHistory();
    const auto done = undoManager.undo();
    resyncPresetIdentityFromState();
    if (done)
        announceAllValues();
    return done;
}

bool TheKorvaneAudioProcessor::redo()
{
    settleHistory();
    const auto done = undoManager.redo();
    resyncPresetIdentityFromState();
    if (done)
        announceAllValues();
    return done;
}

bool TheKorvaneAudioProcessor::canUndo()
{
    settleHistory();
    return undoManager.canUndo();
}

bool TheKorvaneAudioProcessor::canRedo()
{
    settleHistory();
    return undoManager.canRedo();
}

bool TheKorvaneAudioProcessor::isPresetDirty() const
{
    const juce::ScopedLock lock (stateLock);

    if (currentPresetOrigin.isEmpty() || currentPresetName.isEmpty() || presetBaseline.empty())
        return false;

    for (const auto& [id, stored] : presetBaseline)
    {
        auto* param = apvts.getParameter (id);
        if (param == nullptr)
            continue;

        const auto& range = param->getNormalisableRange();
        const auto tolerance = juce::jmax ((range.end - range.start) * 0.00001f, 0.0001f);
        if (std::abs (apvts.getRawParameterValue (id)->load() - stored) > tolerance)
            return true;
    }

    return false;
}

//==============================================================================
// Undo grouping

void TheKorvaneAudioProcessor::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Inside JUCE's listener lock, on whichever thread made the gesture: atomics only.
    if (gestureIsStarting)
    {
        if (gestureDepth.fetch_add (1) == 0 && recallDepth.load() == 0)
            gestureGeneration.fetch_add (1);
        return;
    }

    auto depth = gestureDepth.load();
    while (depth > 0 && ! gestureDepth.compare_exchange_weak (depth, depth - 1))
    {
    }
}

void TheKorvaneAudioProcessor::parameterValueChanged (int index, float)
{
    if (index < 0 || (size_t) index >= maxParameters)
        return;

    changeGeneration[(size_t) index].store (gestureGeneration.load());
    changeUnwritten[(size_t) index].store (true);
}

int TheKorvaneAudioProcessor::parameterIndexForId (const juce::String& id) const
{
    if (auto* parameter = apvts.getParameter (id))
        return parameter->getParameterIndex();
    return -1;
}

void TheKorvaneAudioProcessor::flushParametersToTree()
{
    apvts.copyState();
}

void TheKorvaneAudioProcessor::valueTreePropertyChanged (juce::ValueTree& child, const juce::Identifier& property)
{
    // Runs on the message thread whenever a value reaches the tree: from the parameter state's own
    // flush, or from ours. The flush may still run while a host frees us on its own thread.
    const MessageThreadGate::Entry entry (messageThreadWork);
    if (! entry || property != StateNames::value || child.getParent() != apvts.state || undoManager.isPerformingUndoRedo())
        return;

    const auto index = parameterIndexForId (child.getProperty (StateNames::id).toString());
    if (index < 0 || (size_t) index >= maxParameters)
        return;

    changeUnwritten[(size_t) index].store (false);
    const auto stamp = changeGeneration[(size_t) index].load();

    if (recallDepth.load() > 0 || (juce::int32) (stamp - transactionGeneration) <= 0)
        return;

    // A newer gesture's change. Older changes still waiting for the tree belong to earlier steps:
    // write them first, oldest first, while their steps are still open.
    for (;;)
    {
        int oldest = -1;
        for (size_t i = 0; i < maxParameters; ++i)
            if (changeUnwritten[i].load() && (juce::int32) (changeGeneration[i].load() - stamp) < 0
                && (oldest < 0 || (juce::int32) (changeGeneration[i].load() - changeGeneration[(size_t) oldest].load()) < 0))
                oldest = (int) i;

        if (oldest < 0)
            break;

        changeUnwritten[(size_t) oldest].store (false);
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[oldest]))
            for (auto other : apvts.state)
                if (other.getProperty (StateNames::id).toString() == parameter->paramID)
                    other.setProperty (StateNames::value, apvts.getRawParameterValue (parameter->paramID)->load(), &undoManager);
    }

    // The change being recorded now opens its gesture's step.
    if ((juce::int32) (stamp - transactionGeneration) > 0)
    {
        undoManager.beginNewTransaction();
        transactionGeneration = stamp;
    }
}
