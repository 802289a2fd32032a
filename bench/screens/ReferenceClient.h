#pragma once

// A 2,000-student reference school served from a thread of its own, and the
// client of one of its demo accounts: a real offline.db, the API client and
// the cached views, signed in as the sign-in screen leaves it, and a window
// already on screen for the screens to be painted in.

#include "bench/support/ReferenceServer.h"
#include "host/database/SqliteBridge.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/common/Screen.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/ServerAddress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace brevaro::bench {

struct ReferenceClient {
    QTemporaryDir serverDir;
    QTemporaryDir clientDir;
    std::unique_ptr<devserver::DevServerThread> server;
    host::SqliteBridge bridge{clientDir.filePath("client"), {{store::DbService::address, {store::initialMigration()}}}};
    store::DbService db{&bridge};
    runtime::testing::TestContext t;
    sync::testing::TestAppInfo appInfo;
    std::unique_ptr<sync::ApiClient> api;
    std::unique_ptr<sync::CachedViews> views;
    std::unique_ptr<shell::AuthSession> auth;
    shell::AppContext ctx;
    QByteArray token;
    QWidget window;

    ReferenceClient(const QString& login, const QDate& today) {
        server = startReferenceServer(serverDir.path(), 2000, today);
        db.init();
        api = std::make_unique<sync::ApiClient>(&t.storage, &appInfo,
                                                *sync::makeServerAddress(server->rootUrl().toString()));
        token = signInDemo(*api, t.storage, login);
        views = std::make_unique<sync::CachedViews>(&db, api.get(), &t.storage, &t.clock);
        auth = std::make_unique<shell::AuthSession>(t.storage);
        ctx = t.context();
        ctx.db = &db;
        ctx.api = api.get();
        ctx.views = views.get();
        ctx.auth = auth.get();
        window.resize(1280, 900);
        window.show();
    }

    // Lays a screen out in the window's size and paints it at once.
    void paint(QWidget& widget) {
        widget.resize(window.size());
        widget.show();
        widget.repaint();
        QCoreApplication::processEvents();
    }
};

// Turns the event loop until the screen's load has finished.
inline void settle(const screens::common::Screen& screen) {
    while (screen.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace brevaro::bench
