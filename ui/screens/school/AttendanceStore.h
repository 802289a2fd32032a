#pragma once

#include "host/api/LocalDatabase.h"
#include "ui/kit/Style.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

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
    QChar key; // marks the focused row from the keyboard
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

struct SchoolClass {
    QString id;
    QString name;
};

struct Student {
    QString id;
    QString firstName;
    QString lastName;
    QString classId;
    // "Ba Moussa": last name, a space, first name.
    QString displayName() const { return lastName + QLatin1Char(' ') + firstName; }
};

struct Mark {
    QString studentId;
    QString classId;
    QString date; // YYYY-MM-DD
    QString status;
    QString slot = kWholeDay;
};

// The outbox payload of a whole-day mark: exactly date, classe_id and statut.
QJsonObject markPayload(const Mark& mark);

// The roll call's reads and writes of offline.db. Every call throws on a
// database failure.
class AttendanceStore {
public:
    explicit AttendanceStore(const store::DbService& db)
        : m_db(db) {}

    QList<SchoolClass> classes() const;
    // The class's name, or nothing when the class is not in the local table.
    std::optional<QString> className(const QString& classId) const;
    // Sorted by last name, then first name.
    QList<Student> students(const QString& classId) const;
    // Every whole-day mark of the class on that date, its status in lower
    // case whatever case it was stored in.
    QList<Mark> wholeDayMarks(const QString& classId, const QString& date) const;

    // Writes the mark's row and queues its MARK_ATTENDANCE change in one
    // transaction, so a crash never keeps a mark the server will not hear of.
    // Returns the row's id (the existing one, or a new UUID).
    QString record(sync::SyncEngine& engine, const Mark& mark) const;

private:
    const store::DbService& m_db;
};

} // namespace brevaro::screens::school
