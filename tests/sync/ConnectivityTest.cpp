/*
 * Checks that ConnectivityProvider turns the network flag into its own online state and into
 * engine runs. Built while online it starts a run, built while offline it starts none, and a
 * return to online triggers one. The tests flip the rig's flag, then read the provider, its
 * signal, the log and the number of pulls received.
 */
#include "tests/sync/ScriptedServer.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/testing/LogCapture.h"
#include "ui/sync/ConnectivityProvider.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::sync;
using sync::testing::ScriptedServer;

namespace {

TEST(ConnectivityTest, FollowsTheFlagAndSynchronisesOnReturn) {
    ScriptedServer server;
    ASSERT_TRUE(server.listen());
    sync::testing::LocalStore local;
    sync::testing::EngineRig rig(server.url(), &local.db);
    rig.signIn();

    // Mounted online: a run starts at once.
    QSignalSpy finished(rig.engine.get(), &SyncEngine::runFinished);
    ConnectivityProvider provider(&rig.network, rig.engine.get());
    EXPECT_TRUE(provider.isOnline());
    EXPECT_TRUE(rig.engine->isRunning());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(server.countFor("/api/v1/desktop/sync/pull"), 1);

    QSignalSpy changes(&provider, &ConnectivityProvider::onlineChanged);
    // Events left over from the first run are handled before the request list is cleared, so the
    // last count covers the second run alone.
    QCoreApplication::processEvents();
    server.clearRequests();
    QStringList lines;
    {
        // The two lines carry no tag: watch every message.
        static QStringList* sink = nullptr;
        // A message handler is a plain function pointer, so the lambda cannot capture lines; the
        // static pointer gives it the list.
        sink = &lines;
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { sink->append(m); });
        rig.network.setOnline(false);
        EXPECT_FALSE(provider.isOnline());
        rig.network.setOnline(true);
        EXPECT_TRUE(provider.isOnline());
        qInstallMessageHandler(previous);
    }
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Connexion perdue. Passage en mode Hors-Ligne (Phase 2A active).")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Réseau rétabli ! Déclenchement de la synchronisation...")));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes[0][0].toBool());
    EXPECT_TRUE(changes[1][0].toBool());
    // The return's trigger and the state change's own trigger share one run.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(server.countFor("/api/v1/desktop/sync/pull"), 1);
}

TEST(ConnectivityTest, MountedOfflineStartsNothing) {
    ScriptedServer server;
    ASSERT_TRUE(server.listen());
    sync::testing::LocalStore local;
    sync::testing::EngineRig rig(server.url(), &local.db);
    rig.signIn();
    // The flag goes off before the provider is built, because building it online starts a run.
    rig.network.setOnline(false);
    ConnectivityProvider provider(&rig.network, rig.engine.get());
    EXPECT_FALSE(provider.isOnline());
    EXPECT_FALSE(rig.engine->isRunning());
}

} // namespace
