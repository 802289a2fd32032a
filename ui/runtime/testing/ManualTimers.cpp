/*
 * Simulates timers on a counter of milliseconds that starts at 0 and moves only in advance().
 * Single shots and started timer handles both become entries in one ordered map, which advance()
 * empties from the front up to its target time. The map lives in a shared state: handles hold it
 * weakly and so may outlive the ManualTimers object, after which starting them does nothing.
 */
#include "ui/runtime/testing/ManualTimers.h"

#include <algorithm>

namespace brevaro::runtime::testing {

struct ManualTimers::State {
    struct Entry {
        qint64 due = 0;
        bool bound = false; // had a context when scheduled
        QPointer<QObject> context;
        std::function<void()> callback; // single shots
        quint64 timerId = 0;            // Timer handles
    };
    qint64 now = 0;
    // Breaks ties: entries due at the same moment fire in the order they were scheduled.
    quint64 nextSequence = 0;
    // Starts at 1 because single shots carry the id 0, so unscheduling a handle never removes one
    // of them.
    quint64 nextTimerId = 1;
    // Keyed by (due, sequence) so iteration is firing order.
    std::map<std::pair<qint64, quint64>, Entry> entries;

    void schedule(Entry entry) {
        entries.emplace(std::make_pair(entry.due, nextSequence++), std::move(entry));
    }
    // Searches every entry, since the map is keyed by due time and not by id.
    void unschedule(quint64 timerId) {
        std::erase_if(entries, [timerId](const auto& item) { return item.second.timerId == timerId; });
    }
};

namespace {

class ManualTimer final : public Timer {
public:
    ManualTimer(std::weak_ptr<ManualTimers::State> state, quint64 id, int interval,
                std::function<void()> callback)
        : m_state(std::move(state))
        , m_id(id)
        , m_interval(std::max(0, interval))
        , m_callback(std::make_shared<std::function<void()>>(std::move(callback))) {}
    ~ManualTimer() override { stop(); }

    void start() override {
        auto state = m_state.lock();
        if (!state)
            return;
        // Starting again replaces the waiting entry, so a handle has at most one in the map.
        state->unschedule(m_id);
        ManualTimers::State::Entry entry;
        // A repeating timer of 0 ms would never let advance() finish.
        entry.due = state->now + (m_singleShot ? m_interval : std::max(1, m_interval));
        entry.timerId = m_id;
        // The entry fires through this handle's callback; the handle is alive
        // whenever the entry exists, since destroying it unschedules.
        std::weak_ptr<std::function<void()>> callback = m_callback;
        const bool singleShot = m_singleShot;
        ManualTimer* self = this;
        // The timer's own state is settled before the callback runs, so the callback may stop,
        // restart or destroy the handle; self must not be touched after the call. A repeating
        // timer is rescheduled from the due time just reached: at 100 ms, advance(300) fires it at
        // 100, 200 and 300.
        entry.callback = [callback, singleShot, self] {
            auto fn = callback.lock();
            if (!fn)
                return;
            if (!singleShot)
                self->start();
            else
                self->m_active = false;
            auto keep = fn; // survives the handle being destroyed by the call
            (*keep)();
        };
        state->schedule(std::move(entry));
        m_active = true;
    }
    void stop() override {
        if (auto state = m_state.lock())
            state->unschedule(m_id);
        m_active = false;
    }
    bool isActive() const override { return m_active && !m_state.expired(); }
    // A running timer starts its wait over from the current time: started at 0 with 100 ms and set
    // to 200 ms at time 40, it falls due at 240.
    void setInterval(int ms) override {
        m_interval = std::max(0, ms);
        if (m_active)
            start();
    }
    int interval() const override { return m_interval; }
    void setSingleShot(bool singleShot) override {
        m_singleShot = singleShot;
        if (m_active)
            start();
    }
    bool isSingleShot() const override { return m_singleShot; }

private:
    std::weak_ptr<ManualTimers::State> m_state;
    quint64 m_id;
    int m_interval;
    bool m_singleShot = false;
    bool m_active = false;
    std::shared_ptr<std::function<void()>> m_callback;
};

} // namespace

ManualTimers::ManualTimers()
    : m_state(std::make_shared<State>()) {}

ManualTimers::~ManualTimers() = default;

void ManualTimers::singleShot(int ms, QObject* context, std::function<void()> callback) {
    if (!callback)
        return;
    State::Entry entry;
    entry.due = m_state->now + std::max(0, ms);
    // Needed because a QPointer whose object died is null, just like one that never had a context;
    // only the first case drops the callback.
    entry.bound = context != nullptr;
    entry.context = context;
    entry.callback = std::move(callback);
    m_state->schedule(std::move(entry));
}

// The timer comes back stopped: nothing is scheduled until its start() is called.
std::unique_ptr<Timer> ManualTimers::createTimer(int intervalMs, std::function<void()> callback) {
    return std::make_unique<ManualTimer>(m_state, m_state->nextTimerId++, intervalMs, std::move(callback));
}

void ManualTimers::advance(qint64 ms) {
    const std::shared_ptr<State> state = m_state; // a callback may destroy this object
    const qint64 target = state->now + std::max<qint64>(0, ms);
    // The front is looked up anew in each round, so entries added by a callback are seen. In
    // advance(100) from 0, a shot due at 30 that schedules another for 50 ms later makes that one
    // fire at 80, and the clock ends at 100.
    while (!state->entries.empty() && state->entries.begin()->first.first <= target) {
        // Taken out of the map before the call, so a callback that changes the map cannot
        // invalidate the entry being fired.
        auto node = state->entries.extract(state->entries.begin());
        State::Entry entry = std::move(node.mapped());
        state->now = std::max(state->now, entry.due);
        if (entry.bound && !entry.context)
            continue;
        if (entry.callback)
            entry.callback();
    }
    state->now = target;
}

void ManualTimers::runPending(qint64 limitMs) {
    // The clock moves on by the whole limit, even when the last callback fired earlier.
    advance(limitMs);
}

qint64 ManualTimers::elapsed() const {
    return m_state->now;
}

int ManualTimers::pendingCount() const {
    // A single shot whose context has died still counts until its due time is reached.
    return int(m_state->entries.size());
}

qint64 ManualTimers::nextDueIn() const {
    if (m_state->entries.empty())
        return -1;
    return m_state->entries.begin()->first.first - m_state->now;
}

} // namespace brevaro::runtime::testing
