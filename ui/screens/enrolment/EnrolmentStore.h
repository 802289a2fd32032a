#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::enrolment {

// The enrolment wizard's answers in the window's session store.
inline const QString kEnrolmentStateKey = QStringLiteral("inscription_wizard_v1");

// The two statuses a pupil may have; the first is the default.
struct StudentStatus {
    QString code;
    QString label;
};
const QList<StudentStatus>& studentStatuses();
inline const QString kAssigned = QStringLiteral("AFF");

// A pupil as the wizard's state holds it, under the state's own keys.
struct Enrolment {
    QString firstName;
    QString lastName;
    QString status;
    QString birthDate;   // YYYY-MM-DD, or empty
    QString classId;     // a local class, or empty for none
    QString parentPhone; // or empty
    QString despsNumber; // or empty

    static Enrolment fromState(const QJsonObject& state);
    // An assigned pupil must carry a DESPS number.
    bool lacksDespsNumber() const;
    // The CREATE_STUDENT payload: the state's keys, those not given left out.
    QJsonObject payload() const;
};

// Inserts the local-only student row and queues its CREATE_STUDENT change in
// one transaction, so that no pupil exists here that the server will never
// hear of. Returns the new local id (a UUID). Throws, with nothing written,
// on a database failure.
QString enrolStudent(sync::SyncEngine& engine, const Enrolment& enrolment);

} // namespace brevaro::screens::enrolment
