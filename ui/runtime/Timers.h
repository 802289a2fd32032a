#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace brevaro::runtime {

// A timer owned by whoever created it; destroying it stops it. It repeats
// every interval() ms unless made single-shot, in which case start() also
// restarts a pending run (the usual way to wait for a pause in typing).
class Timer {
public:
    virtual ~Timer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;

    void start(int ms) {
        setInterval(ms);
        start();
    }
};

// One-shot and repeating timers in milliseconds.
class Timers {
public:
    virtual ~Timers() = default;
    // Calls callback once after ms, unless context has been destroyed by then.
    // context may be null only for callbacks that touch nothing that can die.
    virtual void singleShot(int ms, QObject* context, std::function<void()> callback) = 0;
    // A stopped timer; call start() on it.
    virtual std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> callback) = 0;

    // A repeating timer, already started.
    std::unique_ptr<Timer> repeating(int intervalMs, std::function<void()> callback) {
        auto timer = createTimer(intervalMs, std::move(callback));
        timer->start();
        return timer;
    }
};

// The real timers, on QTimer and the event loop.
class QtTimers final : public Timers {
public:
    void singleShot(int ms, QObject* context, std::function<void()> callback) override;
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> callback) override;
};

} // namespace brevaro::runtime
