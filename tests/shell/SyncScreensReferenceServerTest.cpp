// The sync screens and the sign-in screen against the in-process reference
// server: a real sign-in, a real push and pull, and emptying the cache of a
// school as the pull really leaves it.
#ifdef BREVARO_HAVE_DEVSERVER

#include "devserver/DevServer.h"
#include "host/database/SqliteBridge.h"
#include "tests/support/ProductScreens.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/homes/StaffHome.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/Sidebar.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/OfflineReadiness.h"
#include "ui/shell/session/SignInScreen.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/SyncEngine.h"
#include "ui/sync/screens/LocalSettingsScreen.h"
#include "ui/sync/screens/SyncStatusScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro;

namespace {

// The server is started with this as its demo password, and the tests type it for both the
// director and the secretary account.
const QString demoPassword = QStringLiteral("Demo-Pass 2025");

// Runs the real client, sync engine and SQLite database against the server. Server data and
// database configuration live under one temporary directory per test, so each test starts with an
// empty cache.
class ReferenceServerTest : public ::testing::Test {
protected:
    // Done here rather than in a constructor because ASSERT needs a function that returns void. If
    // the server does not start, googletest skips the test body, which would otherwise use null
    // pointers.
    void SetUp() override {
        devserver::ServerOptions options;
        options.dataDir = tmp.filePath("server");
        options.studentsPerSchool = 12;
        options.demoPassword = demoPassword;
        options.minimalPasswordCost = true;
        server = std::make_unique<devserver::DevServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();

        // The initial migration is registered under the address the database service itself uses,
        // so the schema belongs to the database that service works with.
        bridge = std::make_unique<host::SqliteBridge>(
            tmp.filePath("config"),
            QHash<QString, QList<host::Migration>>{{store::DbService::address, {store::initialMigration()}}});
        db = std::make_unique<store::DbService>(bridge.get());
        db->init();
        api = std::make_unique<sync::ApiClient>(&t.storage, nullptr,
                                                *sync::makeServerAddress(server->rootUrl().toString()));
        // The engine gets raw pointers to the database, the client, the storage and the network,
        // so these exist before it and must outlive it.
        engine = std::make_unique<sync::SyncEngine>(db.get(), api.get(), &t.storage, &t.network);
        auth = std::make_unique<shell::AuthSession>(t.storage);
        ctx = t.context();
        ctx.db = db.get();
        ctx.api = api.get();
        ctx.sync = engine.get();
        ctx.auth = auth.get();
    }

    // Each call builds its own screen, submits it directly without showing it, and destroys it on
    // return. Work that a sign-in sets off beyond submissionFinished has to be awaited by the
    // test.
    QString signIn(const QString& login, const QString& password) {
        shell::SignInScreen screen(ctx, nullptr, shell::PwhashLimits::minimum());
        screen.findChild<QLineEdit*>("signInIdentifier")->setText(login);
        screen.findChild<QLineEdit*>("signInPassword")->setText(password);
        QSignalSpy finished(&screen, &shell::SignInScreen::submissionFinished);
        screen.submit();
        EXPECT_TRUE(finished.count() > 0 || finished.wait(20000));
        return screen.errorText();
    }

    // The table name is pasted into the SQL because a name cannot be bound as a parameter, so pass
    // fixed names only. COUNT(*) yields one row even for an empty table, which makes first()
    // valid.
    qint64 count(const QString& table) {
        return db->select(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table))
            .first()
            .value("n")
            .toInteger();
    }

    // Members are destroyed in reverse order: session and engine first, then client, database,
    // bridge and server. The temporary directory goes last, after everything that keeps files in
    // it.
    QTemporaryDir tmp;
    runtime::testing::TestContext t;
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<host::SqliteBridge> bridge;
    std::unique_ptr<store::DbService> db;
    std::unique_ptr<sync::ApiClient> api;
    std::unique_ptr<sync::SyncEngine> engine;
    std::unique_ptr<shell::AuthSession> auth;
    shell::AppContext ctx;
};

} // namespace

