/*
 * Runs the same state checks over a table of five screens, each fed by one server path and one
 * snapshot table. A test typically makes a fresh rig per screen, scripts the server, network or
 * database, opens the screen, waits for loading to end, then reads the payload's mark, the error
 * text, the age badge and the banner. The payloads carry a "marque" string whose value tells which
 * source the data came from. The first answer must be scripted before the screen is made, since
 * making it starts a load; later changes show after a refresh click or a connectivity flip.
 */
#include "tests/screens/DashboardFixture.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/cashier/AccountingDashboardScreen.h"
#include "ui/screens/cashier/ExpensesScreen.h"
#include "ui/screens/dashboards/PedagogieScreen.h"
#include "ui/screens/dashboards/PilotageScreen.h"
#include "ui/screens/dashboards/StrategieScreen.h"

#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::testing;
using Reply = sync::testing::ScriptedServer::Reply;
using screens::common::ServerViewScreen;

namespace {

// One screen on a cached server view: how it is opened and what it says of itself.
struct Dashboard {
    const char* name;
    // Joined into SQL text, since a table name cannot be a bound parameter, so it must stay a
    // plain identifier.
    QString table;
    // Held without the /api/v1 prefix: the rig's answer() and answerRaw() add it, while calls to
    // countFor() have to add it themselves.
    QByteArray apiPath;
    QString title;
    QString loadingText;
    // Expected when a request fails without any message from the server and there is no snapshot
    // to fall back on.
    QString failureMessage;
    // Must run after the rig has set ctx.views, because the expenses entry reads c.views at the
    // moment of the call.
    std::function<std::unique_ptr<ServerViewScreen>(shell::AppContext&)> make;
};

// Built on the first call and reused by the later tests. The lambdas capture nothing, so no rig's
// state is carried into the next one.
const QList<Dashboard>& dashboards() {
    static const QList<Dashboard> all = {
        {"pilotage", "pilotage_snapshot", "/director/dashboard/pilotage", "Tableau de bord",
         "Chargement du tableau de bord…", "Impossible de charger le pilotage.",
         [](shell::AppContext& c) { return std::make_unique<screens::dashboards::PilotageScreen>(c); }},
        {"strategie", "strategie_snapshot", "/director/dashboard/strategique", "Vue stratégique",
         "Chargement de la vue stratégique…", "Impossible de charger la vue stratégique.",
         [](shell::AppContext& c) { return std::make_unique<screens::dashboards::StrategieScreen>(c); }},
        {"pedagogie", "pedagogie_snapshot", "/director/dashboard/pedagogie-suivi", "Suivi pédagogique",
         "Chargement du suivi pédagogique…", "Impossible de charger le suivi pédagogique.",
         [](shell::AppContext& c) { return std::make_unique<screens::dashboards::PedagogieScreen>(c); }},
        {"caissiere", "comptable_dashboard_snapshot", "/comptable/dashboard", "Accueil caisse",
         "Chargement du tableau de bord…", "Impossible de charger le tableau de bord caisse.",
         [](shell::AppContext& c) { return std::make_unique<screens::cashier::AccountingDashboardScreen>(c); }},
        {"depenses", "depenses_list_snapshot", "/comptable/depenses", "Dépenses", "Chargement des dépenses…",
         "Impossible de charger les dépenses.",
         [](shell::AppContext& c) { return std::make_unique<screens::cashier::ExpensesScreen>(c, c.views->depenses); }},
    };
    return all;
}

// Stored in UTC. The rig sets TZ to UTC, so the badge reads "14 sept., 18:40" whatever the
// machine's own zone.
const QString kStoredAt = QStringLiteral("2025-09-14T18:40:00.000Z");
const QJsonObject kStored{{"marque", "instantané"}};
const QJsonObject kFresh{{"marque", "frais"}};

// What a screen shows: its data's mark, its error, its badge.
QString markOf(const ServerViewScreen& screen) {
    // An empty string can mean no data or a payload without the mark, so tests that need to tell
    // them apart also check hasData().
    return screen.hasData() ? screen.result().payload.toObject().value("marque").toString() : QString();
}

// Does what the rig's open() does, but with a table row's factory instead of a type. The screen
// returned has ended its first load, or a test failure was recorded after ten seconds.
std::unique_ptr<ServerViewScreen> openOn(DashboardRig& d, const Dashboard& board) {
    auto screen = board.make(d.rig.ctx);
    DashboardRig::settle(*screen);
    return screen;
}

TEST(DashboardStates, EachAnswerWithAndWithoutASnapshot) {
    enum class Net { Ok, Fails500, Drops, Refused403, Offline, NoSchool };
    struct Case {
        const char* name;
        Net net;
        bool snapshot;
        QString mark;  // the data shown, empty for none
        QString error; // the error state's text; "<failure>" for the screen's own message
        QString badge; // empty when hidden
    };
    // The ending tells why stored data is shown: "cache" when the request was tried and failed,
    // "hors ligne" when the network is off.
    const QString cache = QStringLiteral("Données du 14 sept., 18:40 · cache");
    const QString offline = QStringLiteral("Données du 14 sept., 18:40 · hors ligne");
    // A fresh answer wins over a snapshot and hides the badge. After a failure the snapshot is
    // shown with its age and no error text; without one, the error state shows the server's
    // message for 500 and 403, and the screen's own for a dropped connection. The last case has a
    // snapshot and still shows nothing, because the user has no school to look it up by.
    const QList<Case> cases = {
        {"200", Net::Ok, false, "frais", {}, {}},
        {"200 over a snapshot", Net::Ok, true, "frais", {}, {}},
        {"500", Net::Fails500, false, {}, "Panne du serveur.", {}},
        {"500 with a snapshot", Net::Fails500, true, "instantané", {}, cache},
        {"dropped", Net::Drops, false, {}, "<failure>", {}},
        {"dropped with a snapshot", Net::Drops, true, "instantané", {}, cache},
        {"403", Net::Refused403, false, {}, "Accès réservé à la direction de l'établissement.", {}},
        {"403 with a snapshot", Net::Refused403, true, "instantané", {}, cache},
        {"offline", Net::Offline, false, {}, sync::CachedView::offlineNoDataMessage, {}},
        {"offline with a snapshot", Net::Offline, true, "instantané", {}, offline},
        {"no school", Net::NoSchool, true, {}, sync::CachedView::noSchoolMessage, {}},
    };
    for (const Dashboard& board : dashboards()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(board.name) + " / " + c.name);
            // A new rig for each pair keeps answers, snapshots and request counts apart: 5 screens
            // by 11 cases make 55 rigs.
            DashboardRig d;
            if (c.snapshot)
                d.snapshot(board.table, kStored, kStoredAt);
            switch (c.net) {
            case Net::Ok:
                d.answer(board.apiPath, 200, {{"success", true}, {"data", kFresh}});
                break;
            case Net::Fails500:
                d.answer(board.apiPath, 500, {{"message", "Panne du serveur."}});
                break;
            case Net::Drops:
                d.answerRaw(board.apiPath, Reply::drop());
                break;
            case Net::Refused403:
                d.answer(board.apiPath, 403, {{"message", "Accès réservé à la direction de l'établissement."}});
                break;
            case Net::Offline:
                d.rig.t.network.setOnline(false);
                break;
            case Net::NoSchool:
                // Replaces the signed-in user by one without a school, after the snapshot was
                // written for school 3.
                d.rig.t.storage.write(shell::keys::user, QStringLiteral(R"({"id":7,"role":"fondateur"})"));
                break;
            }
            auto screen = openOn(d, board);
            EXPECT_EQ(markOf(*screen), c.mark);
            // The marker stands for a text that differs by screen: for "depenses" it becomes
            // "Impossible de charger les dépenses."
            EXPECT_EQ(screen->errorText(), c.error == QLatin1String("<failure>") ? board.failureMessage : c.error);
            // Reads the badge's own hidden flag. isVisible() would be false for any child of a
            // window that is not shown, so it could not tell the cases apart.
            EXPECT_EQ(screen->ageBadge()->isHidden() ? QString() : screen->ageBadge()->text(), c.badge);
            EXPECT_EQ(screen->header()->title(), board.title);
            EXPECT_TRUE(screen->banner()->isEmpty());
            // Both cases must be settled on the device, before any request goes out.
            if (c.net == Net::Offline || c.net == Net::NoSchool)
                EXPECT_EQ(d.rig.server.countFor("/api/v1" + board.apiPath), 0);
        }
    }
}

