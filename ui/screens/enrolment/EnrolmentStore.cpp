/*
 * Turns the wizard's stored answers into a pupil and writes that pupil to the local database.
 * Enrolment::fromState reads the session state's JSON keys and payload() writes the same keys out
 * again, so a renamed key must change in both. enrolStudent puts one fresh id on the student row
 * and on the queued change, and hands the two to writeRecord as a single record.
 */
#include "ui/screens/enrolment/EnrolmentStore.h"

#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/store/Sql.h"

#include <QJsonArray>

namespace brevaro::screens::enrolment {

namespace {

// Local only until the server's answer gives the pupil its server id.
constexpr store::Sql kInsertStudent("INSERT INTO students (id, first_name, last_name, class_id, revision_id, "
                                    "is_local_only) VALUES ($1, $2, $3, $4, 0, 1)");

// An empty text is bound as null, so a pupil without a class has no class id rather than an empty
// one.
QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

const QList<StudentStatus>& studentStatuses() {
    static const QList<StudentStatus> statuses{
        {QStringLiteral("NAFF"), QStringLiteral("Non affecté (NAFF)")},
        {kAssigned, QStringLiteral("Affecté (AFF)")},
    };
    return statuses;
}

// A missing key or a value that is not a string reads as empty text, so an emptied state gives an
// empty Enrolment, not an error.
Enrolment Enrolment::fromState(const QJsonObject& state) {
    const auto text = [&state](const char* key) { return state.value(QLatin1String(key)).toString(); };
    return {.firstName = text("first_name"),
            .lastName = text("last_name"),
            .status = text("statut_eleve"),
            .birthDate = text("date_naissance"),
            .classId = text("class_id"),
            .parentPhone = text("telephone_parent"),
            .despsNumber = text("matricule_desps")};
}

// A number made of spaces counts as missing. With a status other than kAssigned, the empty one
// included, the answer is false.
bool Enrolment::lacksDespsNumber() const {
    return status == kAssigned && despsNumber.trimmed().isEmpty();
}

QJsonObject Enrolment::payload() const {
    QJsonObject payload;
    const auto put = [&payload](const char* key, const QString& value) {
        if (!value.isEmpty())
            payload.insert(QLatin1String(key), value);
    };
    put("first_name", firstName);
    put("last_name", lastName);
    put("class_id", classId);
    put("statut_eleve", status);
    put("date_naissance", birthDate);
    put("telephone_parent", parentPhone);
    put("matricule_desps", despsNumber);
    return payload;
}

QString enrolStudent(sync::SyncEngine& engine, const Enrolment& enrolment) {
    const QString id = runtime::uuidV4();
    // The array follows $1 to $4 of kInsertStudent. Status, birth date, telephone and DESPS number
    // are not in the row; they travel in the payload.
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertStudent,
                    QJsonArray{id, enrolment.firstName, enrolment.lastName, orNull(enrolment.classId)}},
            .alongside = {},
            .change = {QStringLiteral("student"), QStringLiteral("CREATE_STUDENT"), id, enrolment.payload()},
        });
    return id;
}

} // namespace brevaro::screens::enrolment
