#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::enrolment {

// The pre-enrolment wizard's answers in the window's session store.
inline const QString kPreEnrolmentStateKey = QStringLiteral("preinscription_wizard_v1");
// The last submission, for its follow-up screen.
inline const QString kFollowUpKey = QStringLiteral("preinscription_suivi_v1");

// A level a family may ask for.
struct Level {
    qint64 id = 0;
    QString code;
    QString label;
};

// The pre-enrolment's reads and writes of offline.db. Every call throws on a
// database failure.
class PreEnrolmentStore {
public:
    explicit PreEnrolmentStore(const store::DbService& db)
        : m_db(db) {}

    // The levels pulled for offline use, by label.
    QList<Level> levels() const;
    // Writes the whole wizard state as the one draft row, "active".
    void saveDraft(const QJsonObject& state) const;
    void deleteDraft() const;

private:
    const store::DbService& m_db;
};

// Levels as the server's options answer lists them (`data.niveaux`).
QList<Level> levelsFromOptions(const QJsonValue& answer);

// The first of steps 1 to 6 (1-based) whose required answers the state
// lacks, or 0 when the file is complete. A file is never sent without them:
// offline, the server would refuse it and stop every later push.
int firstIncompleteStep(const QJsonObject& state);

// The file as the server takes it, with the parent's passwords.
QJsonObject submissionPayload(const QJsonObject& state, const QString& password, const QString& confirmation);

// Queues the CREATE_PREINSCRIPTION change and deletes the draft in one
// transaction. Throws, with nothing written, on a database failure.
void queuePreEnrolment(sync::SyncEngine& engine, const QJsonObject& payload);

} // namespace brevaro::screens::enrolment
