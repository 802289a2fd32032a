#pragma once

#include "host/api/LocalDatabase.h"
#include "ui/kit/Style.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::school {

// The slot value of a whole-day mark; slot roll calls write their slot id instead.
inline const QString kWholeDay = QStringLiteral("journee");

// The four marks a roll call offers, always in this order.
struct AttendanceStatus {
    QString code;         // stored lower case
    QString buttonLabel;  // "Présent"
    QString counterLabel; // "Présents"
    kit::Tone tone;
};
const QList<AttendanceStatus>& attendanceStatuses();
// The pill tone of a stored status read in lower case; grey for anything
// that is not one of the four (a server status, "justified" …).
kit::Tone statusTone(const QString& lowerCaseStatus);

// The statements of the roll call, in the order the screens run them.
namespace sql {
inline const QString classList = QStringLiteral("SELECT id, name FROM classes ORDER BY name");
inline const QString className = QStringLiteral("SELECT name FROM classes WHERE id = $1");
inline const QString students = QStringLiteral("SELECT id, first_name, last_name, class_id FROM students "
                                               "WHERE class_id = $1 ORDER BY last_name, first_name");
inline const QString marks = QStringLiteral(
    "SELECT student_id, status FROM attendances WHERE date = $1 AND class_id = $2 AND creneau_id = $3");
inline const QString rowId =
    QStringLiteral("SELECT id FROM attendances WHERE student_id = $1 AND date = $2 AND creneau_id = $3");
// The row keeps its id and server revision on conflict: the key is
// (student, date, slot), not the class.
inline const QString upsert = QStringLiteral(
    "INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
    "VALUES ($1, $2, $3, $4, $5, $6, 0) ON CONFLICT (student_id, date, creneau_id) DO UPDATE SET "
    "status = excluded.status, class_id = excluded.class_id, is_synced = 0");
} // namespace sql

struct Mark {
    QString studentId;
    QString classId;
    QString date; // YYYY-MM-DD
    QString status;
    QString slot = kWholeDay;
};

// The outbox payload of a whole-day mark: exactly date, classe_id and statut.
QJsonObject markPayload(const Mark& mark);

// Writes the mark's row and queues its MARK_ATTENDANCE change in one
// transaction, so a crash never keeps a mark the server will not hear of.
// Returns the row's id (the existing one, or a new UUID). Throws on failure.
QString recordMark(const store::DbService& db, sync::SyncEngine& engine, const Mark& mark);

} // namespace brevaro::screens::school
