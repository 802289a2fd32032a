/*
 * Drives the sync status screen, the local settings screen and the emptying of the local cache
 * against a real SQLite database in a temporary folder. The fixture wires database, API client and
 * sync engine into one context, and the screens read the rows that exec(), queue() and
 * fillSchool() write. A screen loads its data while it is constructed, so rows go in first and the
 * screen is built afterwards. Dialogs, network state, storage and timers come from the test
 * context, and the answer to a confirmation must be queued before the action that asks for it.
 */
#include "host/database/SqliteBridge.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/SyncEngine.h"
#include "ui/sync/screens/LocalCache.h"
#include "ui/kit/Banner.h"
#include "ui/sync/screens/LocalSettingsScreen.h"
#include "ui/sync/screens/SyncStatusScreen.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro;
using sync::LocalCache;
using sync::LocalSettingsScreen;
using sync::SyncStatusScreen;
using Dialog = runtime::testing::ScriptedDialogs::Kind;

namespace {

// Port 0 lets the system pick a free port. The number has to be read before close(), because a
// closed server reports port 0. Nothing listens there afterwards, so a forced run that gets as far
// as the server fails without leaving the machine.
QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class SyncScreensTest : public ::testing::Test {
protected:
    // The initializers take addresses of other members, so they depend on the declaration order at
    // the end of the class. The context starts from the test context's own and then gets the real
    // database, client and engine.
    SyncScreensTest()
        : bridge(tmp.filePath("config"), {{store::DbService::address, {store::initialMigration()}}})
        , db(&bridge)
        , api(&t.storage, nullptr, *sync::makeServerAddress(closedPortUrl()))
        , engine(&db, &api, &t.storage, &t.network) {
        // The service refuses statements until it is loaded, so this comes before any exec() or
        // screen.
        db.init();
        ctx = t.context();
        ctx.db = &db;
        ctx.api = &api;
        ctx.sync = &engine;
    }

    void exec(const QString& sql, const QJsonArray& values = {}) { db.execute(sql, values); }
    // A table name cannot be a bound parameter, so it goes into the SQL text; pass only literal
    // names. COUNT(*) always yields one row, which makes first() valid on an empty table too.
    qint64 count(const QString& table) {
        return db.select(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table))
            .first()
            .value("n")
            .toInteger();
    }
    // Adds n changes one second apart, starting firstSecond seconds after 08:00:00. Second 44
    // gives 08:00:44 and second 1000 gives 08:16:40; the zero padding makes text order equal time
    // order. The id is built from status and second, so two calls with the same status need ranges
    // that do not overlap.
    void queue(int n, const QString& status, int firstSecond = 0) {
        for (int i = 0; i < n; ++i) {
            const int s = firstSecond + i;
            exec(
                "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, "
                "created_at, status) VALUES ($1, 'attendance', $2, 'MARK_ATTENDANCE', '{}', $3, $4)",
                {QStringLiteral("m-%1-%2").arg(status).arg(s), QString::number(s),
                 QStringLiteral("2025-09-15 %1:%2:%3")
                     .arg(8 + s / 3600, 2, 10, QChar('0'))
                     .arg((s / 60) % 60, 2, 10, QChar('0'))
                     .arg(s % 60, 2, 10, QChar('0')),
                 status});
        }
    }
    // A school as a pull leaves it: parents and the rows that name them.
    void fillSchool() {
        // Foreign keys are enforced, so classes, students, employees and supplies go in before the
        // rows that name them. Together with queue(), this leaves at least one row in each table
        // the emptying test expects to find at 0.
        exec("INSERT INTO classes (id, name, school_year) VALUES ('c1', '6e A', '2025-2026')");
        exec("INSERT INTO students (id, first_name, last_name, class_id) VALUES ('s1', 'Awa', 'Diop', 'c1')");
        exec(
            "INSERT INTO students (id, first_name, last_name, class_id) VALUES ('s2', 'Moussa', 'Ba', 'c1')");
        exec("INSERT INTO employees (id, first_name, last_name) VALUES ('e1', 'Fatou', 'Sow')");
        exec("INSERT INTO employees (id, first_name, last_name) VALUES ('e2', 'Ibou', 'Fall')");
        exec("INSERT INTO student_balances (student_id, balance) VALUES ('s1', -15000)");
        exec("INSERT INTO payment_deadlines (id, student_id, libelle, amount, due_date, status) "
             "VALUES ('d1', 's1', 'Octobre', 15000, '2025-10-05', 'en_attente')");
        exec("INSERT INTO schedules (id, class_id, subject_name, day_of_week, start_time, end_time) "
             "VALUES ('sc1', 'c1', 'Maths', 'lundi', '08:00', '09:00')");
        exec("INSERT INTO school_supplies (id, class_id, libelle) VALUES ('sp1', 'c1', 'Cahier')");
        exec("INSERT INTO offline_supply_distributions (id, student_id, supply_id, date_remise) "
             "VALUES ('sd1', 's2', 'sp1', '2025-09-15')");
        exec("INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num) "
             "VALUES ('c1-s1', 'c1', 's1', 1, 1)");
        exec("INSERT INTO attendances (id, student_id, class_id, date, status) "
             "VALUES ('a1', 's1', 'c1', '2025-09-15', 'absent')");
        exec("INSERT INTO grades (id, student_id, subject, score, date) VALUES ('g1', 's2', 'Maths', 14, "
             "'2025-09-15')");
        exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES (1, 's1', "
             "5000, 'cash')");
        exec("INSERT INTO employee_attendances (id, employee_id, date, time, type) "
             "VALUES ('ea1', 'e1', '2025-09-15', '07:55', 'IN')");
        exec("INSERT INTO offline_suppleances (id, date, enseignant_absent_id, enseignant_remplacant_id) "
             "VALUES ('su1', '2025-09-15', 'e1', 'e2')");
        // These last two rows refer to no school record. They are here to show that emptying the
        // cache leaves them alone.
        exec("INSERT INTO sync_metadata (key, value) VALUES ('last_pull_at', '2025-09-15T08:00:00Z')");
        exec("INSERT INTO navigation_snapshot (etablissement_id, payload, fetched_at) "
             "VALUES (4, '{}', '2025-09-15T08:00:00.000Z')");
    }