TEST_F(ReferenceServerTest, SignInOnlineThenOfflineWithTheSameAccount) {
    const QString refused = signIn("directeur@demo.brevaro.test", "wrong");
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Erreur de connexion : ")))
        << "[" << refused.toStdString() << "]";
    EXPECT_FALSE(auth->hasToken());

    // Spaces and capitals are accepted online, and the plain spelling then works offline because
    // the local credential holds the normalised identifier.
    ASSERT_EQ(signIn("  Directeur@Demo.Brevaro.test ", demoPassword), QString());
    EXPECT_TRUE(auth->hasToken());
    const auto user = auth->currentUser();
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->value("role").toString(), QStringLiteral("directeur"));
    // The server assigns the id, so the test only requires that one was chosen.
    EXPECT_NE(auth->activeEtablissementId(), 0);

    // The token still stored (as after a failed credential write): offline works.
    t.network.setOnline(false);
    EXPECT_EQ(signIn("directeur@demo.brevaro.test", demoPassword), QString());
    // The same attempt that has just succeeded offline is refused after a sign-out.
    auth->signOut();
    EXPECT_EQ(signIn("directeur@demo.brevaro.test", demoPassword),
              QStringLiteral(
                  "Aucune connexion Internet et aucun profil mis en cache. Impossible de se connecter."));
}

// A school signs in once online, touches nothing (the portal covers the
// window), and works offline the next morning: the menu, the home and the
// roll call's classes are there, and a mark can be taken.
TEST_F(ReferenceServerTest, AnOnlineSignInLeavesWhatTheNextMorningOfflineNeeds) {
    // Put into ctx before the readiness object and the frame are built from it.
    sync::CachedViews views(db.get(), api.get(), &t.storage, &t.clock);
    ctx.views = &views;
    shell::OfflineReadiness readiness(ctx);
    // The test makes this connection itself. The lambda holds readiness by reference while the
    // connection lives as long as auth, so signedInOnline must not be emitted after the test body
    // ends.
    QObject::connect(auth.get(), &shell::AuthSession::signedInOnline, auth.get(),
                     [&readiness] { readiness.prepare(); });
    ASSERT_EQ(signIn("secretaire@demo.brevaro.test", demoPassword), QString());
    // All three conditions are needed. The engine is also idle before its run starts, so the
    // pulled students show that the run took place, and the snapshot shows that the menu was saved
    // too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !engine->isRunning() && count("students") > 0 && count("navigation_snapshot") == 1; },
        60000));
    // An offline sign-in gathers nothing: it has no server to ask.
    QSignalSpy gathered(auth.get(), &shell::AuthSession::signedInOnline);
    // From here on there is no network, so the menu, the home and the classes must come from what
    // the online sign-in left behind.
    t.network.setOnline(false);
    ASSERT_EQ(signIn("secretaire@demo.brevaro.test", demoPassword), QString());
    EXPECT_EQ(gathered.count(), 0);

    shell::Frame frame(ctx, {}, shell::frameServicesFor(ctx), &support::productScreens());
    frame.resize(1280, 800);
    frame.show();
    ASSERT_NE(frame.sidebar(), nullptr);
    EXPECT_TRUE(qobject_cast<screens::homes::StaffHome*>(frame.currentScreen())) << "the school-life home";
    shell::MenuEntry* rollCall = nullptr;
    // The menu may be filled after the frame is shown, so the entry is looked up repeatedly, by
    // its visible text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* entry : frame.sidebar()->findChildren<shell::MenuEntry*>())
                if (entry->text() == QStringLiteral("Appel journalier"))
                    rollCall = entry;
            return rollCall != nullptr;
        },
        5000));
    QTest::mouseClick(rollCall, Qt::LeftButton);
    ASSERT_EQ(frame.router().currentPath(), QStringLiteral("/appel"));

    auto* classes = frame.currentScreen()->findChild<kit::ClassPicker*>();
    ASSERT_NE(classes, nullptr);
    // A selected class can only come from the local data, since the network is off.
    EXPECT_FALSE(classes->selectedClassId().isEmpty()) << "the class list is filled";
    QPushButton* open = nullptr;
    for (auto* button : frame.currentScreen()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Ouvrir la feuille d'appel →"))
            open = button;
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(frame.router().currentPath(), QStringLiteral("/appel/feuille"));
    auto* sheet = qobject_cast<screens::school::RollCallSheet*>(frame.currentScreen());
    ASSERT_NE(sheet, nullptr);
    QAccessibleInterface* absent = screens::testing::firstMarkAction(*sheet, QStringLiteral("absent"));
    ASSERT_NE(absent, nullptr);
    // Pressed through the accessibility interface, so the test does not depend on where the sheet
    // draws the button.
    absent->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // The pull brought the school's earlier marks; this one waits for the network.
    const auto marks = db->select(QStringLiteral("SELECT status FROM attendances WHERE is_synced = 0"));
    ASSERT_EQ(marks.size(), 1);
    // Lower-cased first, so the spelling's case in the table is not part of the check.
    EXPECT_EQ(marks[0].value("status").toString().toLower(), QStringLiteral("absent"));
    // Taking a mark has two effects: the unsynced attendance row above and one queued mutation
    // that will carry it to the server. One press must give exactly one of each.
    const auto queued = db->select(QStringLiteral("SELECT entity_type, status FROM offline_mutations"));
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].value("entity_type").toString(), QStringLiteral("attendance"));
    EXPECT_EQ(queued[0].value("status").toString(), QStringLiteral("PENDING"));
}

