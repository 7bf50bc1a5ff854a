#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"

namespace
{
const juce::Identifier kPresetOrigin { "presetOrigin" };
const juce::Identifier kPresetKey { "presetKey" };
const juce::Identifier kPresetName { "presetName" };
constexpr const char* kUserOrigin = "user";
constexpr int kRecallPollMs = 2;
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

    // Dropped, not queued: a recall is under way, or the output is held silent for one.
    if (inFlight || ducking.load())
        return;

    inFlight = true;
    parkedRecall = [this, values = std::move (values), name = file.getFileNameWithoutExtension(), path = file.getFullPathName()]
    {
        applyRecall (values, name, path);
    };
    pending.exchange (true);
    fadeOutRequested.exchange (true);
    startTimer (kRecallPollMs);
}

void TheKorvaneAudioProcessor::timerCallback()
{
    const juce::ScopedLock handshake (handshakeLock);

    if (! silentAck.load())
        return;

    pending.exchange (false);
    if (auto recall = std::exchange (parkedRecall, nullptr))
        recall();

    inFlight = false;
    silentAck.exchange (false);
    fadeInRequested.exchange (true);
    stopTimer();
}

void TheKorvaneAudioProcessor::applyRecall (const std::map<juce::String, float>& values, const juce::String& name,
                                            const juce::String& path)
{
    // The parameter state writes values into its tree on a timer of its own; flushing before and
    // after keeps the previous step's values out of this one and this one's in it.
    apvts.copyState();
    undoManager.beginNewTransaction ("Recall preset");
    ++recallDepth;

    for (const auto& [id, value] : values)
    {
        if (auto* param = apvts.getParameter (id))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (value));
            param->endChangeGesture();
        }
    }
    apvts.copyState();

    std::map<juce::String, float> baseline;
    for (const auto& [id, value] : values)
        baseline[id] = legalValue (id, value);

    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty (kPresetOrigin, kUserOrigin, &undoManager);
    apvts.state.setProperty (kPresetKey, path, &undoManager);
    apvts.state.setProperty (kPresetName, name, &undoManager);
    --recallDepth;

    currentPresetOrigin = kUserOrigin;
    currentPresetKey = path;
    currentPresetName = name;
    presetBaseline = std::move (baseline);
}

void TheKorvaneAudioProcessor::adoptPresetIdentity (const juce::File& file)
{
    const juce::ScopedLock lock (stateLock);

    currentPresetOrigin = kUserOrigin;
    currentPresetKey = file.getFullPathName();
    currentPresetName = file.getFileNameWithoutExtension();

    // Not an undoable change: undo must not turn a saved preset back into an unsaved one.
    apvts.state.setProperty (kPresetOrigin, currentPresetOrigin, nullptr);
    apvts.state.setProperty (kPresetKey, currentPresetKey, nullptr);
    apvts.state.setProperty (kPresetName, currentPresetName, nullptr);

    presetBaseline.clear();
    for (const auto& id : getPresetEligibleParameterIDs())
        if (auto* raw = apvts.getRawParameterValue (id))
            presetBaseline[id] = raw->load();
}

void TheKorvaneAudioProcessor::resyncPresetIdentityFromState()
{
    const juce::ScopedLock lock (stateLock);

    currentPresetOrigin = apvts.state.getProperty (kPresetOrigin).toString();
    currentPresetKey = apvts.state.getProperty (kPresetKey).toString();
    currentPresetName = apvts.state.getProperty (kPresetName).toString();
    presetBaseline.clear();

    if (currentPresetOrigin.isEmpty() || currentPresetName.isEmpty() || ! juce::File::isAbsolutePath (currentPresetKey))
        return;

    // A moved or damaged file keeps the name shown but can no longer make the preset look modified.
    for (const auto& [id, value] : PresetManager::readPresetFile (juce::File (currentPresetKey), getPresetEligibleParameterIDs()))
        presetBaseline[id] = legalValue (id, value);
}

TheKorvaneAudioProcessor::PresetIdentity TheKorvaneAudioProcessor::getPresetIdentity() const
{
    const juce::ScopedLock lock (stateLock);
    return { currentPresetOrigin, currentPresetKey, currentPresetName };
}

bool TheKorvaneAudioProcessor::undo()
{
    const juce::ScopedLock lock (stateLock);
    const auto done = undoManager.undo();
    resyncPresetIdentityFromState();
    return done;
}

bool TheKorvaneAudioProcessor::redo()
{
    const juce::ScopedLock lock (stateLock);
    const auto done = undoManager.redo();
    resyncPresetIdentityFromState();
    return done;
}

bool TheKorvaneAudioProcessor::canUndo() const
{
    const juce::ScopedLock lock (stateLock);
    return undoManager.canUndo();
}

bool TheKorvaneAudioProcessor::canRedo() const
{
    const juce::ScopedLock lock (stateLock);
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

void TheKorvaneAudioProcessor::parameterGestureChanged (int, bool gestureIsStarting)
{
    // One undo step per outermost gesture, whichever parameters it touches. The parameter state
    // writes values into its tree later, on a timer of its own, so it is flushed at both ends of
    // a gesture: otherwise one gesture's value could land in the next one's step.
    if (gestureIsStarting)
    {
        if (gestureDepth == 0 && recallDepth == 0)
        {
            apvts.copyState();
            undoManager.beginNewTransaction();
        }
        ++gestureDepth;
        return;
    }

    gestureDepth = juce::jmax (gestureDepth, 1) - 1;
    if (gestureDepth == 0 && recallDepth == 0)
        apvts.copyState();
}