// A snapshot of another school is never shown, and a load leaves it as it is.
TEST(DashboardStates, TwoSchoolsNeverMix) {
    for (const Dashboard& board : dashboards()) {
        SCOPED_TRACE(board.name);
        DashboardRig d;
        // The row belongs to school 4 while the user is in school 3, so to this user the table
        // must look empty.
        d.snapshot(board.table, QJsonObject{{"marque", "autre école"}}, kStoredAt, 4);
        d.rig.t.network.setOnline(false);
        auto screen = openOn(d, board);
        EXPECT_FALSE(screen->hasData());
        EXPECT_EQ(screen->errorText(), sync::CachedView::offlineNoDataMessage);

        d.answer(board.apiPath, 200, {{"data", kFresh}});
        d.rig.t.network.setOnline(true);
        // settle() returns at once when nothing is loading, so this relies on the flip having
        // already started the load. The same holds for the other flips and refresh clicks followed
        // by settle().
        DashboardRig::settle(*screen);
        EXPECT_EQ(markOf(*screen), "frais");
        d.rig.t.network.setOnline(false);
        DashboardRig::settle(*screen);
        EXPECT_EQ(markOf(*screen), "frais");
        const QList<QJsonObject> other = d.rig.local.db.select(
            QStringLiteral("SELECT payload FROM ") + board.table + QStringLiteral(" WHERE etablissement_id = 4"));
        // Exactly one row with its old text: storing school 3's answer must not delete, duplicate
        // or overwrite school 4's.
        ASSERT_EQ(other.size(), 1);
        EXPECT_TRUE(other.first().value("payload").toString().contains(QStringLiteral("autre école")));
    }
}

