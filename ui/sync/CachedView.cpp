/*
 * Serves views that outlive a lost connection: a success answer is saved as its school's one row
 * in the view's table, and that row is shown when the server gives nothing usable. loadForDisplay
 * drives the rest: it takes the school from the stored user record, asks the server when online,
 * unwraps and saves the answer, and otherwise falls back to the saved row or to a message.
 * Database access passes through snapshotStore, which checks the table name before any SQL is
 * built from it.
 */
#include "ui/sync/CachedView.h"

#include "host/api/HostError.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/runtime/JsonText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <cmath>

using namespace Qt::StringLiterals;

namespace brevaro::sync {

namespace {

// A new view needs its table listed here as well as in CachedViews, or snapshotStore throws on its
// first database access.
const QSet<QString>& snapshotTables() {
    static const QSet<QString> tables{
        QStringLiteral("navigation_snapshot"),    QStringLiteral("strategie_snapshot"),
        QStringLiteral("pedagogie_snapshot"),     QStringLiteral("comptable_dashboard_snapshot"),
        QStringLiteral("depenses_list_snapshot"), QStringLiteral("pilotage_snapshot"),
    };
    return tables;
}

// Fractions are cut toward zero: 12.9 and " 12.9 " both give 12. The finite check matters because
// converting an infinity or NaN to an integer is undefined.
std::optional<qint64> numberOf(const QJsonValue& v) {
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return static_cast<qint64>(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

} // namespace

// The first candidate that is present and not null decides, even when it is unreadable: a null
// active id with etablissement_id "7" gives 7, but an active id of "abc" gives 0 without trying
// the others.
qint64 activeEtablissementIdOf(const std::optional<QString>& userRecord) {
    if (!userRecord)
        return 0;
    const auto parsed = runtime::parseJsonText(userRecord->toUtf8());
    if (!parsed || !parsed->isObject())
        return 0;
    const QJsonObject user = parsed->toObject();
    for (const QJsonValue& candidate :
         {user.value(QLatin1String("active_etablissement_id")), user.value(QLatin1String("etablissement_id")),
          user.value(QLatin1String("etablissement")).toObject().value(QLatin1String("id"))}) {
        if (candidate.isUndefined() || candidate.isNull())
            continue;
        return numberOf(candidate).value_or(0);
    }
    return 0;
}

// Nothing is checked here; a null pointer shows at use. Without storage the school is 0, without a
// database snapshotStore throws, without a client the fetch counts as a network failure, and
// without a clock the system time is used.
CachedView::CachedView(Config config, store::DbService* db, ApiClient* api, runtime::KeyValueStore* storage,
                       const runtime::Clock* clock)
    : m_config(std::move(config))
    , m_db(db)
    , m_api(api)
    , m_storage(storage)
    , m_clock(clock) {}

qint64 CachedView::activeEtablissementId() const {
    return activeEtablissementIdOf(m_storage ? m_storage->read(QStringLiteral("oska_user")) : std::nullopt);
}

QString CachedView::nowText() const {
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
    return now.toUTC().toString(Qt::ISODateWithMs);
}

store::DbService* CachedView::snapshotStore(store::DbService* db) const {
    store::DbService* target = db ? db : m_db;
    if (!target || !snapshotTables().contains(m_config.tableName))
        throw host::HostError(QStringLiteral("Base de données locale indisponible."));
    return target;
}

// The upsert keeps one row per school and relies on etablissement_id being unique in the table.
// arg() fills only %1; $1 to $3 stay bound parameters, in the order of the array.
void CachedView::save(qint64 etablissementId, const QJsonValue& payload, store::DbService* db) const {
    store::DbService* target = snapshotStore(db);
    target->execute(
        QStringLiteral("INSERT INTO %1 (etablissement_id, payload, fetched_at) VALUES ($1, $2, $3) ON "
                       "CONFLICT(etablissement_id) DO UPDATE SET payload = excluded.payload, "
                       "fetched_at = excluded.fetched_at")
            .arg(m_config.tableName),
        QJsonArray{etablissementId, QString::fromUtf8(runtime::toJsonText(payload)), nowText()});
}

std::optional<QString> CachedView::savedAt(qint64 etablissementId, store::DbService* db) const {
    store::DbService* target = snapshotStore(db);
    const host::RowSet rows = target->read(
        QStringLiteral("SELECT fetched_at FROM %1 WHERE etablissement_id = $1").arg(m_config.tableName),
        QJsonArray{etablissementId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.text(0, rows.column("fetched_at"_L1));
}

std::optional<Snapshot> CachedView::load(qint64 etablissementId, store::DbService* db) const {
    store::DbService* target = snapshotStore(db);
    const host::RowSet rows =
        target->read(QStringLiteral("SELECT payload, fetched_at FROM %1 WHERE etablissement_id = $1")
                         .arg(m_config.tableName),
                     QJsonArray{etablissementId});
    if (rows.isEmpty())
        return std::nullopt;
    const QString text = rows.text(0, rows.column("payload"_L1));
    if (text.isEmpty())
        return std::nullopt;
    auto parsed = runtime::parseJsonText(text.toUtf8());
    // The test is on the optional, not on the value, so a payload that parses to JSON null still
    // counts as a snapshot.
    if (!parsed)
        return std::nullopt;
    return Snapshot{*parsed, rows.text(0, rows.column("fetched_at"_L1))};
}

// The view and the database service must outlive the returned task, since the coroutine uses both
// again after the request.
QCoro::Task<DisplayResult> CachedView::loadForDisplay(bool online, store::DbService* db) const {
    // Read once before the request, so the answer is saved under this school even if the stored
    // user record changes during the wait.
    const qint64 school = activeEtablissementId();
    if (school == 0)
        co_return DisplayResult{QJsonValue::Null, std::nullopt, false, noSchoolMessage};

    const bool strict = m_config.storeFailure == StoreFailure::FailsTheView;
    bool databaseFailed = false;
    const auto readGuarded = [&]() -> std::optional<Snapshot> {
        try {
            return load(school, db);
        } catch (const host::HostError&) {
            databaseFailed = true;
            return std::nullopt;
        }
    };
    // In strict mode a database error leaves the coroutine as an exception for the awaiting
    // caller; otherwise it becomes an absent snapshot plus databaseFailed.
    const auto readSnapshot = [&]() -> std::optional<Snapshot> {
        return strict ? load(school, db) : readGuarded();
    };
    const auto fromSnapshot = [](const Snapshot& s) {
        return DisplayResult{s.payload, s.fetchedAt, true, std::nullopt};
    };

    if (!online) {
        if (auto snapshot = readSnapshot())
            co_return fromSnapshot(*snapshot);
        const QString message =
            (databaseFailed && !strict) ? databaseUnavailableMessage : offlineNoDataMessage;
        co_return DisplayResult{QJsonValue::Null, std::nullopt, false, message};
    }

    // Online: the server is always asked first.
    std::optional<QJsonValue> answer;
    // The text shown if no snapshot can replace the answer; a refusal's own message or a strict
    // storage error may overwrite it below.
    QString failure = m_config.fetchErrorMessage;
    // ApiError must be caught before its base RequestFailure, or the server's message would be
    // lost. Other exception types pass through to the caller.
    try {
        if (!m_api)
            throw NetworkError(m_config.fetchErrorMessage);
        auto request = m_api->get(m_config.apiPath);
        answer = co_await std::move(request);
    } catch (const ApiError& e) {
        // The server's own message is meant for the user.
        if (!e.message().isEmpty())
            failure = e.message();
    } catch (const RequestFailure&) {
        // Transport errors carry the network stack's text, not a message
        // for the user: the view's own message is shown instead.
    }

    if (answer) {
        QJsonValue payload = *answer;
        // Only the content of "data" is kept, so {"data": [1], "total": 1} is saved and shown as
        // [1]; an object without that key, or a bare array, stays whole.
        if (payload.isObject() && payload.toObject().contains(QLatin1String("data")))
            payload = payload.toObject().value(QLatin1String("data"));
        if (strict) {
            // Saving and reading back the time share one try: if either throws, the fresh payload
            // is given up and control falls through to the snapshot read below.
            try {
                save(school, payload, db);
                co_return DisplayResult{payload, savedAt(school, db).value_or(nowText()), false, std::nullopt};
            } catch (const host::HostError& e) {
                failure = e.message();
            }
        } else {
            try {
                save(school, payload, db);
            } catch (const host::HostError&) {
                databaseFailed = true;
            }
            std::optional<QString> saved;
            try {
                saved = savedAt(school, db);
            } catch (const host::HostError&) {
                // The fresh data is shown all the same, timed now.
            }
            co_return DisplayResult{payload, saved.value_or(nowText()), false, std::nullopt};
        }
    }

    // Reached without an answer, or after a strict storage failure. A snapshot found here hides
    // the failure text: a refused request with a saved row returns that row with no error.
    if (auto snapshot = readSnapshot())
        co_return fromSnapshot(*snapshot);
    co_return DisplayResult{QJsonValue::Null, std::nullopt, false, failure};
}

// The first five views leave out the fourth Config field and so keep Tolerated; pilotage alone
// sets FailsTheView.
CachedViews::CachedViews(store::DbService* db, ApiClient* api, runtime::KeyValueStore* storage,
                         const runtime::Clock* clock)
    : navigation({QStringLiteral("navigation_snapshot"), QStringLiteral("/desktop/navigation"),
                  QStringLiteral("Impossible de charger la navigation.")},
                 db, api, storage, clock)
    , strategie({QStringLiteral("strategie_snapshot"), QStringLiteral("/director/dashboard/strategique"),
                 QStringLiteral("Impossible de charger la vue stratégique.")},
                db, api, storage, clock)
    , pedagogie({QStringLiteral("pedagogie_snapshot"), QStringLiteral("/director/dashboard/pedagogie-suivi"),
                 QStringLiteral("Impossible de charger le suivi pédagogique.")},
                db, api, storage, clock)
    , comptable({QStringLiteral("comptable_dashboard_snapshot"), QStringLiteral("/comptable/dashboard"),
                 QStringLiteral("Impossible de charger le tableau de bord caisse.")},
                db, api, storage, clock)
    , depenses({QStringLiteral("depenses_list_snapshot"), QStringLiteral("/comptable/depenses"),
                QStringLiteral("Impossible de charger les dépenses.")},
               db, api, storage, clock)
    , pilotage({QStringLiteral("pilotage_snapshot"), QStringLiteral("/director/dashboard/pilotage"),
                QStringLiteral("Impossible de charger le pilotage."), CachedView::StoreFailure::FailsTheView},
               db, api, storage, clock) {}

} // namespace brevaro::sync
