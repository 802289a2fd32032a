/*
 * Keeps the local database and the server in step: local changes wait as outbox rows until a run
 * sends them, then the server's data is fetched and applied. Queuing a change while online starts
 * a run through triggerSync(), which allows one run at a time and shares its result with callers
 * that arrive meanwhile. A run awaits push() and then pull(), whose database work happens on
 * worker threads. The engine can be destroyed during any of these waits, so the coroutines hold a
 * QPointer and test it before using members again. A revoked terminal has its local queues and
 * credentials erased.
 */
#include "ui/sync/SyncEngine.h"

#include "host/api/HostError.h"
#include "ui/runtime/JsonText.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/runtime/Log.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/OutboxPush.h"
#include "ui/sync/PullApply.h"
#include "ui/sync/ReceiptBook.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <qcoro/qcorofuture.h>
#include <vector>

namespace brevaro::sync {

QString SyncResult::statusText() const {
    switch (status) {
    case Status::Synced:
        return QStringLiteral("synced");
    case Status::Offline:
        return QStringLiteral("offline");
    case Status::Unauthenticated:
        return QStringLiteral("unauthenticated");
    case Status::Failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new status is not handled above.
    return {};
}

// State of one run, shared by the coroutine that performs it and those that wait for it. Shared
// ownership keeps it alive after m_current is reset or the engine is destroyed.
struct SyncEngine::RunState {
    // Empty while the run is in progress; it must be filled before a waiter is resumed, because
    // JoinRun::await_resume() dereferences it unchecked.
    std::optional<SyncResult> result;
    std::vector<std::coroutine_handle<>> waiters;
};

// Awaitable that suspends a caller until the run in its state has ended. It keeps its own
// reference to the state and never touches the engine, so a waiter can still collect its result
// after the engine is gone.
struct SyncEngine::JoinRun {
    std::shared_ptr<RunState> state;
    bool await_ready() const noexcept { return state->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    SyncResult await_resume() const { return *state->result; }
};

namespace {

const QString kUserKey = QStringLiteral("oska_user");
const QString kDefaultFailure = QStringLiteral("Synchronisation impossible.");

// A failure of the local half of a run (reading or writing the store).
class LocalFailure : public RequestFailure {
public:
    using RequestFailure::RequestFailure;
};

// The two known exception types carry their message as a QString, so they are tried before what(),
// which is decoded as UTF-8.
QString messageOf(const std::exception& e) {
    if (auto* failure = dynamic_cast<const RequestFailure*>(&e))
        return failure->message();
    if (auto* hostError = dynamic_cast<const host::HostError*>(&e))
        return hostError->message();
    return QString::fromUtf8(e.what());
}

// Status 403 alone is not enough, since it can also refuse a single request; the server's message
// must contain the word too. The match is case-sensitive and depends on the server's wording, and
// a positive answer leads push() to erase local data.
bool isRevocation(const ApiError& e) {
    return e.status() == 403 && e.message().contains(QStringLiteral("révoqué"));
}

} // namespace

SyncEngine::SyncEngine(store::DbService* db, ApiClient* api, runtime::KeyValueStore* storage,
                       runtime::NetworkFlag* network, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_api(api)
    , m_storage(storage)
    , m_network(network) {
    // Registers the type with Qt's meta-object system so that SyncResult can travel through queued
    // signal connections.
    qRegisterMetaType<SyncResult>();
}

SyncEngine::~SyncEngine() {
    // A worker may still be writing through the database service, which
    // outlives the engine only by the owner's care: let it finish first.
    m_work.waitForFinished();
}

// Builds the outbox row without running it, so that it can share a batch with the local writes it
// describes. The bound values follow the column order, where entity_id comes before action, unlike
// the parameters. A missing entityId is stored as SQL NULL, and the payload as JSON text.
host::SqlStatement SyncEngine::outboxInsert(const QString& clientMutationId, const QString& entityType,
                                            const QString& action, const std::optional<QString>& entityId,
                                            const QJsonValue& payload) {
    return {
        QStringLiteral("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, "
                       "payload, status) VALUES ($1, $2, $3, $4, $5, 'PENDING')"),
        QJsonArray{clientMutationId, entityType,
                   entityId ? QJsonValue(*entityId) : QJsonValue(QJsonValue::Null), action,
                   QString::fromUtf8(runtime::toJsonText(payload))}};
}

QString SyncEngine::queueMutation(const QString& entityType, const QString& action,
                                  const std::optional<QString>& entityId, const QJsonValue& payload) {
    return queueMutationWith({}, entityType, action, entityId, payload);
}

QString SyncEngine::queueMutationWith(const QList<host::SqlStatement>& localWrites, const QString& entityType,
                                      const QString& action, const std::optional<QString>& entityId,
                                      const QJsonValue& payload) {
    // One change in gives one id out, so first() has an element.
    return queueMutationsWith({{localWrites, entityType, action, entityId, payload}}).first();
}

// Returns one new mutation id per change, in the order of the input. All statements go to the
// database in one call, and a failure there propagates to the caller before a sync is started.
QStringList SyncEngine::queueMutationsWith(const QList<QueuedChange>& changes) {
    QStringList ids;
    QList<host::SqlStatement> all;
    for (const QueuedChange& change : changes) {
        ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        qCInfo(runtime::logOutbox).noquote() << QStringLiteral("Mise en file d'attente de la mutation : ") +
                                                    change.action + QStringLiteral(" sur ") +
                                                    change.entityType;
        // The local writes of a change come before its outbox row, and the changes keep their
        // order.
        all.append(change.localWrites);
        all.append(
            outboxInsert(ids.last(), change.entityType, change.action, change.entityId, change.payload));
    }
    if (!m_db)
        throw host::HostError(QStringLiteral("Base de données locale indisponible."));
    // Every change adds at least its outbox row, so this is empty only when no change was given.
    if (all.isEmpty())
        return ids;
    if (all.size() == 1)
        m_db->execute(all.first().sql, all.first().values);
    else
        m_db->executeBatch(all);
    if (m_network && m_network->isOnline())
        startDetachedSync();
    return ids;
}

void SyncEngine::startDetachedSync() {
    // The task runs on by itself once this handle is dropped.
    auto task = triggerSync();
    Q_UNUSED(task);
}

QCoro::Task<SyncResult> SyncEngine::triggerSync() {
    // Tested before the network and the token: a caller that arrives during a run waits for it
    // even if the connection has just dropped.
    if (m_current) {
        // Join the run in progress: every trigger during a run gets its result.
        JoinRun join{m_current};
        const SyncResult shared = co_await join;
        co_return shared;
    }
    if (m_network && !m_network->isOnline()) {
        qCInfo(runtime::logSync).noquote() << "Réseau indisponible. Synchronisation reportée.";
        co_return SyncResult::offline();
    }
    // The token is read anew on each trigger, so signing in or out takes effect at the next run.
    // The network is checked first, so a terminal that is both offline and signed out reports
    // offline.
    const auto token = m_storage ? m_storage->read(ApiClient::tokenKey) : std::nullopt;
    if (!token || token->isEmpty())
        co_return SyncResult::unauthenticated();

    auto state = std::make_shared<RunState>();
    // Set before runStarted is emitted, so a slot that calls triggerSync() joins this run and does
    // not start a second one.
    m_current = state;
    emit runStarted();
    QPointer<SyncEngine> self(this);
    auto running = run();
    SyncResult result = co_await std::move(running);
    // Stored in the shared state and not in a member, as the engine may have been destroyed during
    // the wait; the waiters still need an answer in that case.
    state->result = result;
    if (self) {
        // Cleared before runFinished is emitted, so a slot that triggers again gets a new run and
        // not the one that has just ended.
        m_current.reset();
        emit runFinished(result);
    }
    // The list is moved out first because a resumed coroutine runs at once, inside this loop, and
    // may call back into the engine. The loop itself uses only locals.
    const auto waiters = std::move(state->waiters);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
    co_return result;
}

// Turns every exception of the two halves into a failed result. If one escaped, triggerSync()
// would skip its clean-up, m_current would stay set and later callers would wait on a run that
// never ends.
QCoro::Task<SyncResult> SyncEngine::run() {
    QString message;
    try {
        QPointer<SyncEngine> self(this);
        // Local changes go up before server data comes down. A push that throws skips the pull, so
        // the failed run does not apply server rows over changes that were not delivered.
        auto pushing = push();
        co_await std::move(pushing);
        if (!self)
            co_return SyncResult::failed(kDefaultFailure);
        auto pulling = pull();
        co_await std::move(pulling);
        co_return SyncResult::synced();
    } catch (const std::exception& e) {
        message = messageOf(e);
    } catch (...) {
        // An exception of unknown type has no message to show; the empty text selects the default
        // one below.
        message.clear();
    }
    qCWarning(runtime::logSync).noquote() << "Erreur lors de la synchronisation globale :" << message;
    co_return SyncResult::failed(message.isEmpty() ? kDefaultFailure : message);
}

// Sends the waiting outbox rows in three steps: a worker prepares rows and body, the request
// delivers them, and a second worker records the server's results. The rows are recorded only
// after a valid answer, so a failure before that leaves them to be sent again.
QCoro::Task<void> SyncEngine::push() {
    qCInfo(runtime::logSync).noquote() << "Début du Push (Envoi des modifications locales)...";
    if (!m_db || !m_api)
        throw LocalFailure(QStringLiteral("Base de données locale indisponible."));
    QPointer<SyncEngine> self(this);
    // The workers capture this pointer and not the engine, so they touch no engine member from
    // another thread.
    const store::DbService* db = m_db;
    // Every awaited task or future is built in its own statement: GCC 12
    // destroys the temporaries of a co_await full-expression twice.
    QFuture<PreparedPush> reading = QtConcurrent::run([db] { return preparePush(*db); });
    // Remembered so that the destructor can wait for the worker; each new worker replaces the
    // previous one, which has finished by then.
    m_work = reading;
    PreparedPush prepared = co_await reading;
    if (!self)
        co_return;
    if (!prepared.error.isEmpty()) {
        qCWarning(runtime::logSync).noquote() << "Échec du push :" << prepared.error;
        throw LocalFailure(prepared.error);
    }
    if (prepared.rows.isEmpty()) {
        qCInfo(runtime::logSync).noquote() << "Aucune modification en attente.";
        co_return;
    }
    qCInfo(runtime::logSync).noquote()
        << QString::number(prepared.rows.size()) + QStringLiteral(" modification(s) à envoyer à Laravel...");

    QJsonObject results;
    try {
        RequestOptions options;
        options.method = "POST";
        // Only the body is moved out; prepared.rows is still needed after the answer to record
        // what was sent.
        options.body = std::move(prepared.body);
        options.textBody = true;
        auto request = m_api->fetch(QStringLiteral("/desktop/sync/push"), std::move(options));
        const QJsonValue answer = co_await std::move(request);
        // Only the server's JSON object acknowledges the changes. Anything
        // else that says 2xx (a login portal's page, an empty or cut body)
        // delivered nothing, and marking the rows would lose them for good.
        if (!answer.isObject())
            throw InvalidResponseError(
                QStringLiteral("Réponse du serveur invalide : un objet JSON était attendu."));
        // A missing mutation_results, or one that is not an object, becomes an empty object;
        // completePush() then receives the sent rows with no individual results.
        results = answer.toObject().value(QLatin1String("mutation_results")).toObject();
    } catch (const ApiError& e) {
        if (isRevocation(e)) {
            if (self)
                revoke();
            co_return;
        }
        qCWarning(runtime::logSync).noquote() << "Échec du push :" << e.message();
        throw;
    } catch (const RequestFailure& e) {
        qCWarning(runtime::logSync).noquote() << "Échec du push :" << e.message();
        throw;
    }
    if (!self)
        co_return;
    qCInfo(runtime::logSync).noquote() << "Laravel a accusé réception et validé l'idempotence.";

    QList<SentRow> rows = std::move(prepared.rows);
    // The lambda copies rows and results, so the worker does not depend on this coroutine's frame,
    // which could go away while it runs.
    QFuture<std::optional<QString>> marking =
        QtConcurrent::run([db, rows, results] { return completePush(*db, rows, results); });
    m_work = marking;
    std::optional<QString> error = co_await marking;
    if (!self)
        co_return;
    if (error) {
        qCWarning(runtime::logSync).noquote() << "Échec du push :" << *error;
        throw LocalFailure(*error);
    }
    qCInfo(runtime::logSync).noquote() << "Push terminé avec succès.";
}

// Fetches the server's answer as raw bytes and lets applyPullAnswer() parse and store it. It uses
// m_api and m_db unchecked because run() awaits push() first, and push() throws when either is
// null.
QCoro::Task<void> SyncEngine::pull() {
    qCInfo(runtime::logSync).noquote() << "Début du Pull (Récupération des nouveautés Laravel)...";
    QPointer<SyncEngine> self(this);
    QByteArray body;
    try {
        RequestOptions options;
        options.longTransfer = true;
        auto request = m_api->fetchRaw(QStringLiteral("/desktop/sync/pull"), std::move(options));
        body = co_await std::move(request);
    } catch (const RequestFailure& e) {
        qCWarning(runtime::logSync).noquote() << "Échec du pull :" << e.message();
        throw;
    }
    if (!self)
        co_return;
    // Parsing and writing thousands of rows happen on a worker thread; the GUI
    // thread only waits for the result.
    const store::DbService* db = m_db;
    // Capturing body by value is cheap, since QByteArray shares its data until one copy is
    // modified, and it keeps the bytes alive for the worker.
    QFuture<PullOutcome> applying = QtConcurrent::run([db, body] { return applyPullAnswer(*db, body); });
    m_work = applying;
    PullOutcome outcome = co_await applying;
    if (!self)
        co_return;
    switch (outcome.kind) {
    // Here the revocation is reported inside the answer, whereas push() recognises it from an HTTP
    // error; both end in revoke().
    case PullOutcome::Kind::Revoked:
        revoke();
        co_return;
    case PullOutcome::Kind::Failed:
        qCWarning(runtime::logSync).noquote() << "Échec du pull :" << outcome.error;
        throw LocalFailure(outcome.error);
    case PullOutcome::Kind::Applied:
        break;
    }
    qCInfo(runtime::logSync).noquote() << "Pull terminé. Base locale à jour.";
}

// Erases the unsent work, the drafts and the stored credentials, then asks for a reload. Without
// the token, the next trigger while online ends as unauthenticated before any request is made.
void SyncEngine::revoke() {
    qCWarning(runtime::logSync).noquote() << "Terminal révoqué — purge des données sensibles locales.";
    static const char* const tables[] = {"offline_mutations", "offline_payments", "offline_cash_movements",
                                         "offline_cash_closures", "preinscription_drafts"};
    if (m_db) {
        for (const char* table : tables) {
            try {
                // A table name cannot be a bound parameter, so it is formatted into the text; the
                // names come only from the fixed list above.
                m_db->execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            } catch (const host::HostError& e) {
                // One table that cannot be emptied must not keep the others.
                qCWarning(runtime::logSync).noquote() << "Purge impossible de" << table << ":" << e.message();
            }
        }
    }
    if (m_storage) {
        m_storage->remove(ApiClient::tokenKey);
        m_storage->remove(kUserKey);
    }
    emit reloadRequested();
}

// Asks the server for a new receipt range and replaces the stored book with it. Returns true only
// once the new book has been written; request and database errors are logged and give false. It is
// independent of triggerSync() and does not wait for a run in progress.
QCoro::Task<bool> SyncEngine::allocateReceiptBook() {
    if (!m_network || !m_network->isOnline() || !m_api || !m_db)
        co_return false;
    QPointer<SyncEngine> self(this);
    try {
        auto request = m_api->post(QStringLiteral("/desktop/finance/receipt-book/allocate"), QJsonObject{});
        const QJsonValue answer = co_await std::move(request);
        if (!self)
            co_return false;
        // toObject() gives an empty object for any other kind of value, so a malformed answer ends
        // at the start number check below with the old book untouched.
        const QJsonObject data = answer.toObject().value(QLatin1String("data")).toObject();
        const auto start = runtime::idText(data.value(QLatin1String("start_number")));
        const auto end = runtime::idText(data.value(QLatin1String("end_number")));
        if (!start || start->isEmpty() || *start == QLatin1String("0"))
            co_return false;
        const QJsonValue signatureValue = data.value(QLatin1String("signature"));
        // A string is kept as it is, without JSON quotes; null or absent becomes an empty
        // signature, and any other value is stored as its JSON text.
        const QString signature = signatureValue.isString() ? signatureValue.toString()
                                  : (signatureValue.isNull() || signatureValue.isUndefined())
                                      ? QString()
                                      : QString::fromUtf8(runtime::toJsonText(signatureValue));
        const QString endText = end.value_or(QString());
        m_db->executeBatch(replaceReceiptBook(*start, endText, signature));
        qCInfo(runtime::logFinance).noquote()
            << QStringLiteral("Carnet à souches alloué : %1 à %2").arg(*start, endText);
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(runtime::logFinance).noquote() << "Échec allocation du carnet à souches :" << messageOf(e);
    }
    co_return false;
}

} // namespace brevaro::sync
