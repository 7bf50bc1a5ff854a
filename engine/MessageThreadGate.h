#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** What the processor does later on the message thread (the rest of a state load, the preset
    recall's polling), shut before the processor goes away.

    A host may free the plug-in on its own thread while such work waits on the message thread or
    runs there, and a call posted there can't be taken back. So the work goes through this gate: the posted
    calls and the timer hold the gate's shared state, not the processor; each enters the gate before
    it touches the processor; and close(), the first thing the processor's destructor does, lets no
    one in afterwards and waits for whoever is inside. It never waits for its own thread: on the
    message thread nothing else can be inside, and work there that frees the processor is not
    waited for. The gate's timer is let go on the message thread, where no timer call can be half
    made. */
class MessageThreadGate
{
    struct State;

public:
    /** onTimer: the timer's work, run inside the gate. */
    explicit MessageThreadGate (std::function<void()> onTimer);
    /** Closes. */
    ~MessageThreadGate();

    /** Runs fn on the message thread, inside the gate, unless it is closed by then. Any thread but
        the audio thread; false when there is no message thread to post to. */
    bool post (std::function<void()> fn);

    /** The timer, on the message thread only; closed, it stays stopped. */
    void startTimer (int intervalMs);
    void stopTimer();

    /** From now on nothing enters; returns once no one is inside on another thread. Any thread. */
    void close();

    /** Inside the gate for as long as it lives, unless the gate was closed: then it says so and
        the caller must leave the processor alone. For work the message thread does on the
        processor without being posted, such as a listener the parameter state's timer calls. */
    class Entry
    {
    public:
        explicit Entry (MessageThreadGate&);
        ~Entry();
        explicit operator bool() const noexcept { return entered; }

    private:
        friend struct State;
        explicit Entry (State&);

        State& state;
        bool entered;

        JUCE_DECLARE_NON_COPYABLE (Entry)
    };

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadGate)
};
