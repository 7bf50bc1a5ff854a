#pragma once

#include "engine/HalfBandOversampler.h"
#include "engine/KorvaneEngine.h"
#include "engine/MessageThreadGate.h"
#include "engine/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>

/** The object a host creates for each instance of the plug-in: parameters, state and audio. */
class TheKorvaneAudioProcessor : public juce::AudioProcessor,
                                 private juce::AudioProcessorParameter::Listener,
                                 private juce::ValueTree::Listener
{
public:
    TheKorvaneAudioProcessor();
    ~TheKorvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    /** The host's own bypass where it has one apart from our parameter (see getBypassParameter). */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    static constexpr int numBands = ParameterIds::numBands;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    /** A band parameter's ID: the band's prefix ("low", "mid", "high") followed by the suffix. */
    static juce::String bandParamId (int band, const char* suffix);
    /** The band's upper-case label: "LOW", "MID" or "HIGH". */
    static juce::String bandLabel (int band);

    /** The framework's oversampler of factor 2^exponent (0 to 3) with our filter stages, for two
        channels: the reference that the processor's own oversamplers reproduce sample for sample. */
    static std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (int exponent);

    /** Samples beyond this magnitude are treated like non-finite input: nothing real is that loud, and
        such values would overflow inside the filters and poison their state. */
    static constexpr float maxInputMagnitude = 1.0e6f;

    /** Every parameter ID but `bypass`, in host order: what preset files hold and recall. */
    juce::StringArray getPresetEligibleParameterIDs() const;
    /** Completes a parameter tree in place: a parameter without a child, or whose value is not a
        finite number, gets its default. */
    void fillMissingParametersWithDefaults (juce::ValueTree&) const;
    /** The A/B button: the live state goes to the slot being left and the other slot goes live. */
    void doSwitchSlot();

    /** Reads the preset now and applies it once the audio has faded to silence, or without a fade
        once it is clear that no audio runs, as one undo step named "Recall preset". A request
        while another recall is under way is dropped. */
    void recallPresetFile (const juce::File&);
    /** Makes an existing preset file the current preset without loading it (after Save As): the
        live values become what counts as saved. */
    void adoptPresetIdentity (const juce::File&);
    /** The current preset's file was renamed to this one: the name and path follow it, and what
        counts as saved is still what the file holds, so the modified mark stays. */
    void adoptRenamedPresetFile (const juce::File&);
    /** Rebuilds the preset name, key and dirty baseline from the parameter tree's properties. */
    void resyncPresetIdentityFromState();
    /** Whether the live values differ from the current preset's. */
    bool isPresetDirty() const;

    /** The current preset as the editor shows it: origin ("user" or empty), file path and name. */
    struct PresetIdentity
    {
        juce::String origin, key, name;
    };
    /** A copy taken under the state lock: safe on any thread but the audio thread, while a host
        loads state on its own thread. */
    PresetIdentity getPresetIdentity() const;
    /** Whether compare slot A is the live one. */
    bool isSlotAActive() const noexcept { return slotAActive.load(); }

    /** Undo and redo for the editor: one step, then the preset identity follows the restored tree.
        Message thread only, like every use of the undo manager; each first writes pending parameter
        changes into their steps, so a change made a moment ago counts. */
    bool undo();
    bool redo();
    bool canUndo();
    bool canRedo();

private:
    // Everything the message thread does to the processor on its own (the rest of a load, the
    // recall's poll, our tree listener) goes through this gate, which the destructor closes first:
    // a host may free the processor on its own thread while that work waits or runs (see
    // MessageThreadGate). Declared before the parameter state so that it outlives the state's
    // timer, whose flush still calls our tree listener until the state stops it.
    MessageThreadGate messageThreadWork { [this] { pollRecall(); } };

public:
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;

    // Meters for the editor: linear peak levels, and clip counts it takes with exchange (0).
    std::atomic<float> inputPeakLeft { 0.0f }, inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    std::atomic<int> inputClipCountLeft { 0 }, inputClipCountRight { 0 };
    std::atomic<int> outputClipCountLeft { 0 }, outputClipCountRight { 0 };
    std::atomic<float> autoGainCompensationDb { 0.0f };

    /** For tests only: two points at which a test can hold one thread while it acts on another, to
        run an unfaded recall right inside a chunk that has already read its parameters. Null in the
        product, where each point costs one relaxed load. */
    struct RecallRaceProbe
    {
        virtual ~RecallRaceProbe() = default;
        /** Audio thread, inside a chunk, right after it has read the parameters. */
        virtual void chunkHasReadParameters() = 0;
        /** Message thread, with the recall lock held: the audio counts as stalled and the recall is
            about to be applied without its fade. */
        virtual void unfadedRecallAboutToApply() = 0;
    };
    std::atomic<RecallRaceProbe*> recallRaceProbe { nullptr };

    /** For tests only: points at which a test can have a host's load land inside other work, between
        two of its steps. Null in the product, where each point costs one relaxed load. */
    struct StateRaceProbe
    {
        virtual ~StateRaceProbe() = default;
        /** Message thread: a recall, undo, redo or rename has written or read the preset in the tree
            and is about to set the identity to match. */
        virtual void identityAboutToFollowTree() {}
        /** The thread setting a load's values (or the tree's catching up), before each value it sets. */
        virtual void loadAboutToSetAValue() {}
    };
    std::atomic<StateRaceProbe*> stateRaceProbe { nullptr };

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override;
    /** The preset recall's poll, every few milliseconds while a recall waits. */
    void pollRecall();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    void pushParameterTargets();
    bool anySoloOn() const;
    float globalMixTarget() const;
    void processAudio (juce::AudioBuffer<float>&);
    void processChunk (juce::AudioBuffer<float>&);
    bool bypassRequested() const;
    void processSaturation (juce::AudioBuffer<float>&, int numChannels, int (&clips)[2]);
    void crossfadeToBypass (juce::AudioBuffer<float>&, int numChannels, int (&clips)[2]);
    /** Returns true when it takes a fade-in from silence: that chunk stays silent (see processChunk). */
    bool takeRecallRequests();

    using LinearSmoothedValue = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    KorvaneDSP::KorvaneEngine engine;
    std::unique_ptr<KorvaneDSP::HalfBandOversampler> oversampler;
    int oversamplingFactor = 1;
    int maxBlockSize = 0;

    // Raw parameter values for the audio thread, taken once so it never looks anything up by ID.
    std::array<std::atomic<float>*, numBands> modeRaw {}, driveRaw {}, mixRaw {};
    std::atomic<float>* outputTrimRaw = nullptr;
    std::atomic<float>* globalMixRaw = nullptr;
    std::atomic<float>* crossoverLowMidRaw = nullptr;
    std::atomic<float>* crossoverMidHighRaw = nullptr;
    std::array<std::atomic<float>*, numBands> soloRaw {};

    // Global Mix: the engine's clean crossover sum goes down through a second, identical
    // oversampler, so the dry signal carries exactly the processed path's delay and phase.
    LinearSmoothedValue globalMixRamp;
    std::unique_ptr<KorvaneDSP::HalfBandOversampler> mixDryOversampler;
    juce::AudioBuffer<float> mixDryBuffer;
    float meterReleaseCoefficient = 0.9999f;

    std::atomic<float>* autoGainRaw = nullptr;
    std::atomic<float>* bypassRaw = nullptr;
    juce::RangedAudioParameter* bypassParameter = nullptr;

    // Bypass crossfades to the input delayed by the reported latency, kept in a ring.
    bool bypassActive = false;
    bool hostBypassed = false; // the host's own bypass, as its last block asked (LV2 `enabled` port)
    LinearSmoothedValue bypassRamp;
    juce::AudioBuffer<float> bypassDryBuffer;
    juce::AudioBuffer<float> dryRing;
    int dryRingLength = 0, dryRingWritePos = 0;

    // Preset recall: the message thread asks for a fade to silence, applies the preset once the
    // audio thread acknowledges it, then asks for the fade back in.
    LinearSmoothedValue recallDuck;
    std::atomic<bool> fadeOutRequested { false }, silentAck { false }, fadeInRequested { false }, pending { false },
        ducking { false };
    bool acknowledgementOwed = false; // audio thread: one acknowledgement per fade-out taken

    // With no audio running there is nothing to fade, and no acknowledgement would ever come: the
    // recall is then applied straight away. Audio that starts meanwhile must not hear part of it:
    // a block that may have read a value while `applyingUnfaded` was set comes out silent, and
    // after each such recall (counted by `unfadedRecalls`) the output fades in from silence.
    std::atomic<bool> applyingUnfaded { false };
    std::atomic<juce::uint32> unfadedRecalls { 0 };
    juce::uint32 unfadedRecallsHeard = 0;               // audio thread
    std::atomic<juce::uint32> blockEdges { 0 };         // audio thread counts block starts and ends
    std::atomic<double> preparedBlockMs { 0.0 };        // the prepared block's length; 0 while unprepared
    void restartRecallFadeFromSilence();
    /** Message thread, while a recall waits: whether blocks have stopped coming (or never will). */
    bool audioHasStalled();

public:
    // The compare slot that is not live; the live slot's own tree is never read while it is live.
    // Guarded by stateLock.
    juce::ValueTree slotA, slotB;
    // Atomic because the editor polls it while a host may load state from another thread.
    std::atomic<bool> slotAActive { true };

    // The current preset, mirrored from the parameter tree's properties. Guarded by stateLock:
    // read them through getPresetIdentity() anywhere but inside this class.
    juce::String currentPresetOrigin, currentPresetKey, currentPresetName;

private:
    /*  Threads. A Linux host calls the state functions on a thread of its own and automates on the
        audio thread, while a person works the editor on the message thread.

        - The undo manager and the parameter state's tree are used on the message thread only. A
          state load on another thread sets the parameter values at once (so the host reads them back
          straight away) and posts the tree and undo work to the message thread; a save builds the
          live slot from the parameters' raw values instead of reading the tree. So no undo-manager
          change ever races another one, and no lock is needed for it.
        - stateLock guards the slots, the preset identity and baseline, the pending-load flag and the
          recall bookkeeping. It is held only while those members are read or written: never across
          a parameter change, a tree change, an undo call or a file read, so nothing that calls into
          the host or JUCE's own locks runs under it, and no lock order can invert.
        - The preset identity is held twice: in the tree, and in fields a host's thread can read.
          A load sets the fields at once and its tree follows on the message thread. Work there that
          sets the identity (a recall, undo, redo, Save As, a rename) installs any waiting load
          first, then brings the fields to what it put in or read from the tree, unless a load came
          in meanwhile: that load's tree replaces the one the work used, so its identity stands. A
          load wins over work it overtook, and what comes after it stands.
        - Parameter-listener callbacks run inside JUCE's listener lock, on any thread: they only
          touch atomics. The undo step each gesture opens is decided later, on the message thread,
          when the gesture's values reach the tree (see valueTreePropertyChanged).
        - The audio thread takes no lock; it shares only atomics with the rest. */
    mutable juce::CriticalSection stateLock;

    std::atomic<bool> loadPosted { false };

    /** A file value as the parameter would hold it: clamped to its range and snapped to its steps. */
    float legalValue (const juce::String& id, float value) const;
    void applyRecall (const std::map<juce::String, float>& values, const juce::String& name, const juce::String& path);

    using Baseline = std::map<juce::String, float>;
    /** The preset identity a parameter tree carries, and its file's values (read without a lock). */
    PresetIdentity identityOf (const juce::ValueTree&) const;
    Baseline readBaseline (const PresetIdentity&) const;
    /** The identity the tree now holds, for the window and a save; message thread. Left as it is when
        a host's load came in since the tree was installed (see the notes on threads). */
    void setIdentity (const PresetIdentity&, Baseline);
    /** Writes the identity into the parameter tree's properties, outside the undo history. */
    void setIdentityProperties (const PresetIdentity&);
    /** A PARAMETERS tree of the live values, built from the raw values and the identity mirrors:
        safe on any thread. */
    juce::ValueTree liveStateSnapshot() const;
    /** Loads a state: swapSlots runs under stateLock, sets the slots and returns the new live tree;
        its values are set now, the tree and undo work follow on the message thread. */
    void loadLiveState (const std::function<juce::ValueTree()>& swapSlots);
    void applyPendingLoad();
    /** Has the message thread apply the pending load soon; any thread. */
    void postPendingLoad();
    void setValuesFrom (const juce::ValueTree&, juce::uint32 owner);
    void finishSettingValues();
    /** Drops a parked or in-flight recall and lets the audio fade back in. Caller holds stateLock. */
    void cancelRecallLocked();
    /** Writes pending parameter values into the tree and so into their undo steps. Message thread. */
    void flushParametersToTree();
    void settleHistory();
    /** Tells the host that many values changed at once (a load, a recall, A/B, undo), so a host
        that hears values one by one (LV2) reads them all again. Called with none of our locks held. */
    void announceAllValues();

    Baseline presetBaseline;
    bool loadPending = false;     // a load whose tree and undo work waits for the message thread
    juce::ValueTree loadingTree;  // the live state while a load sets its values
    std::atomic<juce::uint32> loadTicket { 0 }; // the latest load or switch; earlier ones stop setting values
    int loadersSettingValues = 0;
    std::function<void()> parkedRecall;
    bool inFlight = false;
    juce::uint32 blockEdgesSeenByRecall = 0; // message thread: the block count when last seen to move,
    double blocksLastMovedMs = 0.0;          // and when

    // Undo grouping. Each outermost gesture starts a new generation; each parameter change is
    // stamped with the generation current when it happened. When a change reaches the tree, a newer
    // stamp opens a new undo transaction, after any older pending change has been written into the
    // transaction it belongs to.
    static constexpr size_t maxParameters = 32;
    std::atomic<int> gestureDepth { 0 }, recallDepth { 0 };
    std::atomic<juce::uint32> gestureGeneration { 0 };
    std::array<std::atomic<juce::uint32>, maxParameters> changeGeneration {};
    std::array<std::atomic<bool>, maxParameters> changeUnwritten {};
    juce::uint32 transactionGeneration = 0; // message thread
    int parameterIndexForId (const juce::String&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheKorvaneAudioProcessor)
};
