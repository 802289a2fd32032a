#pragma once

#include "ui/runtime/Timers.h"

#include <QPointer>
#include <map>
#include <memory>

namespace brevaro::runtime::testing {

// Timers on a clock that only moves when the test calls advance(). Due
// callbacks fire in order of their due time, ties in the order they were
// scheduled; callbacks may schedule further timers, which fire within the
// same advance when they fall due in it. A single shot whose context died is
// dropped; a Timer stops when its handle is destroyed.
class ManualTimers final : public Timers {
public:
    ManualTimers();
    ~ManualTimers() override;

    void singleShot(int ms, QObject* context, std::function<void()> callback) override;
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> callback) override;

    // Moves the clock forward by ms, firing everything that falls due.
    void advance(qint64 ms);
    // Fires everything pending until nothing is left within limitMs (so that
    // a repeating timer does not run for ever).
    void runPending(qint64 limitMs = 60000);

    qint64 elapsed() const;
    // How many callbacks are scheduled (single shots and active timers).
    int pendingCount() const;
    // ms until the next callback, or -1 when none is scheduled.
    qint64 nextDueIn() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace brevaro::runtime::testing
