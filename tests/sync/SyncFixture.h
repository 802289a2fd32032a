/*
 * Lets plain test code run a coroutine to its end, gives it a migrated SQLite store, and wires a
 * sync engine to a chosen server. A test builds the store first and hands its DbService to the
 * rig, whose engine works through that raw pointer, so the store must outlive the rig. Key-value
 * storage and the network flag belong to each rig, so two rigs can share one database yet keep
 * separate sign-ins.
 */
#pragma once

#include "host/api/AppInfo.h"
#include "host/database/SqliteBridge.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/SyncEngine.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::sync::testing {

namespace detail {
// The reference parameters are locals of awaitTask(), whose frame must therefore stay alive until
// the task has ended.
template <typename T>
QCoro::Task<> captureTask(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error,
                          QEventLoop& loop, bool& done) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    // A task that never suspends gets here before loop.exec() has started, when quit() has no
    // effect; the flag then keeps awaitTask() out of a loop that nothing would end.
    done = true;
    loop.quit();
}
} // namespace detail

// Runs a task to its end in a nested event loop and returns its value or
// rethrows its exception (QCoro::waitFor of QCoro 0.8 never returns when the
// task throws).
template <typename T> T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureTask(std::move(task), out, error, loop, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

class TestAppInfo final : public host::AppInfo {
public:
    QString version() const override { return QStringLiteral("1.2.10"); }
    QString name() const override { return QStringLiteral("Brevaro"); }
    QString identifier() const override { return QStringLiteral("com.brevaro.test"); }
    QString frameworkVersion() const override { return QStringLiteral("6.4"); }
    QString bundleType() const override { return QStringLiteral("test"); }
    QString userAgent() const override { return QStringLiteral("BrevaroDesktopTest/1.2.10"); }
};

// offline.db in its own temporary directory, migrated and upgraded.
struct LocalStore {
    // Declaration order matters: bridge needs the directory's path and db needs bridge, and
    // destruction in reverse removes the directory last.
    QTemporaryDir dir;
    host::SqliteBridge bridge;
    store::DbService db;

    LocalStore()
        : bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}})
        , db(&bridge) {
        db.init();
    }

    QList<QJsonObject> rows(const QString& sql, const QJsonArray& values = {}) const {
        return db.select(sql, values);
    }
    QJsonValue scalar(const QString& sql, const QJsonArray& values = {}) const {
        const auto r = db.select(sql, values);
        if (r.isEmpty() || r.first().isEmpty())
            return QJsonValue::Undefined;
        // QJsonObject sorts its keys, so this is the first column by name, not by position; use it
        // for queries of one column.
        return r.first().begin().value();
    }
    qint64 count(const QString& table) const {
        return scalar(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table)).toInteger();
    }
    void exec(const QString& sql, const QJsonArray& values = {}) const { db.execute(sql, values); }
};

// The engine and its collaborators against a server at `serverUrl`.
struct EngineRig {
    // Declared before api and engine, which hold pointers to these three and so must be destroyed
    // first.
    runtime::MemoryKeyValueStore storage;
    runtime::testing::FakeNetworkFlag network{true};
    TestAppInfo appInfo;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SyncEngine> engine;

    EngineRig(const QString& serverUrl, store::DbService* db) {
        api = std::make_unique<ApiClient>(&storage, &appInfo, *makeServerAddress(serverUrl));
        engine = std::make_unique<SyncEngine>(db, api.get(), &storage, &network);
    }
    void signIn(const QString& token = QStringLiteral("test-token")) {
        storage.write(QStringLiteral("oska_auth_token"), token);
        storage.write(QStringLiteral("oska_user"),
                      QStringLiteral(R"({"id":7,"prenom":"Awa","etablissement_id":3})"));
    }
};

} // namespace brevaro::sync::testing
