#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace brevaro::store {
class DbService;
}

namespace brevaro::screens::enrolment {

// The pre-enrolment wizard's answers in the window's session store.
inline const QString kPreEnrolmentStateKey = QStringLiteral("preinscription_wizard_v1");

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

private:
    const store::DbService& m_db;
};

// Levels as the server's options answer lists them (`data.niveaux`).
QList<Level> levelsFromOptions(const QJsonValue& answer);

} // namespace brevaro::screens::enrolment