TEST(DashboardStates, TheLoadingLineWhileTheServerThinks) {
    for (const Dashboard& board : dashboards()) {
        DashboardRig d;
        Reply slow = Reply::json(200, R"({"data":{}})");
        // The delay keeps the load pending long enough for the loading line to be read.
        slow.delayMs = 200;
        d.answerRaw(board.apiPath, slow);
        // Made directly and not through openOn(), which would wait until the loading state is
        // over.
        auto screen = board.make(d.rig.ctx);
        EXPECT_EQ(screen->loadingText(), board.loadingText) << board.name;
        EXPECT_TRUE(screen->isLoading());
        DashboardRig::settle(*screen);
        EXPECT_TRUE(screen->loadingText().isEmpty());
    }
}

TEST(DashboardStates, TheOtherViewsWithTheirSnapshotTableGoneStillShowTheFreshAnswer) {
    for (const Dashboard& board : dashboards()) {
        // Pilotage behaves differently: with its table gone the fresh answer is not shown, as the
        // next test checks.
        if (board.table == QLatin1String("pilotage_snapshot"))
            continue;
        SCOPED_TRACE(board.name);
        DashboardRig d;
        d.answer(board.apiPath, 200, {{"data", kFresh}});
        d.rig.local.exec(QStringLiteral("DROP TABLE ") + board.table);
        auto screen = openOn(d, board);
        EXPECT_EQ(markOf(*screen), "frais");
        // Offline, the view has only the missing table to turn to. The figures already on screen
        // stay, and the banner carries the database message.
        d.rig.t.network.setOnline(false);
        DashboardRig::settle(*screen);
        EXPECT_EQ(markOf(*screen), "frais"); // kept
        EXPECT_EQ(screen->banner()->text(), sync::CachedView::databaseUnavailableMessage);
    }
}

TEST(DashboardStates, PilotageWithItsSnapshotTableGone) {
    // Storing the fresh answer fails: it counts as a failed request, and the
    // snapshot that cannot be read says why instead of a made-up message.
    DashboardRig d;
    d.answer("/director/dashboard/pilotage", 200, {{"data", kFresh}});
    d.rig.local.exec(QStringLiteral("DROP TABLE pilotage_snapshot"));
    auto screen = d.open<screens::dashboards::PilotageScreen>();
    EXPECT_FALSE(screen->hasData());
    // The table's name in the text shows that it comes from the database error, not from the fixed
    // "Impossible de charger le pilotage."
    EXPECT_TRUE(screen->errorText().contains(QStringLiteral("pilotage_snapshot"))) << screen->errorText().toStdString();

    // Offline, the same read failure reaches the screen too.
    d.rig.t.network.setOnline(false);
    DashboardRig::settle(*screen);
    EXPECT_TRUE(screen->errorText().contains(QStringLiteral("pilotage_snapshot")));
}

