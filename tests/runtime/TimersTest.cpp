/*
 * Moves time by hand through advance(), so firing order, debouncing and cancellation are checked
 * to the millisecond without waiting. One case then runs the Qt timers on a real event loop, with
 * a generous limit in place of exact times. The last case steps a fixed clock over midnight to
 * separate the UTC date from the local time of day.
 */
#include "ui/runtime/Timers.h"

#include "ui/runtime/testing/FixedClock.h"
#include "ui/runtime/testing/ManualTimers.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace brevaro::runtime;
using brevaro::runtime::testing::FixedClock;
using brevaro::runtime::testing::ManualTimers;

namespace {

TEST(ManualTimersTest, FireInDueOrderTiesInSchedulingOrder) {
    ManualTimers timers;
    QStringList fired;
    auto log = [&fired, &timers](const char* name) {
        // elapsed() is read when the callback fires, not when it is scheduled, so each entry
        // records the moment of firing.
        return [&fired, &timers, name] { fired << QStringLiteral("%1@%2").arg(name).arg(timers.elapsed()); };
    };
    timers.singleShot(300, nullptr, log("c"));
    timers.singleShot(100, nullptr, log("a"));
    timers.singleShot(100, nullptr, log("b"));
    auto tick = timers.repeating(250, log("tick"));
    timers.singleShot(0, nullptr, log("now"));

    timers.advance(99);
    EXPECT_EQ(fired, QStringList{"now@0"});
    timers.advance(451); // to 550
    EXPECT_EQ(fired, (QStringList{"now@0", "a@100", "b@100", "tick@250", "c@300", "tick@500"}));
    EXPECT_EQ(timers.elapsed(), 550);
    // The ticks ran at 250 and 500, so the next is due at 750, which is 200 after 550.
    EXPECT_EQ(timers.nextDueIn(), 200);
    tick->stop();
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advance(1000);
    EXPECT_EQ(fired.size(), 6);
}

TEST(ManualTimersTest, CallbacksScheduledWhileAdvancingFireInTheSameWindow) {
    ManualTimers timers;
    QList<qint64> at;
    timers.singleShot(100, nullptr, [&] {
        at << timers.elapsed();
        // Delays count from the callback's own time, 100, and not from the end of the advance,
        // 200. They fall due at 150 and 600, and the second fires although 600 is exactly where
        // the later advance ends.
        timers.singleShot(50, nullptr, [&] { at << timers.elapsed(); });
        timers.singleShot(500, nullptr, [&] { at << timers.elapsed(); });
    });
    timers.advance(200);
    EXPECT_EQ(at, (QList<qint64>{100, 150}));
    timers.advance(400);
    EXPECT_EQ(at, (QList<qint64>{100, 150, 600}));
}

TEST(ManualTimersTest, DeadContextsAndDestroyedHandlesNeverFire) {
    ManualTimers timers;
    int calls = 0;
    auto* context = new QObject;
    timers.singleShot(10, context, [&] { ++calls; });
    delete context;
    auto handle = timers.repeating(10, [&] { ++calls; });
    handle.reset();
    timers.advance(100);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(ManualTimersTest, SingleShotHandleRestartsLikeADebounce) {
    ManualTimers timers;
    int searches = 0;
    auto debounce = timers.createTimer(300, [&] { ++searches; });
    debounce->setSingleShot(true);
    for (int key = 0; key < 5; ++key) { // typing, a key every 100 ms
        // Each start() sets the full 300 again. The last one happens at 400, so the timer is due
        // at 700; the loop ends at 500 and the 200 below reach it exactly.
        debounce->start();
        timers.advance(100);
    }
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(debounce->isActive());
    timers.advance(200);
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(debounce->isActive());
    timers.advance(1000);
    EXPECT_EQ(searches, 1);
}

TEST(ManualTimersTest, ARepeatingCallbackMayStopOrDestroyItsTimer) {
    ManualTimers timers;
    int calls = 0;
    std::unique_ptr<Timer> timer;
    // Captures timer by reference because it is assigned after the lambda is built. The reset
    // destroys the timer during its own callback; 60000 has room for seven ticks of 8000, but
    // three run.
    timer = timers.repeating(8000, [&] {
        if (++calls == 3)
            timer.reset();
    });
    timers.advance(60000);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(QtTimersTest, SingleShotAndRepeatingRunOnTheEventLoop) {
    QtTimers timers;
    int shots = 0;
    int ticks = 0;
    auto* dead = new QObject;
    // Adds 100 so that a call for the dead object can never leave shots at the expected 1.
    timers.singleShot(5, dead, [&] { shots += 100; });
    delete dead;
    QObject alive;
    timers.singleShot(5, &alive, [&] { ++shots; });
    auto tick = timers.repeating(5, [&] { ++ticks; });
    EXPECT_TRUE(tick->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shots == 1 && ticks >= 3; }, 5000));
    tick->stop();
    const int stoppedAt = ticks;
    // Waits six intervals, long enough for a timer that is still running to show itself.
    QTest::qWait(30);
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_EQ(shots, 1);
}

TEST(FixedClockTest, TodayIsTheUtcDateAndClockTimeIsLocal) {
    FixedClock clock;
    EXPECT_EQ(clock.today(), QStringLiteral("2025-09-15"));
    // 23:30 UTC on the 15th: still the 15th for "today", whatever the zone.
    clock.set(QDateTime(QDate(2025, 9, 15), QTime(23, 30), QTimeZone::utc()));
    EXPECT_EQ(clock.today(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(clock.clockTime(), clock.now().toLocalTime().time().toString(QStringLiteral("HH:mm")));
    // One hour after 23:30 UTC is 00:30 on the next day, so the date moves on.
    clock.advanceSeconds(3600);
    EXPECT_EQ(clock.today(), QStringLiteral("2025-09-16"));
    clock.advanceDays(-1);
    EXPECT_EQ(clock.today(), QStringLiteral("2025-09-15"));
}

} // namespace
