#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::store {
class DbService;
}
namespace brevaro::runtime {
class KeyValueStore;
class Clock;
} // namespace brevaro::runtime

namespace brevaro::sync {

class ApiClient;

// What a screen shows from a cached server view.
struct DisplayResult {
    QJsonValue payload = QJsonValue::Null; // null when there is nothing to show
    std::optional<QString> fetchedAt;
    bool fromCache = false;
    std::optional<QString> error;
};

struct Snapshot {
    QJsonValue payload;
    QString fetchedAt;
};

// A server-only view kept as one snapshot row per school, shown offline or
// when the server cannot be reached.
class CachedView {
public:
    // What a failure of the local snapshot table does to the view.
    enum class StoreFailure {
        // The fresh answer is shown all the same; an unreadable snapshot
        // becomes databaseUnavailableMessage.
        Tolerated,
        // A failure to store or read back the fresh answer counts as a failed
        // request, and an unreadable snapshot reaches the screen as an error.
        FailsTheView,
    };
    struct Config {
        QString tableName;
        QString apiPath;
        QString fetchErrorMessage = QStringLiteral("Impossible de charger l’Accueil.");
        StoreFailure storeFailure = StoreFailure::Tolerated;
    };

    static inline const QString noSchoolMessage = QStringLiteral("Aucun établissement associé à ce compte.");
    static inline const QString offlineNoDataMessage =
        QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil.");
    static inline const QString databaseUnavailableMessage = QStringLiteral(
        "Base de données locale indisponible : les données hors ligne ne peuvent pas être lues.");

    // tableName must be one of the six snapshot tables; any other name makes
    // every database operation fail, as table names are never taken from input.
    CachedView(Config config, store::DbService* db, ApiClient* api, runtime::KeyValueStore* storage,
               const runtime::Clock* clock = nullptr);

    const Config& config() const { return m_config; }

    // The school of the signed-in user; 0 when none.
    qint64 activeEtablissementId() const;

    // Writes the snapshot row with the current time; throws host::HostError.
    void save(qint64 etablissementId, const QJsonValue& payload, store::DbService* db = nullptr) const;
    // The snapshot, or nullopt when there is none or its payload is empty or
    // not JSON; throws host::HostError when the database fails.
    std::optional<Snapshot> load(qint64 etablissementId, store::DbService* db = nullptr) const;

    QCoro::Task<DisplayResult> loadForDisplay(bool online, store::DbService* db = nullptr) const;

private:
    // The given service, else the shared one; throws host::HostError when
    // there is none or the table is not a snapshot table.
    store::DbService* snapshotStore(store::DbService* db) const;
    // When the snapshot row was saved: what a fresh answer reports as its
    // time, without reading its payload back. Throws host::HostError.
    std::optional<QString> savedAt(qint64 etablissementId, store::DbService* db) const;
    QString nowText() const;

    Config m_config;
    store::DbService* m_db;
    ApiClient* m_api;
    runtime::KeyValueStore* m_storage;
    const runtime::Clock* m_clock;
};

// The six views the screens use.
struct CachedViews {
    CachedViews(store::DbService* db, ApiClient* api, runtime::KeyValueStore* storage,
                const runtime::Clock* clock = nullptr);

    CachedView navigation;
    CachedView strategie;
    CachedView pedagogie;
    CachedView comptable;
    CachedView depenses;
    CachedView pilotage;
};

// The active establishment id of a user record kept under oska_user.
qint64 activeEtablissementIdOf(const std::optional<QString>& userRecord);

} // namespace brevaro::sync
