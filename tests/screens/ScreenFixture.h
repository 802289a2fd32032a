#pragma once

#include "tests/support/ConsoleCapture.h"
#include "tests/support/ProductScreens.h"
#include "tests/support/QtPrinters.h"
#include "tests/sync/ScriptedServer.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/ServerAddress.h"
#include "ui/sync/SyncEngine.h"

#include <QJsonDocument>
#include <QStringList>
#include <QTest>
#include <memory>
#include <ostream>

namespace brevaro::screens::testing {

using brevaro::support::ConsoleCapture;

// A real offline.db, the real synchronisation engine against a scripted
// server, the runtime doubles and a signed-in user: what a screen needs.
struct ScreenRig {
    runtime::testing::TestContext t;
    sync::testing::LocalStore local;
    sync::testing::TestAppInfo appInfo;
    sync::testing::ScriptedServer server;
    std::unique_ptr<sync::ApiClient> api;
    std::unique_ptr<sync::SyncEngine> engine;
    std::unique_ptr<shell::AuthSession> auth;
    shell::AppContext ctx;

    // serverUrl: a real server to talk to instead of the scripted one.
    explicit ScreenRig(bool online = false, const QString& serverUrl = {}) {
        server.listen();
        // Pushes fail quietly unless a test says otherwise: the rows stay PENDING.
        server.setHandler([](const sync::testing::ScriptedServer::Request&) {
            return sync::testing::ScriptedServer::Reply::json(503, R"({"message":"indisponible"})");
        });
        api = std::make_unique<sync::ApiClient>(
            &t.storage, &appInfo, *sync::makeServerAddress(serverUrl.isEmpty() ? server.url() : serverUrl));
        engine = std::make_unique<sync::SyncEngine>(&local.db, api.get(), &t.storage, &t.network);
        auth = std::make_unique<shell::AuthSession>(t.storage);
        t.network.setOnline(online);
        ctx = t.context();
        ctx.db = &local.db;
        ctx.api = api.get();
        ctx.sync = engine.get();
        ctx.auth = auth.get();
        t.storage.write(shell::keys::authToken, QStringLiteral("tok"));
        setRole(QStringLiteral("educateur"));
    }
    ~ScreenRig() { settle(); }

    // Lets a run the screens started finish before the engine goes away.
    void settle() {
        (void)QTest::qWaitFor([this] { return !engine->isRunning(); }, 10000);
    }

    void setRole(const QString& role) {
        QJsonObject user{{"id", 7}, {"prenom", "Awa"}, {"nom", "Diop"}, {"etablissement_id", 3}};
        if (!role.isEmpty())
            user.insert("role", role);
        t.storage.write(shell::keys::user,
                        QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }

    // Whether the product lets the signed-in user open this address as it is.
    bool admits(const QString& address) const {
        const shell::ScreenRegistry& screens = brevaro::support::productScreens();
        return !screens.redirectFor(screens.routes().resolve(address), auth->currentUser()).has_value();
    }

    void addClass(const QString& id, const QString& name) const {
        local.exec(QStringLiteral("INSERT INTO classes (id, name, school_year) VALUES ($1, $2, '2025-2026')"),
                   {id, name});
    }
    void addStudent(const QString& id, const QString& first, const QString& last,
                    const QString& classId) const {
        local.exec(QStringLiteral(
                       "INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, $4)"),
                   {id, first, last, classId});
    }
    void setBalance(const QString& studentId, double balance) const {
        local.exec(QStringLiteral("INSERT INTO student_balances (student_id, balance) VALUES ($1, $2) "
                                  "ON CONFLICT(student_id) DO UPDATE SET balance = excluded.balance"),
                   {studentId, balance});
    }
    void setMeta(const QString& key, const QString& value) const {
        local.exec(QStringLiteral("INSERT INTO sync_metadata (key, value) VALUES ($1, $2) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   {key, value});
    }
    QString meta(const QString& key) const {
        return local.scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"), {key})
            .toString();
    }
    QList<QJsonObject> outbox() const {
        return local.rows(QStringLiteral("SELECT * FROM offline_mutations ORDER BY id"));
    }
    // Makes every later outbox insert fail, as a full disk would.
    void breakOutbox() const {
        local.exec(QStringLiteral("CREATE TRIGGER outbox_full BEFORE INSERT ON offline_mutations "
                                  "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    }
};

// The widget of that type under root whose accessible name is name (a field
// is named by its label), or null.
template <typename T = QWidget> T* named(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>()) {
        if (w->accessibleName() == name)
            return w;
    }
    return nullptr;
}

inline QJsonObject payloadOf(const QJsonObject& outboxRow) {
    return QJsonDocument::fromJson(outboxRow.value("payload").toString().toUtf8()).object();
}

} // namespace brevaro::screens::testing
