#pragma once

#include "host/api/LocalDatabase.h"
#include "ui/sync/SyncResult.h"

#include <QFuture>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::store {
class DbService;
}
namespace brevaro::runtime {
class KeyValueStore;
class NetworkFlag;
} // namespace brevaro::runtime

namespace brevaro::sync {

class ApiClient;

// The single synchronisation engine of the interface: the outbox, the push,
// the pull, the single-run guard, the terminal revocation and the receipt-book
// allocation. It lives on the GUI thread; bulk database work runs on worker
// threads and is awaited.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    SyncEngine(store::DbService* db, ApiClient* api, runtime::KeyValueStore* storage,
               runtime::NetworkFlag* network, QObject* parent = nullptr);
    ~SyncEngine() override;

    // Queues one change for the server; returns its client_mutation_id. The
    // caller writes its own local row first. Throws host::HostError when the
    // outbox row cannot be written. When the network is available a run is
    // started without waiting for it.
    QString queueMutation(const QString& entityType, const QString& action,
                          const std::optional<QString>& entityId, const QJsonValue& payload);

    // As queueMutation, but the caller's own statements and the outbox row are
    // written in one transaction, so a crash can never keep one without the other.
    QString queueMutationWith(const QList<host::SqlStatement>& localWrites, const QString& entityType,
                              const QString& action, const std::optional<QString>& entityId,
                              const QJsonValue& payload);

    // One change and the caller's own statements that go with it.
    struct QueuedChange {
        QList<host::SqlStatement> localWrites;
        QString entityType;
        QString action;
        std::optional<QString> entityId;
        QJsonValue payload;
    };
    // Several changes, each with its statements, in one transaction: a session
    // of records is kept whole or not at all. Returns the client_mutation_ids in
    // order; throws host::HostError, with nothing written, on any failure.
    QStringList queueMutationsWith(const QList<QueuedChange>& changes);

    // The outbox insert for a change, for callers that assemble their own batch.
    static host::SqlStatement outboxInsert(const QString& clientMutationId, const QString& entityType,
                                           const QString& action, const std::optional<QString>& entityId,
                                           const QJsonValue& payload);

    // Starts a run or joins the one in progress; never throws.
    QCoro::Task<SyncResult> triggerSync();
    bool isRunning() const { return m_current != nullptr; }

    // Asks the server for a new receipt book and stores it; false when
    // offline or on any failure.
    QCoro::Task<bool> allocateReceiptBook();

signals:
    void runStarted();
    void runFinished(brevaro::sync::SyncResult result);
    // The terminal was revoked and the session removed: the shell shows the
    // sign-in screen.
    void reloadRequested();

private:
    QCoro::Task<SyncResult> run();
    QCoro::Task<void> push();
    QCoro::Task<void> pull();
    void revoke();
    void startDetachedSync();

    store::DbService* m_db;
    ApiClient* m_api;
    runtime::KeyValueStore* m_storage;
    runtime::NetworkFlag* m_network;
    // The run in progress: its result once known, and the triggers waiting
    // for it. Joiners are resumed directly when the run ends, in the order
    // they came.
    struct RunState;
    struct JoinRun;
    std::shared_ptr<RunState> m_current;
    // The latest worker-thread task, waited for on destruction.
    QFuture<void> m_work;
};

} // namespace brevaro::sync
