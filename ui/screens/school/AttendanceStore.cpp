#include "ui/screens/school/AttendanceStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/Ids.h"
#include "ui/runtime/JsonText.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::screens::school {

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

QJsonObject markPayload(const Mark& mark) {
    return QJsonObject{{QStringLiteral("date"), mark.date},
                       {QStringLiteral("classe_id"), mark.classId},
                       {QStringLiteral("statut"), mark.status}};
}

namespace {
QString text(const QJsonObject& row, const char* key) {
    return runtime::idText(row.value(QLatin1String(key))).value_or(QString());
}
} // namespace

QList<SchoolClass> AttendanceStore::classes() const {
    QList<SchoolClass> classes;
    for (const QJsonObject& row : m_db.select(sql::classList))
        classes.append({text(row, "id"), text(row, "name")});
    return classes;
}

std::optional<QString> AttendanceStore::className(const QString& classId) const {
    const QList<QJsonObject> rows = m_db.select(sql::className, QJsonArray{classId});
    if (rows.isEmpty())
        return std::nullopt;
    return text(rows.first(), "name");
}

QList<Student> AttendanceStore::students(const QString& classId) const {
    QList<Student> students;
    for (const QJsonObject& row : m_db.select(sql::students, QJsonArray{classId}))
        students.append(
            {text(row, "id"), text(row, "first_name"), text(row, "last_name"), text(row, "class_id")});
    return students;
}

QList<Mark> AttendanceStore::wholeDayMarks(const QString& classId, const QString& date) const {
    QList<Mark> marks;
    for (const QJsonObject& row : m_db.select(sql::marks, QJsonArray{date, classId, kWholeDay}))
        marks.append({text(row, "student_id"), classId, date, text(row, "status").toLower()});
    return marks;
}

QString AttendanceStore::record(sync::SyncEngine& engine, const Mark& mark) const {
    const QList<QJsonObject> existing =
        m_db.select(sql::rowId, QJsonArray{mark.studentId, mark.date, mark.slot});
    QString id = existing.isEmpty() ? QString() : text(existing.first(), "id");
    if (id.isEmpty())
        id = runtime::uuidV4();
    const host::SqlStatement upsert{
        sql::upsert, QJsonArray{id, mark.studentId, mark.classId, mark.slot, mark.date, mark.status}};
    engine.queueMutationWith({upsert}, QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"),
                             mark.studentId, markPayload(mark));
    return id;
}

} // namespace brevaro::screens::school
