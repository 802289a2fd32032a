#pragma once

#include "ui/runtime/Clock.h"

#include <QTimeZone>

namespace brevaro::runtime::testing {

// A clock that stands still until the test moves it. The default instant is
// Monday 15 September 2025, 08:30 UTC.
class FixedClock final : public Clock {
public:
    FixedClock()
        : m_now(QDate(2025, 9, 15), QTime(8, 30), QTimeZone::utc()) {}
    explicit FixedClock(QDateTime now)
        : m_now(std::move(now)) {}

    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceDays(qint64 days) { m_now = m_now.addDays(days); }

private:
    QDateTime m_now;
};

} // namespace brevaro::runtime::testing