    // Finds a descendant by type and object name together, and gives null if either differs.
    // Callers use the result directly, so renaming a widget in a screen means renaming it here.
    template <typename T> static T* child(QWidget& w, const char* name) {
        return w.findChild<T*>(QString::fromLatin1(name));
    }

    // Members are built in this order and destroyed in reverse. The folder must outlive the
    // database inside it, the bridge must outlive the service, and the test context must come
    // before the client and engine that keep pointers into it.
    QTemporaryDir tmp;
    host::SqliteBridge bridge;
    store::DbService db;
    runtime::testing::TestContext t;
    sync::ApiClient api;
    sync::SyncEngine engine;
    shell::AppContext ctx;
};

} // namespace

TEST_F(SyncScreensTest, DiagnosticListsTheThirtyNewestPendingAndTheSettingsCountsThemAll) {
    // The pending changes cover seconds 0 to 44. The three synced ones sit at seconds 100 to 102,
    // newer than all of them, so they would take the top rows if the status filter were lost.
    queue(45, "PENDING");
    queue(3, "SYNCED", 100);
    exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Diop')");
    exec("INSERT INTO grades (id, student_id, subject, score, date) VALUES ('g1', 's1', 'Maths', 12, "
         "'2025-09-15')");
    exec("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', 's1', '2025-09-15', "
         "'present')");

    SyncStatusScreen diagnostic(ctx);
    // The card counts the rows that were loaded, capped at 30, and not the whole outbox. The
    // settings screen further down reports 45 for the same data.
    EXPECT_EQ(child<kit::Counter>(diagnostic, "syncStatusPendingCard")->count(), 30);
    auto* table = child<kit::RecordsView>(diagnostic, "syncStatusOutbox");
    ASSERT_EQ(table->rowCount(), 30);
    EXPECT_EQ(table->headers(), (QStringList{"Action", "Entité", "Date création", "Tentatives"}));
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("MARK_ATTENDANCE"));
    EXPECT_EQ(table->cellText(0, 1), QStringLiteral("attendance"));
    EXPECT_EQ(table->cellText(0, 2), QStringLiteral("2025-09-15 08:00:44")); // the newest pending
    // Newest first, row 0 is second 44, so row 29 is second 44 - 29 = 15.
    EXPECT_EQ(table->cellText(29, 2), QStringLiteral("2025-09-15 08:00:15"));
    // queue() never sets an attempt count, so this column shows the default of the table.
    for (int row = 0; row < table->rowCount(); ++row)
        EXPECT_EQ(table->cellText(row, 3), QStringLiteral("0"));
    // The screen has not been shown, so isVisible() would be false whatever its state.
    // isVisibleTo() tells whether the label would appear if the screen did.
    EXPECT_FALSE(child<QLabel>(diagnostic, "syncStatusAllSynced")->isVisibleTo(&diagnostic));

    // Every counted table exists, grades and attendances among them.
    QStringList counted;
    // The list keeps the order in which the screen reports its tables, for comparison with
    // countedTables(); the hash is only for looking up single counts.
    QHash<QString, qint64> counts;
    for (const auto& c : diagnostic.tableCounts()) {
        counted << c.table;
        counts.insert(c.table, c.count);
    }
    EXPECT_EQ(counted, SyncStatusScreen::countedTables());
    EXPECT_EQ(child<kit::Counter>(diagnostic, "syncStatusTablesCard")->count(), counted.size());
    EXPECT_EQ(counts.value("grades"), 1);
    EXPECT_EQ(counts.value("attendances"), 1);
    EXPECT_EQ(counts.value("students"), 1);

    LocalSettingsScreen settings(ctx);
    EXPECT_EQ(settings.stats().pending, 45);
    EXPECT_EQ(child<kit::Badge>(settings, "settingsPending")->text(), QStringLiteral("45"));
    // With changes waiting, the badge has to stand out by its tone as well as its number.
    EXPECT_EQ(child<kit::Badge>(settings, "settingsPending")->tone(), kit::Tone::Gold);
    EXPECT_EQ(child<QLabel>(settings, "settingsStudents")->text(), QStringLiteral("1"));
    EXPECT_EQ(child<QLabel>(settings, "settingsAttendances")->text(), QStringLiteral("1"));
}