// Goes through a whole cycle on one database: pull, empty, pull again. Each step relies on the
// state the previous one left.
TEST_F(ReferenceServerTest, ForcedRunsSucceedAndTheCacheOfAPulledSchoolEmpties) {
    ASSERT_EQ(signIn("secretaire@demo.brevaro.test", demoPassword), QString());

    sync::SyncStatusScreen diagnostic(ctx);
    QSignalSpy diagnosticDone(&diagnostic, &sync::SyncStatusScreen::forcedRunFinished);
    diagnostic.forceSync();
    ASSERT_TRUE(diagnosticDone.count() > 0 || diagnosticDone.wait(60000));
    EXPECT_EQ(diagnostic.message(), QStringLiteral("✅ Synchronisation immédiate effectuée."));
    // The data was read again after the pull.
    qint64 students = 0;
    // The number stays 0 if the screen does not list the table at all, so the check below fails in
    // that case too.
    for (const auto& c : diagnostic.tableCounts())
        if (c.table == QLatin1String("students"))
            students = c.count;
    EXPECT_GT(students, 0);
    // Moves the test timers forward without real waiting; by then the success message must have
    // cleared itself.
    t.timers.advance(4000);
    EXPECT_EQ(diagnostic.message(), QString());

    sync::LocalSettingsScreen settings(ctx);
    QSignalSpy settingsDone(&settings, &sync::LocalSettingsScreen::forcedRunFinished);
    settings.forceSync();
    ASSERT_TRUE(settingsDone.count() > 0 || settingsDone.wait(60000));
    // The whole list is compared, so a second alert would fail the test as well.
    EXPECT_EQ(t.dialogs.alerts(), QStringList{QStringLiteral("Synchronisation terminée avec succès !")});

    // A real school names its students and classes from many tables.
    ASSERT_GT(count("students"), 0);
    ASSERT_GT(count("classes"), 0);
    // Rows in at least one of these tables are enough: emptying must also work when other data
    // belongs to the pulled students and classes.
    ASSERT_GT(count("student_balances") + count("payment_deadlines") + count("schedules"), 0);
    t.dialogs.clear();
    // The answer is queued beforehand because emptyCache() asks for confirmation during the call.
    // The alerts were cleared so that only its own message is compared.
    t.dialogs.queueConfirm(true);
    settings.emptyCache();
    EXPECT_EQ(t.dialogs.alerts(), QStringList{QStringLiteral("Base de données locale vidée.")});
    EXPECT_EQ(count("students"), 0);
    EXPECT_EQ(count("classes"), 0);
    EXPECT_EQ(count("employees"), 0);
    // The screen's own figures must follow the emptying, not just the tables.
    EXPECT_EQ(settings.stats().students, 0);

    // The next run fills it again.
    settingsDone.clear();
    t.dialogs.clear();
    settings.forceSync();
    ASSERT_TRUE(settingsDone.count() > 0 || settingsDone.wait(60000));
    EXPECT_GT(settings.stats().students, 0);
}

#endif
