// What an online sign-in stores for the next morning offline, by role: the
// menu always, and the role's own home when the server computes it.
#include "ui/shell/session/OfflineReadiness.h"

#include "host/database/SqliteBridge.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/ServerAddress.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro;

namespace {

// Answers every server view with a small object naming its path.
class ViewServer {
public:
    // Registers one route per path, each noting the request and echoing its own path, so a stored
    // payload tells which view it came from. The handlers hold this object's address, so it must
    // stay where it was built.
    ViewServer() {
        for (const char* path :
             {"/api/v1/desktop/navigation", "/api/v1/comptable/dashboard",
              "/api/v1/director/dashboard/pilotage", "/api/v1/director/dashboard/strategique",
              "/api/v1/director/dashboard/pedagogie-suivi"}) {
            const QString name = QString::fromLatin1(path);
            server.route(name, QHttpServerRequest::Method::Get, [this, name](const QHttpServerRequest&) {
                // The prefix is 7 characters long: /api/v1/desktop/navigation is noted as
                // /desktop/navigation.
                asked.append(name.mid(7)); // without /api/v1
                return QHttpServerResponse(QJsonObject{{"data", QJsonObject{{"path", name}}}});
            });
        }
        // Port 0 lets the system pick a free one. A failed listen leaves 0 here, which the test
        // checks before going on.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QHttpServer server;
    quint16 port = 0;
    QStringList asked;
};

// homeTable and homePath go together: both set for a home computed by the server, both null
// otherwise.
struct RoleCase {
    const char* user;
    const char* homeTable; // null: the home is drawn from the local store
    const char* homePath;
};

TEST(OfflineReadiness, StoresTheMenuAndTheRolesServerHome) {
    const RoleCase cases[] = {
        {R"({"role":"caissiere","etablissement_id":4})", "comptable_dashboard_snapshot",
         "/comptable/dashboard"},
        {R"({"role":"fondateur","is_gerant":true,"etablissement_id":4})", "pilotage_snapshot",
         "/director/dashboard/pilotage"},
        {R"({"role":"gestionnaire","etablissement_id":4})", "strategie_snapshot",
         "/director/dashboard/strategique"},
        {R"({"role":"directeur_adjoint","etablissement_id":4})", "pedagogie_snapshot",
         "/director/dashboard/pedagogie-suivi"},
        {R"({"role":"secretaire","etablissement_id":4})", nullptr, nullptr},
        {R"({"role":"enseignant","etablissement_id":4})", nullptr, nullptr},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.user);
        // A server, a directory and a storage per case, so neither requests nor stored views carry
        // over from the previous role.
        ViewServer server;
        ASSERT_NE(server.port, 0);
        QTemporaryDir dir;
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        runtime::testing::TestContext t;
        t.storage.write(shell::keys::authToken, QStringLiteral("12|secret"));
        // The etablissement_id of 4 in each user is the key under which the views are loaded
        // further down.
        t.storage.write(shell::keys::user, QString::fromLatin1(c.user));
        sync::ApiClient api(&t.storage, nullptr,
                            *sync::makeServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(server.port)));
        sync::CachedViews views(&db, &api, &t.storage, &t.clock);
        shell::AuthSession auth(t.storage);
        shell::AppContext ctx = t.context();
        ctx.db = &db;
        ctx.api = &api;
        ctx.views = &views;
        ctx.auth = &auth;

        const sync::CachedView* home = nullptr;
        // Finds the role's view by the name of its table; with no table, home stays null.
        for (const sync::CachedView* view :
             {&views.comptable, &views.pilotage, &views.strategie, &views.pedagogie})
            if (c.homeTable && view->config().tableName == QLatin1String(c.homeTable))
                home = view;
        // Catches a table name that matches no view: home would stay null and the case would pass
        // for one drawn from the local store.
        ASSERT_EQ(home != nullptr, c.homeTable != nullptr);

        shell::OfflineReadiness(ctx).prepare();
        // The answers arrive through the event loop, which this wait keeps running for the client
        // and the server alike. It ends once the menu, and the home if there is one, can be read
        // back from the store.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return views.navigation.load(4).has_value() && (!home || home->load(4).has_value()); },
            10000))
            << server.asked.join(", ").toStdString();
        // Nothing else is asked: a home drawn from the local store needs no view.
        QStringList expected{QStringLiteral("/desktop/navigation")};
        if (c.homePath)
            expected.append(QLatin1String(c.homePath));
        // Requests may arrive in either order, so both lists are sorted. For caissiere they become
        // /comptable/dashboard, then /desktop/navigation.
        QStringList asked = server.asked;
        asked.sort();
        expected.sort();
        EXPECT_EQ(asked, expected);
        // The server wraps its object in "data", yet "path" is found at the top of the payload:
        // what is stored is the content of "data".
        EXPECT_EQ(views.navigation.load(4)->payload.toObject().value("path").toString(),
                  QStringLiteral("/api/v1/desktop/navigation"));
        if (home)
            EXPECT_EQ(home->load(4)->payload.toObject().value("path").toString(),
                      QStringLiteral("/api/v1") + QLatin1String(c.homePath));
    }
}

} // namespace