TEST_F(SyncScreensTest, DiagnosticWithNothingPendingAndTheNetworkCard) {
    queue(2, "SYNCED");
    SyncStatusScreen diagnostic(ctx);
    // isVisible() is true only when the whole chain of parents is shown, so the screen must be on
    // display before the checks below.
    diagnostic.show();
    EXPECT_TRUE(child<QLabel>(diagnostic, "syncStatusAllSynced")->isVisible());
    EXPECT_EQ(child<QLabel>(diagnostic, "syncStatusAllSynced")->text(),
              QStringLiteral("Toutes les modifications locales ont été synchronisées avec succès."));
    EXPECT_FALSE(child<kit::RecordsView>(diagnostic, "syncStatusOutbox")->isVisible());
    EXPECT_EQ(child<kit::Counter>(diagnostic, "syncStatusPendingCard")->count(), 0);

    auto* network = child<kit::Badge>(diagnostic, "syncStatusNetwork");
    EXPECT_EQ(network->text(), QStringLiteral("Connecté (En ligne)"));
    EXPECT_FALSE(network->isPulsing());
    // The badge has to follow the network signal by itself: the same screen is checked again
    // without a reload.
    t.network.setOnline(false);
    EXPECT_EQ(network->text(), QStringLiteral("Autonome (Hors-ligne)"));
    EXPECT_TRUE(network->isPulsing());
}

