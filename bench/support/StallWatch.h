#pragma once

// The longest gap between two turns of the GUI thread's event loop while the
// watched work runs to completion.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace brevaro::bench {

struct StallWatch {
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    StallWatch() {
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start() {
        clock.start();
        last = 0;
        tick.start();
    }
    // Nanoseconds.
    qint64 stop() {
        tick.stop();
        return std::max(longest, clock.nsecsElapsed() - last);
    }
};

} // namespace brevaro::bench
