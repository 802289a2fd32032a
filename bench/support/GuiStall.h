#pragma once

// The longest stall of the GUI thread while a piece of work runs: a
// zero-interval timer notes each turn of the event loop, and the longest gap
// between two turns is the stall.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace brevaro::bench {

class StallWatch {
public:
    StallWatch() {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_tick.start();
    }
    // The longest gap in nanoseconds, the time since the last turn included.
    qint64 stop() {
        m_tick.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() - m_last);
    }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The longest stall of every run of each measured side, in milliseconds.
class StallLog {
public:
    void record(benchmark::State& state, const std::string& side, qint64 longestNs) {
        const double ms = double(longestNs) / 1e6;
        m_longest[side] = std::max(m_longest[side], ms);
        state.counters["stall_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    }
    double longest(const std::string& side) const {
        const auto it = m_longest.find(side);
        return it == m_longest.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> m_longest;
};

} // namespace brevaro::bench
