#pragma once

#include "host/api/LocalDatabase.h"
#include "ui/kit/Style.h"

#include <QHash>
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
// How many of the statuses carry each code, read in lower case: what the
// sheet's tiles and a slot's progress both show.
QHash<QString, qint64> countByCode(const QList<QString>& statuses);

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

// The roll call by time slot reads the local timetable. Days are compared in
// lower case: a pulled "Lundi" line is a Monday lesson, as the grid shows it.
inline const QString teacherClasses = QStringLiteral(
    "SELECT DISTINCT c.id, c.name FROM classes c JOIN schedules s ON s.class_id = c.id "
    "WHERE s.enseignant_id = $1 AND lower(s.day_of_week) = $2 ORDER BY c.name");
// A line whose slot is unknown here has no `ordre` and comes first.
inline const QString teacherLessons = QStringLiteral(
    "SELECT s.creneau_id, s.subject_name, s.start_time, s.end_time, k.libelle "
    "FROM schedules s LEFT JOIN schedule_creneaux k ON k.id = s.creneau_id "
    "WHERE s.class_id = $1 AND s.enseignant_id = $2 AND lower(s.day_of_week) = $3 "
    "ORDER BY k.ordre, s.start_time");
inline const QString slotStatuses =
    QStringLiteral("SELECT status FROM attendances WHERE class_id = $1 AND date = $2 AND creneau_id = $3");
inline const QString slotLabel = QStringLiteral("SELECT libelle FROM schedule_creneaux WHERE id = $1");
} // namespace sql

// The French lower-case weekday of a YYYY-MM-DD date, as the timetable stores it.
QString weekdayOf(const QString& isoDate);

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

// The outbox payload of a mark: exactly date, classe_id and statut, and
// creneau_id for a slot mark (see runtime::payloadId); a whole-day mark has
// no creneau_id.
QJsonObject markPayload(const Mark& mark);

// One lesson of a teacher's day in a class, with what was marked for it.
struct Lesson {
    QString slotId;
    QString label; // the slot's libelle, else "start–end"
    QString subject;
    QString startTime;
    QString endTime;
    qint64 rows = 0; // stored marks of the class, date and slot
    QHash<QString, qint64> counts; // per status code, lower case
    bool done() const { return rows > 0; }
};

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
    // Every mark of the class on that date and slot, its status in lower
    // case whatever case it was stored in.
    QList<Mark> marks(const QString& classId, const QString& date, const QString& slot = kWholeDay) const;

    // The classes the teacher has a lesson in on that weekday ("lundi" …).
    QList<SchoolClass> teacherClasses(const QString& teacherId, const QString& weekday) const;
    // The teacher's lessons in the class on the date's weekday, each with its
    // progress on that date; lines without a slot are left out.
    QList<Lesson> lessons(const QString& classId, const QString& teacherId, const QString& date) const;
    std::optional<QString> slotLabel(const QString& slotId) const;

    // Writes the mark's row and queues its MARK_ATTENDANCE change in one
    // transaction, so a crash never keeps a mark the server will not hear of.
    // Returns the row's id (the existing one, or a new UUID).
    QString record(sync::SyncEngine& engine, const Mark& mark) const;

private:
    const store::DbService& m_db;
};

} // namespace brevaro::screens::school
