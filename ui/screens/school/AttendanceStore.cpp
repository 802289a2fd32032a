/*
 * Reads the roll call's tables into classes, students, marks and lessons, and records new marks.
 * AttendanceStore keeps only a reference to the database service, so that service must outlive it.
 * Reads run their statement directly, while record() builds an upsert and passes it to the sync
 * engine with the payload from markPayload(). Statuses are lowered by marks() and countByCode(),
 * which lets statusTone() and the counters compare them with the lower-case codes.
 */
#include "ui/screens/school/AttendanceStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Ids.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QDate>

namespace brevaro::screens::school {

using namespace Qt::StringLiterals;
using common::firstRowText;

// Positions in this list matter as well as codes: the sheet's tiles and its row actions both index
// into it. The list is built on the first call, and later calls return the same object.
const QList<AttendanceStatus>& attendanceStatuses() {
    static const QList<AttendanceStatus> statuses{
        {QStringLiteral("present"), QStringLiteral("Présent"), QStringLiteral("Présents"), kit::Tone::Green,
         QLatin1Char('P')},
        {QStringLiteral("absent"), QStringLiteral("Absent"), QStringLiteral("Absents"), kit::Tone::Red,
         QLatin1Char('A')},
        {QStringLiteral("retard"), QStringLiteral("Retard"), QStringLiteral("Retards"), kit::Tone::Amber,
         QLatin1Char('R')},
        {QStringLiteral("excuse"), QStringLiteral("Excusé"), QStringLiteral("Excusés"), kit::Tone::Green,
         QLatin1Char('E')},
    };
    return statuses;
}

kit::Tone statusTone(const QString& lowerCaseStatus) {
    for (const AttendanceStatus& s : attendanceStatuses()) {
        if (s.code == lowerCaseStatus)
            return s.tone;
    }
    return kit::Tone::Neutral;
}

// A code starts at 0 on first access, so {"absent", "Absent", "present"} gives absent 2 and
// present 1. A status outside the four gets its own entry.
QHash<QString, qint64> countByCode(const QList<QString>& statuses) {
    QHash<QString, qint64> counts;
    for (const QString& status : statuses)
        ++counts[status.toLower()];
    return counts;
}

// Qt numbers the days from Monday 1 to Sunday 7. A text that is not a valid date gives an empty
// weekday.
QString weekdayOf(const QString& isoDate) {
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    return date.isValid() ? runtime::weekdayName(date.dayOfWeek()) : QString();
}

QJsonObject markPayload(const Mark& mark) {
    QJsonObject payload{{QStringLiteral("date"), mark.date},
                        {QStringLiteral("classe_id"), mark.classId},
                        {QStringLiteral("statut"), mark.status}};
    // A slot the server does not know yet (made on this terminal) goes as
    // text: left out, the server would take the mark for the whole day's.
    if (const std::optional<QJsonValue> slot = runtime::payloadId(mark.slot))
        payload.insert(QStringLiteral("creneau_id"), *slot);
    return payload;
}

namespace {
// A class's id and name, as the class lists read them.
QList<SchoolClass> classesOf(const host::RowSet& rows) {
    const int id = rows.column("id"_L1), name = rows.column("name"_L1);
    return rows.records<SchoolClass>([&](const auto& row) -> SchoolClass {
        return {row.idTextOrEmpty(id), row.idTextOrEmpty(name)};
    });
}
} // namespace

QList<SchoolClass> AttendanceStore::classes() const {
    return classesOf(m_db.read(sql::classList));
}

std::optional<QString> AttendanceStore::className(const QString& classId) const {
    return firstRowText(m_db.read(sql::className, QJsonArray{classId}), "name"_L1);
}

QList<Student> AttendanceStore::students(const QString& classId) const {
    const host::RowSet rows = m_db.read(sql::students, QJsonArray{classId});
    const int id = rows.column("id"_L1), firstName = rows.column("first_name"_L1),
              lastName = rows.column("last_name"_L1), klass = rows.column("class_id"_L1);
    return rows.records<Student>([&](const auto& row) -> Student {
        return {row.idTextOrEmpty(id), row.idTextOrEmpty(firstName), row.idTextOrEmpty(lastName),
                row.idTextOrEmpty(klass)};
    });
}

QList<Mark> AttendanceStore::marks(const QString& classId, const QString& date, const QString& slot) const {
    // The values follow the statement's $1 date, $2 class, $3 slot; slotStatuses, used in
    // lessons(), takes the class first.
    const host::RowSet rows = m_db.read(sql::marks, QJsonArray{date, classId, slot});
    const int student = rows.column("student_id"_L1), status = rows.column("status"_L1);
    return rows.records<Mark>([&](const auto& row) -> Mark {
        // Class, date and slot come from the arguments, since the query already filtered on them.
        return {row.idTextOrEmpty(student), classId, date, row.idTextOrEmpty(status).toLower(), slot};
    });
}

QList<SchoolClass> AttendanceStore::teacherClasses(const QString& teacherId, const QString& weekday) const {
    return classesOf(m_db.read(sql::teacherClasses, QJsonArray{teacherId, weekday}));
}

QList<Lesson> AttendanceStore::lessons(const QString& classId, const QString& teacherId,
                                       const QString& date) const {
    const host::RowSet rows = m_db.read(sql::teacherLessons, QJsonArray{classId, teacherId, weekdayOf(date)});
    const int slot = rows.column("creneau_id"_L1), label = rows.column("libelle"_L1),
              subject = rows.column("subject_name"_L1), start = rows.column("start_time"_L1),
              end = rows.column("end_time"_L1);
    QList<Lesson> lessons;
    for (const auto row : rows) {
        Lesson lesson{.slotId = row.idTextOrEmpty(slot),
                      .label = row.idTextOrEmpty(label),
                      .subject = row.idTextOrEmpty(subject),
                      .startTime = row.idTextOrEmpty(start),
                      .endTime = row.idTextOrEmpty(end)};
        // Marks are found by slot, so a line without one has no progress to look up.
        if (lesson.slotId.isEmpty())
            continue;
        // The left join gives no libelle for a slot unknown here; a lesson from 08:00 to 09:00 is
        // then labelled "08:00–09:00".
        if (lesson.label.isEmpty())
            lesson.label = lesson.startTime + QStringLiteral("–") + lesson.endTime;
        const host::RowSet marks = m_db.read(sql::slotStatuses, QJsonArray{classId, date, lesson.slotId});
        const int status = marks.column("status"_L1);
        QList<QString> statuses;
        statuses.reserve(marks.size());
        for (const auto mark : marks)
            statuses.append(mark.idTextOrEmpty(status));
        // This counts every stored mark, even one with a status outside the four codes, so done()
        // can hold while those codes all count 0.
        lesson.rows = statuses.size();
        lesson.counts = countByCode(statuses);
        lessons.append(lesson);
    }
    return lessons;
}

std::optional<QString> AttendanceStore::slotLabel(const QString& slotId) const {
    return firstRowText(m_db.read(sql::slotLabel, QJsonArray{slotId}), "libelle"_L1);
}

QString AttendanceStore::record(sync::SyncEngine& engine, const Mark& mark) const {
    const host::RowSet existing = m_db.read(sql::rowId, QJsonArray{mark.studentId, mark.date, mark.slot});
    QString id = firstRowText(existing, "id"_L1).value_or(QString());
    // A second mark for the same student, date and slot reuses the stored id; a first one gets a
    // new UUID.
    if (id.isEmpty())
        id = runtime::uuidV4();
    const host::SqlStatement upsert{
        sql::upsert, QJsonArray{id, mark.studentId, mark.classId, mark.slot, mark.date, mark.status}};
    // Nothing has been written up to here. The upsert is handed over unexecuted, because running
    // it separately would break its pairing with the queued change.
    engine.queueMutationWith({upsert}, QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"),
                             mark.studentId, markPayload(mark));
    return id;
}

} // namespace brevaro::screens::school
