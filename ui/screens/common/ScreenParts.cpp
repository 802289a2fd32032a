/*
 * Small helpers that screens share for labels, stored values, dates and the services of their
 * context. The row and date helpers turn stored values into what a screen shows or binds, while
 * localDb() and syncEngine() turn a null pointer in the context into an exception, so callers get
 * a reference they need not test.
 */
#include "ui/screens/common/ScreenParts.h"

#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/French.h"
#include "ui/shell/AppContext.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <stdexcept>

namespace brevaro::screens::common {

QLabel* cardLine(const QString& text, const char* kitRole) {
    QLabel* label = kit::plainLabel(text);
    label->setProperty("kitRole", QLatin1String(kitRole));
    label->setWordWrap(true);
    return label;
}

bool rowFlag(const host::RowSet::Row& row, int column) {
    return row.integer(column) != 0;
}

std::optional<QString> firstRowText(const host::RowSet& rows, QLatin1StringView column) {
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0].idTextOrEmpty(rows.column(column));
}

// An explicit JSON null keeps its key in a QJsonObject, whereas inserting an undefined value would
// remove it.
QJsonValue orNull(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString shortDateOf(const QString& iso) {
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    return day.isValid() ? runtime::formatShortDate(day) : iso;
}

QString today(const shell::AppContext& context) {
    const QDateTime now = context.clock ? context.clock->now() : QDateTime::currentDateTimeUtc();
    // The UTC day can differ from the local one: 00:30 on 15 September at UTC+2 gives 14
    // September.
    return now.toUTC().date().toString(Qt::ISODate);
}

const store::DbService& localDb(const shell::AppContext& context) {
    if (!context.db)
        throw std::runtime_error("base de données locale indisponible");
    return *context.db;
}

sync::SyncEngine& syncEngine(const shell::AppContext& context) {
    if (!context.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    return *context.sync;
}

} // namespace brevaro::screens::common
