/*
 * Checks how a cached view chooses between a live answer and the snapshot stored for the active
 * school. The fixture starts with school 4 in the user record and one scripted reply; the tests
 * vary these, the network flag and the database, then read the payload, origin, time and error
 * that loadForDisplay() returns. An online success writes a snapshot, which a later offline load
 * reads back. The school id comes from the user record, so changing that record switches to
 * another school's snapshot.
 */
#include "ui/sync/CachedView.h"

#include "tests/sync/ScriptedServer.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/testing/FixedClock.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace brevaro;
using namespace brevaro::sync;
using sync::testing::ScriptedServer;
using Reply = ScriptedServer::Reply;

namespace {

class CachedViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        api = std::make_unique<ApiClient>(&storage, &appInfo, *makeServerAddress(server.url()));
        views = std::make_unique<CachedViews>(&local.db, api.get(), &storage, &clock);
        storage.write(QStringLiteral("oska_user"),
                      QStringLiteral(R"({"etablissement":{"id":4,"nom":"Lycée"}})"));
        // The handler reads reply when a request arrives, so a test changes the next answer by
        // assigning the member.
        server.setHandler([this](const ScriptedServer::Request&) { return reply; });
    }

    DisplayResult show(const CachedView& view, bool online) {
        return sync::testing::awaitTask(view.loadForDisplay(online));
    }

    // Members are destroyed in reverse order, so views and api go before the database, storage,
    // app info and clock whose addresses they were given.
    ScriptedServer server;
    sync::testing::LocalStore local;
    runtime::MemoryKeyValueStore storage;
    sync::testing::TestAppInfo appInfo;
    runtime::testing::FixedClock clock;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<CachedViews> views;
    Reply reply = Reply::json(200, R"({"success":true,"data":{"kpi":12}})");
};

TEST_F(CachedViewTest, ActiveEstablishmentFollowsTheUserRecord) {
    // The ids differ within a record to show which field wins: active_etablissement_id gives 9
    // ahead of etablissement_id 3 and the nested id 4. A numeric string counts as its number,
    // while a record without an id, or text that is not JSON, gives 0.
    const struct {
        const char* user;
        qint64 id;
    } cases[] = {
        {R"({"active_etablissement_id":9,"etablissement_id":3,"etablissement":{"id":4}})", 9},
        {R"({"etablissement_id":3,"etablissement":{"id":4}})", 3},
        {R"({"etablissement":{"id":4}})", 4},
        {R"({"etablissement_id":"12"})", 12},
        {R"({"nom":"X"})", 0},
        {"pas du json", 0},
    };
    for (const auto& c : cases) {
        storage.write(QStringLiteral("oska_user"), QString::fromUtf8(c.user));
        EXPECT_EQ(views->pilotage.activeEtablissementId(), c.id) << c.user;
    }
    storage.remove(QStringLiteral("oska_user"));
    EXPECT_EQ(views->pilotage.activeEtablissementId(), 0);
    // Id 0 means no school, so even an online load stops before sending a request.
    const DisplayResult none = show(views->navigation, true);
    EXPECT_EQ(none.error.value(), CachedView::noSchoolMessage);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CachedViewTest, OnlineThenOfflineShowsTheSnapshot) {
    const DisplayResult fresh = show(views->strategie, true);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/director/dashboard/strategique");
    EXPECT_EQ(fresh.payload.toObject().value(QLatin1String("kpi")).toInt(), 12); // `data` unwrapped
    EXPECT_FALSE(fresh.fromCache);
    EXPECT_FALSE(fresh.error.has_value());
    EXPECT_EQ(fresh.fetchedAt.value(), QStringLiteral("2025-09-15T08:30:00.000Z"));

    // With three days between fetch and display, an equal fetchedAt proves that the snapshot keeps
    // the time of the fetch.
    clock.advanceDays(3);
    const DisplayResult offline = show(views->strategie, false);
    EXPECT_EQ(offline.payload, fresh.payload);
    EXPECT_TRUE(offline.fromCache);
    EXPECT_EQ(offline.fetchedAt, fresh.fetchedAt);
    EXPECT_EQ(server.requests().size(), 1);

    // A list answer is kept whole; another school has its own row.
    reply = Reply::json(200, "[1,2,3]");
    EXPECT_EQ(show(views->depenses, true).payload.toArray().size(), 3);
    EXPECT_EQ(views->depenses.load(4)->payload.toArray().size(), 3);
    // School 5 has no snapshot of this view, and the one saved for school 4 must not appear in its
    // place.
    storage.write(QStringLiteral("oska_user"), QStringLiteral(R"({"etablissement_id":5})"));
    EXPECT_EQ(show(views->strategie, false).error.value(), CachedView::offlineNoDataMessage);
}

TEST_F(CachedViewTest, FailedRequestsFallBackToTheSnapshot) {
    reply = Reply::json(500, R"({"message":"Serveur en maintenance"})");
    for (CachedView* view : {&views->comptable, &views->pilotage}) {
        SCOPED_TRACE(view->config().tableName.toStdString());
        const DisplayResult noSnapshot = show(*view, true);
        EXPECT_TRUE(noSnapshot.payload.isNull());
        EXPECT_EQ(noSnapshot.error.value(), QStringLiteral("Serveur en maintenance"));

        // The failed load above left no snapshot, so one is written directly. The same 500 then
        // yields the old payload and no error message.
        view->save(4, QJsonObject{{QStringLiteral("old"), true}});
        const DisplayResult withSnapshot = show(*view, true);
        EXPECT_TRUE(withSnapshot.fromCache);
        EXPECT_FALSE(withSnapshot.error.has_value());
        EXPECT_TRUE(withSnapshot.payload.toObject().value(QLatin1String("old")).toBool());
    }
    // A transport failure without a snapshot shows the view's own message.
    reply = Reply::drop();
    EXPECT_EQ(show(views->pedagogie, true).error.value(),
              QStringLiteral("Impossible de charger le suivi pédagogique."));
    EXPECT_EQ(show(views->navigation, true).error.value(),
              QStringLiteral("Impossible de charger la navigation."));
}

TEST_F(CachedViewTest, UnreadableDatabase) {
    // A service that was never opened fails every statement.
    host::SqliteBridge bridge(local.dir.path() + QStringLiteral("/other"), {});
    store::DbService closed(&bridge);

    const DisplayResult offline = sync::testing::awaitTask(views->navigation.loadForDisplay(false, &closed));
    EXPECT_EQ(offline.error.value(), CachedView::databaseUnavailableMessage);
    // Online the fresh answer is still shown, stamped now.
    const DisplayResult online = sync::testing::awaitTask(views->navigation.loadForDisplay(true, &closed));
    EXPECT_EQ(online.payload.toObject().value(QLatin1String("kpi")).toInt(), 12);
    EXPECT_EQ(online.fetchedAt.value(), QStringLiteral("2025-09-15T08:30:00.000Z"));

    // The pilotage view lets the read error reach the screen offline.
    EXPECT_THROW(sync::testing::awaitTask(views->pilotage.loadForDisplay(false, &closed)), host::HostError);
    // The failed request turns to the snapshot, and reading that throws from the closed database
    // as it does offline.
    reply = Reply::json(500, "{}");
    EXPECT_THROW(sync::testing::awaitTask(views->pilotage.loadForDisplay(true, &closed)), host::HostError);
}

} // namespace
