/*
 * Implements the timer interfaces on QTimer, so callbacks run from the event loop of the thread
 * and need that loop to be running. createTimer gives the caller a stopped timer to own, while
 * singleShot leaves nothing to hold or cancel except through its context.
 */
#include "ui/runtime/Timers.h"

#include <QCoreApplication>
#include <QTimer>

namespace brevaro::runtime {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(int intervalMs, std::function<void()> callback)
        : m_callback(std::move(callback)) {
        m_timer.setInterval(intervalMs);
        // Captures this without a context object: the connection belongs to m_timer, a member, and
        // ends with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Copied so that a callback destroying this timer does not destroy
            // the function while it runs.
            auto callback = m_callback;
            if (callback)
                callback();
        });
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setInterval(int ms) override { m_timer.setInterval(ms); }
    int interval() const override { return m_timer.interval(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    bool isSingleShot() const override { return m_timer.isSingleShot(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

} // namespace

void QtTimers::singleShot(int ms, QObject* context, std::function<void()> callback) {
    if (!callback)
        return;
    // Without a context the application object stands in, so the call is dropped once the
    // application is gone.
    QTimer::singleShot(ms, context ? context : QCoreApplication::instance(), std::move(callback));
}

std::unique_ptr<Timer> QtTimers::createTimer(int intervalMs, std::function<void()> callback) {
    return std::make_unique<QtTimer>(intervalMs, std::move(callback));
}

} // namespace brevaro::runtime
