/*
 * Supplies the four roll-call statuses and records a mark by looking up its row id, building the
 * upsert, and handing that statement to the sync engine along with the JSON payload for the
 * server.
 */
#include "ui/screens/school/Attendance.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/Ids.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::screens::school {

const QList<AttendanceStatus>& attendanceStatuses() {
    static const QList<AttendanceStatus> statuses{
        {QStringLiteral("present"), QStringLiteral("Présent"), QStringLiteral("Présents"), kit::Tone::Green},
        {QStringLiteral("absent"), QStringLiteral("Absent"), QStringLiteral("Absents"), kit::Tone::Red},
        {QStringLiteral("retard"), QStringLiteral("Retard"), QStringLiteral("Retards"), kit::Tone::Amber},
        {QStringLiteral("excuse"), QStringLiteral("Excusé"), QStringLiteral("Excusés"), kit::Tone::Green},
    };
    return statuses;
}

// The comparison is exact, so "absent" gives Red while "Absent" falls through to Neutral.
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

QString recordMark(const store::DbService& db, sync::SyncEngine& engine, const Mark& mark) {
    const QList<QJsonObject> existing =
        db.select(sql::rowId, QJsonArray{mark.studentId, mark.date, mark.slot});
    // Reusing the stored id keeps the returned id equal to the row's, because the upsert leaves id
    // unchanged on conflict.
    QString id = existing.isEmpty() ? QString() : kit::idText(existing.first().value(QStringLiteral("id")));
    if (id.isEmpty())
        id = runtime::uuidV4();
    const host::SqlStatement upsert{
        sql::upsert, QJsonArray{id, mark.studentId, mark.classId, mark.slot, mark.date, mark.status}};
    // The change is queued under the student's id; the row's id is in the upsert but not in the
    // payload.
    engine.queueMutationWith({upsert}, QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"),
                             mark.studentId, markPayload(mark));
    return id;
}

} // namespace brevaro::screens::school