// Runs the forced sync through its three ways of stopping short. The database is shared by the
// cases while each gets a new screen, so the pending rows add up from one case to the next.
TEST_F(SyncScreensTest, DiagnosticForcedRunMessagesAndTheirLifetime) {
    struct Case {
        const char* name;
        bool online;
        bool token;
        QString message; // start of it
        bool clears;     // after 4 s, with the data reloaded at once
    };
    // The offline case has no token either, yet expects the offline message, which fixes the order
    // of the checks: network first, then session. Only the last case gets as far as contacting the
    // server.
    const Case cases[] = {
        {"offline", false, false, QStringLiteral("ℹ️ Hors-ligne : données locales conservées."), true},
        {"signed_out", true, false, QStringLiteral("⚠️ Session absente. Reconnectez-vous."), true},
        {"server_unreachable", true, true, QStringLiteral("⚠️ Échec de synchronisation : "), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.network.setOnline(c.online);
        if (c.token)
            t.storage.write("oska_auth_token", "tok");
        else
            t.storage.remove("oska_auth_token");
        SyncStatusScreen diagnostic(ctx);
        auto* force = child<QPushButton>(diagnostic, "syncStatusForce");
        EXPECT_EQ(force->text(), QStringLiteral("🔄 Forcer la Synchronisation"));
        // A change queued after the screen loaded shows only if the data is read again.
        queue(1, "PENDING", 1000 + int(&c - cases));
        // The spy must exist before the click, since a run that stops early may finish inside the
        // click itself.
        QSignalSpy finished(&diagnostic, &SyncStatusScreen::forcedRunFinished);
        QTest::mouseClick(force, Qt::LeftButton);
        // wait() looks for a further signal, so calling it after the run has ended would only time
        // out. The busy label and the disabled button can be checked only while the run is still
        // going.
        if (finished.isEmpty()) {
            EXPECT_EQ(force->text(), QStringLiteral("⏳ Synchronisation..."));
            EXPECT_FALSE(force->isEnabled());
            ASSERT_TRUE(finished.wait(15000));
        }
        EXPECT_TRUE(diagnostic.message().startsWith(c.message)) << diagnostic.message().toStdString();
        EXPECT_EQ(force->text(), QStringLiteral("🔄 Forcer la Synchronisation"));
        EXPECT_TRUE(force->isEnabled());
        // Each case has added one pending row by now, so this is 1, 2, then 3. The first two cases
        // reload and hold them all; the unreachable server does not, so that screen still holds
        // the 2 rows it was built with.
        const qint64 pendingNow = count("offline_mutations");
        EXPECT_EQ(diagnostic.pendingRows().size(), c.clears ? pendingNow : pendingNow - 1);

        // The timers are moved by hand, so no real time passes. 3999 ms must leave the message up
        // and one more reaches the 4 s limit; a failure message stays beyond it.
        t.timers.advance(3999);
        EXPECT_FALSE(diagnostic.message().isEmpty());
        t.timers.advance(1);
        EXPECT_EQ(diagnostic.message().isEmpty(), c.clears);
    }
}

TEST_F(SyncScreensTest, DiagnosticFailureMessageFallsBackWhenTheRunGivesNone) {
    // Cleared before the screen is built, so the screen never sees an engine.
    ctx.sync = nullptr; // no engine: the run cannot happen
    SyncStatusScreen diagnostic(ctx);
    diagnostic.forceSync();
    // The run ends through the event loop, so the test keeps processing events until the screen is
    // idle, for 5 s at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !diagnostic.isBusy(); }, 5000));
    EXPECT_EQ(diagnostic.message(),
              QStringLiteral("⚠️ Échec de synchronisation : Serveur distant injoignable"));
}

TEST_F(SyncScreensTest, SettingsForcedRunAlerts) {
    LocalSettingsScreen settings(ctx);
    settings.show();
    auto* force = child<QPushButton>(settings, "settingsForce");
    EXPECT_EQ(force->text(), QStringLiteral("Forcer la Synchronisation Maintenant"));
    auto* network = child<kit::Badge>(settings, "settingsNetwork");
    EXPECT_EQ(network->text(), QStringLiteral("CONNECTÉ"));

    // Signed out: the run ends unauthenticated, which is an error here.
    QSignalSpy finished(&settings, &LocalSettingsScreen::forcedRunFinished);
    settings.forceSync();
    // Accepts a run that ended inside forceSync() as well as one that ends later; wait() alone
    // would miss the first.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(15000));
    EXPECT_EQ(t.dialogs.alerts(), QStringList{QStringLiteral("Erreur lors de la synchronisation.")});
    EXPECT_TRUE(force->isEnabled());

    // Empties the record of dialogs, so the next check sees only the alert of the offline attempt.
    t.dialogs.clear();
    t.network.setOnline(false);
    EXPECT_EQ(network->text(), QStringLiteral("DÉCONNECTÉ"));
    EXPECT_FALSE(force->isEnabled());
    // The disabled button can no longer start a run, so the method is called directly to show that
    // it checks the network itself. It must refuse at once and not leave the screen busy.
    settings.forceSync();
    EXPECT_EQ(t.dialogs.alerts(),
              QStringList{QStringLiteral("La synchronisation nécessite une connexion Internet.")});
    EXPECT_FALSE(settings.isBusy());
}

TEST_F(SyncScreensTest, EmptyingIsRefusedWhileChangesArePending) {
    fillSchool();
    queue(1, "PENDING");
    LocalSettingsScreen settings(ctx);
    QTest::mouseClick(child<QPushButton>(settings, "settingsEmptyCache"), Qt::LeftButton);
    // A single dialog, and an alert: the check for pending changes comes before the confirmation,
    // so the user is never asked about an emptying that cannot go ahead.
    ASSERT_EQ(t.dialogs.shown().size(), 1);
    EXPECT_EQ(t.dialogs.shown().first().kind, Dialog::Alert);
    EXPECT_EQ(t.dialogs.shown().first().message,
              QStringLiteral(
                  "Attention : Vous avez des données non synchronisées ! Veuillez d'abord vous connecter "
                  "pour les pousser vers le serveur."));
    EXPECT_EQ(count("students"), 2);
    EXPECT_EQ(count("offline_mutations"), 1);

    // Refusing the confirmation deletes nothing either.
    exec("UPDATE offline_mutations SET status = 'SYNCED'");
    t.dialogs.clear();
    // With the change marked as synced nothing blocks the emptying any more, so the prompt is
    // reached and receives this scripted answer.
    t.dialogs.queueConfirm(false);
    settings.emptyCache();
    EXPECT_EQ(
        t.dialogs.messages(Dialog::Confirm),
        QStringList{QStringLiteral("Voulez-vous vraiment vider la base de données locale (cache) ? Cela vous "
                                   "obligera à refaire un Pull complet.")});
    // Declining is silent: neither a success nor an error message follows.
    EXPECT_TRUE(t.dialogs.alerts().isEmpty());
    EXPECT_EQ(count("students"), 2);
}

TEST_F(SyncScreensTest, EmptyingAWholeSchoolRemovesEveryDependentRowAndKeepsTheRest) {
    fillSchool();
    // Synced changes do not block the emptying, unlike pending ones, and they are deleted along
    // with the school.
    queue(4, "SYNCED");
    LocalSettingsScreen settings(ctx);
    EXPECT_EQ(settings.stats().students, 2);
    EXPECT_EQ(settings.stats().employees, 2);
    t.dialogs.queueConfirm(true);

    settings.emptyCache();

    EXPECT_EQ(t.dialogs.alerts(), QStringList{QStringLiteral("Base de données locale vidée.")});
    for (const char* table :
         {"students", "classes", "employees", "offline_payments", "attendances", "employee_attendances",
          "grades", "offline_mutations", "student_balances", "payment_deadlines", "schedules",
          "school_supplies", "offline_supply_distributions", "offline_class_seating", "offline_suppleances"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    // Tables that name nothing that was emptied stay as they were.
    EXPECT_EQ(count("sync_metadata"), 1);
    EXPECT_EQ(count("navigation_snapshot"), 1);
    // emptyCache() has to refresh the figures itself, because the test never calls reload().
    EXPECT_EQ(settings.stats().students, 0);
    EXPECT_EQ(child<QLabel>(settings, "settingsEmployees")->text(), QStringLiteral("0"));
}

TEST_F(SyncScreensTest, AFailedEmptyingDeletesNothingAndSaysSo) {
    // The trigger added below fires once per deleted row, so it needs the class from this data;
    // with an empty table the deletion would succeed.
    fillSchool();
    // Something in the database refuses one of the deletions half-way.
    exec("CREATE TRIGGER keep_classes BEFORE DELETE ON classes BEGIN SELECT RAISE(ABORT, 'suppression "
         "refusée'); END");
    LocalSettingsScreen settings(ctx);
    t.dialogs.queueConfirm(true);

    settings.emptyCache();

    ASSERT_EQ(t.dialogs.alerts().size(), 1);
    // Only the start is compared, since the rest is the text of the database error.
    EXPECT_TRUE(
        t.dialogs.alerts().first().startsWith(QStringLiteral("Impossible de vider le cache local : ")))
        << t.dialogs.alerts().first().toStdString();
    // All the deletions must succeed or fail together. Children go before their parents, so some
    // rows are already deleted when the classes are refused, and these counts hold only if that
    // work is rolled back.
    EXPECT_EQ(count("students"), 2);
    EXPECT_EQ(count("student_balances"), 1);
    EXPECT_EQ(count("grades"), 1);
    EXPECT_EQ(count("classes"), 1);
}

TEST_F(SyncScreensTest, TablesAreEmptiedChildrenFirst) {
    const QStringList order = LocalCache(db).tablesToEmpty();
    for (const QString& table : LocalCache::requestedTables())
        EXPECT_TRUE(order.contains(table)) << table.toStdString();
    // Reads the foreign keys from the live schema, one row per referencing column, so a table
    // added later is covered without touching this test. The column called table must be quoted
    // because it is an SQL keyword.
    const auto edges = db.select("SELECT m.name AS child, f.\"table\" AS parent FROM sqlite_master AS m, "
                                 "pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table'");
    int checked = 0;
    for (const auto& edge : edges) {
        const QString child = edge.value("child").toString();
        const QString parent = edge.value("parent").toString();
        // Skips keys whose parent is not emptied, which set no order, and tables that refer to
        // themselves, which cannot come before themselves.
        if (!order.contains(parent) || child == parent)
            continue;
        // Every table naming an emptied table is emptied, and before it.
        ASSERT_TRUE(order.contains(child)) << child.toStdString() << " -> " << parent.toStdString();
        // For grades naming students, grades must have the lower index. The assertion above has to
        // come first: indexOf() gives -1 for a missing table, and -1 would pass as lower.
        EXPECT_LT(order.indexOf(child), order.indexOf(parent)) << child.toStdString();
        ++checked;
    }
    // Keeps the test from passing on nothing, for instance if the query returned no keys.
    EXPECT_GT(checked, 20);
}

namespace {
// Qt takes a plain function as message handler, which cannot carry a list with it, so the target
// is kept here. While it is null, messages are dropped.
QStringList* capturedWarnings = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (capturedWarnings && type == QtWarningMsg)
        capturedWarnings->append(message);
}
} // namespace

TEST_F(SyncScreensTest, ALoadFailureIsLoggedAndKeepsWhatWasShown) {
    queue(3, "PENDING");
    exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Diop')");
    SyncStatusScreen diagnostic(ctx);
    LocalSettingsScreen settings(ctx);
    // These are assertions because the rest compares against them: the screens must hold real data
    // before the table goes away.
    ASSERT_EQ(diagnostic.pendingRows().size(), 3);
    ASSERT_EQ(settings.stats().pending, 3);

    // The outbox disappears under the screens: both queries that need it fail.
    exec("DROP TABLE offline_mutations");
    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    diagnostic.reload();
    settings.reload();
    // Restored before any assertion, because a failed ASSERT leaves the test at once and would
    // otherwise leave the handler in place with a pointer to a list that is gone.
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;

    // One warning per reload, in the order of the calls. The size is asserted first so that at(0)
    // and at(1) are valid.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.at(0).startsWith(QStringLiteral("Erreur diagnostic sync:")))
        << warnings.at(0).toStdString();
    EXPECT_TRUE(warnings.at(1).startsWith(QStringLiteral("Erreur chargement stats:")))
        << warnings.at(1).toStdString();
    EXPECT_EQ(diagnostic.pendingRows().size(), 3);
    EXPECT_EQ(child<kit::Counter>(diagnostic, "syncStatusPendingCard")->count(), 3);
    EXPECT_EQ(settings.stats().pending, 3);
    EXPECT_EQ(settings.stats().students, 1);
    EXPECT_EQ(settings.banner()->text(), screens::common::Screen::kLoadFailedMessage); // shown, not only logged
}
