#include "engine/MessageThreadGate.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct MessageThreadGate::State final : juce::Timer
{
    explicit State (std::function<void()> fn) : onTimer (std::move (fn)) {}

    void runInside (const std::function<void()>& fn)
    {
        {
            const std::lock_guard lock (mutex);
            if (! open)
                return;
            if (inside++ == 0)
                insideThread = std::this_thread::get_id();
        }

        struct Leave
        {
            State& s;
            ~Leave()
            {
                {
                    const std::lock_guard lock (s.mutex);
                    --s.inside;
                }
                s.left.notify_all();
            }
        } leave { *this };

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

    // Elsewhere the message thread may be between taking the timer from its queue and calling it.
    // A call posted from here runs after that one, so the state outlives it; without a message
    // thread the post fails and nothing can call the timer any more.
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

void MessageThreadGate::stopTimer()
{
    const std::lock_guard lock (state->mutex);
    state->stopTimer();
}

void MessageThreadGate::close()
{
    std::unique_lock lock (state->mutex);
    state->open = false;

    const auto self = std::this_thread::get_id();
    state->left.wait (lock, [&] { return state->inside == 0 || state->insideThread == self; });
    state->stopTimer();
}
