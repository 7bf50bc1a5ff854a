#include "engine/MessageThreadGate.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct MessageThreadGate::State final : juce::Timer
{
    explicit State (std::function<void()> fn) : onTimer (std::move (fn)) {}

    bool enter()
    {
        const std::lock_guard lock (mutex);
        if (! open)
            return false;
        if (inside++ == 0)
            insideThread = std::this_thread::get_id();
        return true;
    }

    void leave()
    {
        {
            const std::lock_guard lock (mutex);
            --inside;
        }
        left.notify_all();
    }

    void runInside (const std::function<void()>& fn)
    {
        if (const Entry entry { *this })
            fn();
    }

    void timerCallback() override { runInside (onTimer); }

    std::mutex mutex;
    std::condition_variable left;
    bool open = true;
    int inside = 0;                // callers inside, all on one thread: the message thread
    std::thread::id insideThread;
    const std::function<void()> onTimer;
};

MessageThreadGate::Entry::Entry (MessageThreadGate& gate) : Entry (*gate.state) {}

MessageThreadGate::Entry::Entry (State& s) : state (s), entered (s.enter()) {}

MessageThreadGate::Entry::~Entry()
{
    if (entered)
        state.leave();
}

MessageThreadGate::MessageThreadGate (std::function<void()> onTimer) : state (std::make_shared<State> (std::move (onTimer))) {}

MessageThreadGate::~MessageThreadGate()
{
    close();

    bool letGoHere = true;
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
    {
        const std::lock_guard lock (state->mutex);
        letGoHere = messageManager->isThisTheMessageThread() && state->inside == 0;
    }

    // Inside the gate's own work on the message thread (work that frees the processor), that work
    // and the timer call it may run in are still using the state below us: a call posted from here
    // runs after them, so the state outlives them. Off the message thread it goes the same way, which
    // costs nothing; without a message thread the post fails and nothing can call in any more.
    if (! letGoHere)
        juce::MessageManager::callAsync ([keep = std::move (state)] {});
}

bool MessageThreadGate::post (std::function<void()> fn)
{
    return juce::MessageManager::callAsync ([s = state, f = std::move (fn)] { s->runInside (f); });
}

void MessageThreadGate::startTimer (int intervalMs)
{
    const std::lock_guard lock (state->mutex);
    if (state->open)
        state->startTimer (intervalMs);
}

// The timer is stopped outside the gate's lock: stopped from another thread, it waits for a
// callback the message thread is running, and that callback takes the lock to enter.
void MessageThreadGate::stopTimer()
{
    state->stopTimer();
}

void MessageThreadGate::close()
{
    {
        std::unique_lock lock (state->mutex);
        state->open = false;

        const auto self = std::this_thread::get_id();
        state->left.wait (lock, [&] { return state->inside == 0 || state->insideThread == self; });
    }

    state->stopTimer();
}
