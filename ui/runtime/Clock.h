#pragma once

#include <QDateTime>
#include <QString>

namespace brevaro::runtime {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Today as the UTC date YYYY-MM-DD.
    QString today() const { return now().toUTC().date().toString(Qt::ISODate); }
    // The local clock time HH:MM.
    QString clockTime() const { return now().toLocalTime().time().toString(QStringLiteral("HH:mm")); }
};

} // namespace brevaro::runtime
