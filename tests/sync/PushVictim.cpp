// Starts one synchronisation run on an existing offline.db and waits; the
// test kills it (SIGKILL) while the push is on the wire.
// Arguments: configuration directory, server address, session token, device id.
#include "host/database/SqliteBridge.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/SyncEngine.h"

#include <QCoreApplication>
#include <cstdio>

using namespace brevaro;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s DIR URL TOKEN DEVICE\n", argv[0]);
        return 2;
    }
    host::SqliteBridge bridge(args[1], {});
    store::DbService db(&bridge);
    db.init();
    runtime::MemoryKeyValueStore storage;
    storage.write(QStringLiteral("oska_auth_token"), args[3]);
    storage.write(QStringLiteral("oska_device_id"), args[4]);
    runtime::testing::FakeNetworkFlag network(true);
    const auto address = sync::makeServerAddress(args[2]);
    if (!address)
        return 2;
    sync::ApiClient api(&storage, nullptr, *address);
    sync::SyncEngine engine(&db, &api, &storage, &network);
    QObject::connect(&engine, &sync::SyncEngine::runFinished, &app, [](const sync::SyncResult& r) {
        std::fprintf(stderr, "run ended: %s\n", qPrintable(r.statusText()));
        QCoreApplication::exit(1);
    });
    auto run = engine.triggerSync();
    return app.exec();
}