TEST(DashboardStates, ALaterFailureKeepsTheFiguresAndSaysWhyUntilALoadSucceeds) {
    for (const Dashboard& board : dashboards()) {
        SCOPED_TRACE(board.name);
        DashboardRig d;
        d.answer(board.apiPath, 200, {{"data", kFresh}});
        auto screen = openOn(d, board);
        ASSERT_EQ(markOf(*screen), "frais");
        // The user record loses its school: the next load fails without data.
        d.rig.t.storage.write(shell::keys::user, QStringLiteral(R"({"id":7,"role":"fondateur"})"));
        screen->refreshButton()->click();
        DashboardRig::settle(*screen);
        EXPECT_EQ(markOf(*screen), "frais");
        // With figures on screen the reason goes to the banner; the same failure on a first load
        // goes to the error text.
        EXPECT_EQ(screen->banner()->text(), sync::CachedView::noSchoolMessage);
        EXPECT_EQ(screen->banner()->kind(), kit::Banner::Kind::Warning);
        // Puts back a user record with a school, so the next load can succeed and clear the
        // banner.
        d.rig.setRole(QStringLiteral("fondateur"));
        screen->refreshButton()->click();
        DashboardRig::settle(*screen);
        EXPECT_TRUE(screen->banner()->isEmpty());
    }
}

TEST(DashboardStates, TheConnectivityFlipLoadsAgain) {
    for (const Dashboard& board : dashboards()) {
        SCOPED_TRACE(board.name);
        DashboardRig d;
        d.answer(board.apiPath, 200, {{"data", kFresh}});
        auto screen = openOn(d, board);
        EXPECT_TRUE(screen->ageBadge()->isHidden());
        d.rig.t.network.setOnline(false);
        DashboardRig::settle(*screen);
        // Just the ending is compared, because the date is that of the load made above and not
        // kStoredAt.
        EXPECT_TRUE(screen->ageBadge()->text().endsWith(QStringLiteral(" · hors ligne")));
        EXPECT_EQ(markOf(*screen), "frais");
        // Scripted before the network returns, since the flip itself starts the load that must
        // read it.
        d.answer(board.apiPath, 200, {{"data", QJsonObject{{"marque", "relu"}}}});
        d.rig.t.network.setOnline(true);
        DashboardRig::settle(*screen);
        EXPECT_EQ(markOf(*screen), "relu");
        EXPECT_TRUE(screen->ageBadge()->isHidden());
        // One request from the opening and one from the return online; going offline sends none.
        EXPECT_EQ(d.rig.server.countFor("/api/v1" + board.apiPath), 2);
    }
}

TEST(DashboardStates, AScreenClosedMidLoadAndOverlappingLoads) {
    for (const Dashboard& board : dashboards()) {
        SCOPED_TRACE(board.name);
        {
            DashboardRig d;
            Reply slow = Reply::json(200, R"({"data":{"marque":"tard"}})");
            slow.delayMs = 200;
            d.answerRaw(board.apiPath, slow);
            auto screen = board.make(d.rig.ctx);
            screen.reset(); // left before the answer
            // Longer than the 200 ms delay, so the answer falls due while the rig is alive and the
            // screen is gone.
            QTest::qWait(400);
            EXPECT_EQ(d.rig.server.countFor("/api/v1" + board.apiPath), 1);
        }
        // The first load answers last: the second, newer one is what stays.
        DashboardRig d;
        Reply slow = Reply::json(200, R"({"data":{"marque":"ancien"}})");
        slow.delayMs = 400;
        d.answerRaw(board.apiPath, slow);
        auto screen = board.make(d.rig.ctx);
        // The first request must have reached the server before the answer is replaced, or both
        // loads would receive "récent".
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.rig.server.countFor("/api/v1" + board.apiPath) == 1; }, 5000));
        d.answer(board.apiPath, 200, {{"data", QJsonObject{{"marque", "récent"}}}});
        screen->refreshButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return markOf(*screen) == "récent"; }, 5000));
        // The first answer is due 400 ms after its request, so 600 ms more lets "ancien" arrive
        // after "récent" and shows that it is ignored.
        QTest::qWait(600);
        EXPECT_EQ(markOf(*screen), "récent");
    }
}

} // namespace
