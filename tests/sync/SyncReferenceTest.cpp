/*
 * Runs the real sync engine over HTTP against a reference server and checks that queued changes
 * survive failed runs and are applied once. A typical test queues changes with the network flag
 * off, gives the server a failure rule, starts a run, and then compares the rows of
 * offline_mutations with the server's own record of what it applied. Between phases ref.reset()
 * starts the request counts afresh, so a count covers only what came after it. The local database,
 * the server and the engine are shared by all steps of one test, and new for each test.
 */
#include "tests/sync/ReferenceServer.h"
#include "tests/sync/ScriptedServer.h"

#include "ui/sync/CachedView.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::sync;
using sync::testing::awaitTask;

namespace {

// Failure rules take the full path, while requestsTo() is asked with the form that lacks /api/v1.
const QString kPushPath = QStringLiteral("/api/v1/desktop/sync/push");
const QString kPullPath = QStringLiteral("/api/v1/desktop/sync/pull");

class SyncReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig = std::make_unique<sync::testing::EngineRig>(ref.url(), &local.db);
        ref.signIn(*rig);
        // Changes are queued offline so that only the test starts runs.
        rig->network.setOnline(false);
    }

    // Leaves the flag online afterwards, which is why queueChanges() switches it off again before
    // it queues anything.
    SyncResult runOnce() {
        rig->network.setOnline(true);
        return awaitTask(rig->engine->triggerSync());
    }

    // Valid leave requests, which the reference server stores as received.
    QStringList queueChanges(int n) {
        rig->network.setOnline(false);
        // These are the client mutation ids, the same keys that applied() returns. The entity ids
        // conge-0, conge-1 and so on repeat with every call, so they can't tell one batch from
        // another.
        QStringList ids;
        for (int i = 0; i < n; ++i)
            ids << rig->engine->queueMutation(
                QStringLiteral("conge"), QStringLiteral("CREATE_CONGE"), QStringLiteral("conge-%1").arg(i),
                QJsonObject{{QStringLiteral("type"), QStringLiteral("permission")},
                            {QStringLiteral("date_debut"), QStringLiteral("2025-09-22")},
                            {QStringLiteral("date_fin"), QStringLiteral("2025-09-22")},
                            {QStringLiteral("motif"), QStringLiteral("Demande n°%1").arg(i)}});
        return ids;
    }

    // Gives one entry per queued row, so comparing it with a list checks the number of rows as
    // well as their states.
    QStringList statuses() const {
        QStringList out;
        for (const auto& row : local.rows(QStringLiteral("SELECT status FROM offline_mutations ORDER BY id")))
            out << row.value(QLatin1String("status")).toString();
        return out;
    }

    // client_mutation_id → how often the server applied it.
    QHash<QString, int> applied() {
        QHash<QString, int> out;
        for (const QJsonValue& m : ref.mutations()) {
            const QJsonObject o = m.toObject();
            // A record without times_applied counts as 1, and records with the same id add up. A
            // change applied twice thus shows as 2, whether the server keeps one record with
            // times_applied 2 or two records.
            out[o.value(QLatin1String("client_mutation_id")).toString()] +=
                o.value(QLatin1String("times_applied")).toInt(1);
        }
        return out;
    }

    sync::testing::ReferenceServer ref;
    sync::testing::LocalStore local;
    // Declared last so that it is destroyed first, while the database its engine points to still
    // exists.
    std::unique_ptr<sync::testing::EngineRig> rig;
};

TEST_F(SyncReferenceTest, RunPullsTheSchoolAndDeliversChangesOnce) {
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    // Kept for the end of the test: the second run pulls again and must leave the same number of
    // students, not add copies.
    const qint64 students = local.count(QStringLiteral("students"));
    EXPECT_GT(students, 0);
    EXPECT_GT(local.count(QStringLiteral("classes")), 0);
    // Ids pulled as numbers are stored as their integer text.
    EXPECT_EQ(local
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM students WHERE id LIKE '%.%' OR class_id LIKE "
                                         "'%.%'"))
                  .toInt(),
              0);
    EXPECT_FALSE(local.scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'"))
                     .toString()
                     .isEmpty());

    const QString student =
        local.scalar(QStringLiteral("SELECT id FROM students ORDER BY id LIMIT 1")).toString();
    // The local mark has the same student, date and status as the change queued next, so the copy
    // that comes back with the second pull meets a row that is already there.
    local.exec(
        QStringLiteral("INSERT INTO attendances (id, student_id, date, status) VALUES ('local-mark', $1, "
                       "'2031-01-06', 'retard')"),
        {student});
    const QString cmid =
        rig->engine->queueMutation(QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"), student,
                                   QJsonObject{{QStringLiteral("date"), QStringLiteral("2031-01-06")},
                                               {QStringLiteral("statut"), QStringLiteral("retard")}});
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(applied().value(cmid), 1);
    EXPECT_EQ(statuses(), (QStringList{"SYNCED"}));
    // The pull sent the same mark back; the unconfirmed local row is kept as it is.
    const auto mark =
        local.rows(QStringLiteral("SELECT id, is_synced FROM attendances WHERE student_id = $1 AND "
                                  "date = '2031-01-06'"),
                   {student});
    // A second row would mean that the pulled mark was inserted beside the local one instead of
    // being matched by student and date.
    ASSERT_EQ(mark.size(), 1);
    EXPECT_EQ(mark[0].value(QLatin1String("id")).toString(), QStringLiteral("local-mark"));
    EXPECT_EQ(local.count(QStringLiteral("students")), students);
}

TEST_F(SyncReferenceTest, LostAnswerLeavesRowsPendingAndTheResendIsAppliedOnce) {
    const QStringList ids = queueChanges(3);
    // The server answers (and applies) after the client has given up.
    rig->api->setInactivityTimeout(std::chrono::milliseconds(300));
    // The client gives up after 300 ms while the push is held for 1200 ms, so the run has failed
    // about 900 ms before the server answers.
    ref.fail({{QStringLiteral("path"), kPushPath},
              {QStringLiteral("delay_ms"), 1200},
              {QStringLiteral("count"), 1}});
    const SyncResult lost = runOnce();
    EXPECT_EQ(lost.statusText(), QStringLiteral("failed"));
    EXPECT_EQ(statuses(), (QStringList{"PENDING", "PENDING", "PENDING"}));
    // Wait until the server has applied all three, so that the next push really is a repeat.
    // Without this the resend could overtake the first push, and the test would no longer cover a
    // lost answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied().size() == 3; }, 5000));

    ref.reset();
    rig->api->setInactivityTimeout(ApiClient::defaultInactivityTimeout);
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED", "SYNCED", "SYNCED"}));
    // Counts the resend alone, since the reset came after the first push. One request has to carry
    // all three rows.
    EXPECT_EQ(ref.requestsTo(QStringLiteral("/desktop/sync/push")), 1);
    const QHash<QString, int> counts = applied();
    EXPECT_EQ(counts.size(), 3);
    for (const QString& id : ids)
        EXPECT_EQ(counts.value(id), 1) << id.toStdString();
}

TEST_F(SyncReferenceTest, FailedPushesKeepEveryRowForTheNextRun) {
    const struct {
        const char* name;
        QJsonObject rule;
        const char* message; // empty: any
    } cases[] = {
        {"500", {{"status", 500}, {"message", "Panne du serveur"}, {"count", 1}}, "Panne du serveur"},
        {"401", {{"status", 401}, {"message", "Session expirée"}, {"count", 1}}, "Session expirée"},
        {"403",
         {{"status", 403}, {"message", "Accès interdit pour ce rôle"}, {"count", 1}},
         "Accès interdit pour ce rôle"},
        // Qt sends once more on a fresh connection when a reused one closes unanswered.
        {"drop", {{"drop", true}, {"count", 3}}, ""},
        {"delay", {{"delay_ms", 1500}, {"count", 1}}, ""},
    };
    // Database and server carry over from case to case, and each case adds two delivered rows. In
    // the third case, for example, delivered is 4 before the resend and the table holds 6 rows: 4
    // SYNCED and 2 PENDING.
    int delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList ids = queueChanges(2);
        QJsonObject rule = c.rule;
        // Tied to the push alone, so that the missing pull checked below comes from the engine
        // stopping after a failed push.
        rule.insert(QStringLiteral("path"), kPushPath);
        ref.reset();
        ref.fail(rule);
        // Well under the 1500 ms of the delay case, which therefore fails by timeout. Together
        // with the 1200 ms wait further down about 1700 ms pass, so the held answer is out before
        // the resend.
        rig->api->setInactivityTimeout(std::chrono::milliseconds(500));
        const SyncResult result = runOnce();
        EXPECT_EQ(result.statusText(), QStringLiteral("failed"));
        // For a dropped or late answer there is no server message to compare, so those cases only
        // ask for some text.
        if (*c.message)
            EXPECT_EQ(result.message.toStdString(), c.message);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_EQ(ref.requestsTo(QStringLiteral("/desktop/sync/pull")), 0);
        EXPECT_EQ(
            local.scalar(QStringLiteral("SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'"))
                .toInt(),
            2);
        // A 401 or 403 on the push must not sign the user out; the token goes only when the
        // terminal is revoked, as a later test checks.
        EXPECT_TRUE(rig->storage.read(QStringLiteral("oska_auth_token")).has_value());
        EXPECT_EQ(local.count(QStringLiteral("offline_mutations")), delivered + 2);

        // Let a delayed answer land before the resend, then deliver.
        QTest::qWait(c.rule.contains(QLatin1String("delay_ms")) ? 1200 : 0);
        ref.reset();
        rig->api->setInactivityTimeout(ApiClient::defaultInactivityTimeout);
        ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
        delivered += 2;
        EXPECT_EQ(
            local.scalar(QStringLiteral("SELECT COUNT(*) FROM offline_mutations WHERE status = 'SYNCED'"))
                .toInt(),
            delivered);
        const QHash<QString, int> counts = applied();
        for (const QString& id : ids)
            EXPECT_EQ(counts.value(id), 1) << id.toStdString();
    }
}

// A school's Wi-Fi portal answers the push for the server. Whatever it says,
// the marks and receipts stay queued, and the next start that reaches the
// real server delivers each of them exactly once.
TEST_F(SyncReferenceTest, PortalAnswersKeepMarksAndReceiptsForTheServer) {
    using Reply = sync::testing::ScriptedServer::Reply;
    // The first run brings in the students that the marks and payments refer to, and the receipt
    // book then supplies the numbers and the signature for the payments.
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    ASSERT_TRUE(awaitTask(rig->engine->allocateReceiptBook()));
    const auto meta = [&](const char* key) {
        return local.scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"), {QString::fromUtf8(key)})
            .toString();
    };
    const QStringList students = [&] {
        QStringList ids;
        for (const QJsonObject& row : local.rows(QStringLiteral("SELECT id FROM students ORDER BY id LIMIT 2")))
            ids << row.value(QLatin1String("id")).toString();
        return ids;
    }();
    ASSERT_EQ(students.size(), 2);
    rig->network.setOnline(false);
    QStringList queued;
    // Each student gets a mark and a payment, which makes four rows. Adding i keeps the two
    // receipt numbers apart.
    for (int i = 0; i < 2; ++i) {
        queued << rig->engine->queueMutation(
            QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"), students[i],
            QJsonObject{{QStringLiteral("date"), QStringLiteral("2031-02-03")}, {QStringLiteral("statut"), QStringLiteral("absent")}});
        queued << rig->engine->queueMutation(
            QStringLiteral("payment"), QStringLiteral("CREATE_PAYMENT"), students[i],
            QJsonObject{{QStringLiteral("receipt_number"), meta("receipt_current").toLongLong() + i},
                        {QStringLiteral("amount"), 15000},
                        {QStringLiteral("method"), QStringLiteral("ESPECES")},
                        {QStringLiteral("signature"), meta("receipt_signature")}});
    }

    sync::testing::ScriptedServer portal;
    ASSERT_TRUE(portal.listen());
    // A second rig on the same database: the queue is shared, while the client, the storage and
    // the sign-in are its own. The rig for the real server thus needs no change before the final
    // run.
    sync::testing::EngineRig behindPortal(portal.url(), &local.db);
    behindPortal.signIn();
    // None of these carries an error status: three are 200 and one is a 302. The engine has to
    // reject them by their content or by the redirect itself, and must not take them as proof of
    // delivery.
    const Reply answers[] = {Reply::html(200, "<html><form>Connexion au Wi-Fi</form></html>"), Reply::json(200, ""),
                             Reply::json(200, "null"), Reply::redirect(ref.url().toUtf8() + "/__portail")};
    for (const Reply& answer : answers) {
        // The answer is the same for every path, so the outcome doesn't depend on which request
        // the engine sends.
        portal.setHandler([answer](const auto&) { return answer; });
        EXPECT_EQ(awaitTask(behindPortal.engine->triggerSync()).statusText(), QStringLiteral("failed"));
        EXPECT_EQ(statuses(), (QStringList{"PENDING", "PENDING", "PENDING", "PENDING"}));
    }

    ref.reset();
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED", "SYNCED", "SYNCED", "SYNCED"}));
    const QHash<QString, int> counts = applied();
    // Exactly the four queued ids: the failed runs behind the portal must have left nothing extra
    // on the server.
    EXPECT_EQ(counts.size(), 4);
    for (const QString& id : queued)
        EXPECT_EQ(counts.value(id), 1) << id.toStdString();
}

TEST_F(SyncReferenceTest, ThreeTriggersDuringOneRunShareIt) {
    queueChanges(1);
    ref.reset();
    // Holds the push for 300 ms, so the shared run is still open when the second and third trigger
    // come.
    ref.fail({{QStringLiteral("path"), kPushPath},
              {QStringLiteral("delay_ms"), 300},
              {QStringLiteral("count"), 1}});
    rig->network.setOnline(true);
    // A QCoro task starts running at the call, not when it is awaited. The three calls follow each
    // other without a return to the event loop, so the first run can't finish between them.
    auto a = rig->engine->triggerSync();
    auto b = rig->engine->triggerSync();
    auto c = rig->engine->triggerSync();
    const SyncResult ra = awaitTask(std::move(a));
    // The loop that waited for the first task may already have finished this one too; awaitTask()
    // then sees done set and returns without entering its loop.
    const SyncResult rb = awaitTask(std::move(b));
    const SyncResult rc = awaitTask(std::move(c));
    EXPECT_EQ(ra.statusText(), QStringLiteral("synced"));
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(ra, rc);
    EXPECT_EQ(ref.requestsTo(QStringLiteral("/desktop/sync/push")), 1);
    EXPECT_EQ(ref.requestsTo(QStringLiteral("/desktop/sync/pull")), 1);
}

TEST_F(SyncReferenceTest, RevokedTerminalIsPurgedFromThePushOrThePull) {
    // With a queued change the refusal meets the push; with an empty queue no push is sent and it
    // meets the pull. The request count at the end of the loop confirms which way was taken.
    for (const bool withPending : {true, false}) {
        SCOPED_TRACE(withPending ? "push" : "pull");
        // The purge of the first pass removed the sign-in and left the device revoked, so both are
        // restored before the second pass can sync.
        ref.signIn(*rig);
        ref.server->setDeviceRevoked(rig->api->deviceId(), false);
        ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
        const qint64 students = local.count(QStringLiteral("students"));
        // Gives the purge a row to clear in this table in both passes, even when no change is
        // queued.
        local.exec(QStringLiteral("INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES ('m', "
                                  "'depot', 100, 'x')"));
        rig->network.setOnline(false);
        if (withPending)
            queueChanges(1);
        ref.reset();
        ref.server->setDeviceRevoked(rig->api->deviceId(), true);
        // Has to exist before the run, because the signal is emitted during it and a spy records
        // only what comes later.
        QSignalSpy reload(rig->engine.get(), &SyncEngine::reloadRequested);
        runOnce();
        EXPECT_EQ(reload.count(), 1);
        EXPECT_EQ(local.count(QStringLiteral("offline_mutations")), 0);
        EXPECT_EQ(local.count(QStringLiteral("offline_cash_movements")), 0);
        // Pulled students stay: the purge clears the queue, the cash movements and the sign-in,
        // not the school's data.
        EXPECT_EQ(local.count(QStringLiteral("students")), students);
        EXPECT_FALSE(rig->storage.read(QStringLiteral("oska_auth_token")).has_value());
        EXPECT_FALSE(rig->storage.read(QStringLiteral("oska_user")).has_value());
        EXPECT_EQ(ref.requestsTo(QStringLiteral("/desktop/sync/push")), withPending ? 1 : 0);
    }
}

TEST_F(SyncReferenceTest, CachedNavigationOnlineThenOffline) {
    CachedViews views(&local.db, rig->api.get(), &rig->storage);
    const DisplayResult online = awaitTask(views.navigation.loadForDisplay(true));
    ASSERT_FALSE(online.error.has_value()) << online.error->toStdString();
    EXPECT_FALSE(online.fromCache);
    EXPECT_FALSE(online.payload.isNull());
    // Lets the clock move on, so that an offline load which wrongly renewed fetchedAt would give a
    // different time. Within the same millisecond the comparison below could pass by chance.
    QTest::qWait(5);
    const DisplayResult offline = awaitTask(views.navigation.loadForDisplay(false));
    EXPECT_TRUE(offline.fromCache);
    EXPECT_EQ(offline.payload, online.payload);
    EXPECT_EQ(offline.fetchedAt, online.fetchedAt);

    // The rule has no count, as it must hold for both online loads that follow: one with a
    // snapshot to fall back on, one without.
    ref.fail({{QStringLiteral("path"), QStringLiteral("/api/v1/desktop/navigation")},
              {QStringLiteral("status"), 500},
              {QStringLiteral("message"), QStringLiteral("Navigation indisponible")}});
    const DisplayResult withSnapshot = awaitTask(views.navigation.loadForDisplay(true));
    EXPECT_TRUE(withSnapshot.fromCache);
    EXPECT_FALSE(withSnapshot.error.has_value());
    // With the snapshot gone nothing can hide the failure, so the server's message has to come
    // through as the error.
    local.exec(QStringLiteral("DELETE FROM navigation_snapshot"));
    const DisplayResult without = awaitTask(views.navigation.loadForDisplay(true));
    EXPECT_TRUE(without.payload.isNull());
    EXPECT_EQ(without.error.value(), QStringLiteral("Navigation indisponible"));
}

TEST_F(SyncReferenceTest, ReceiptBookFromTheServer) {
    rig->network.setOnline(true);
    ASSERT_TRUE(awaitTask(rig->engine->allocateReceiptBook()));
    const auto meta = [&](const char* key) {
        return local
            .scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"),
                    {QString::fromUtf8(key)})
            .toString();
    };
    EXPECT_FALSE(meta("receipt_signature").isEmpty());
    // No receipt has been used yet, so the current number is still the first of the book.
    EXPECT_EQ(meta("receipt_current"), meta("receipt_start"));
    // Both ends belong to the book, hence the + 1: a book from 101 to 150, say, holds 150 - 101 +
    // 1 = 50 receipts.
    EXPECT_EQ(meta("receipt_end").toLongLong() - meta("receipt_start").toLongLong() + 1, 50);
}

// The process is killed while its push is on the wire; a new process on the
// same database resends, and the server keeps each change once.
TEST_F(SyncReferenceTest, KilledBetweenSendingAndMarkingResendsOnce) {
    const QStringList ids = queueChanges(4);
    ref.reset();
    ref.fail({{QStringLiteral("path"), kPushPath},
              {QStringLiteral("delay_ms"), 1500},
              {QStringLiteral("count"), 1}});
    QProcess victim;
    victim.setProgram(QStringLiteral(SYNC_PUSH_VICTIM));
    // The same directory, token and device id as this rig, so the server sees the later resend as
    // coming from the same terminal.
    victim.setArguments({local.dir.path(), ref.url(),
                         rig->storage.read(QStringLiteral("oska_auth_token")).value(), rig->api->deviceId()});
    victim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    victim.start();
    ASSERT_TRUE(victim.waitForStarted(10000));
    // The server counts the request on arrival but holds its answer for 1500 ms. A kill in that
    // gap falls after the sending and before the victim can mark its rows.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ref.requestsTo(QStringLiteral("/desktop/sync/push")) == 1; }, 20000));
    ::kill(pid_t(victim.processId()), SIGKILL);
    ASSERT_TRUE(victim.waitForFinished(5000));
    EXPECT_EQ(victim.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(statuses(), (QStringList{"PENDING", "PENDING", "PENDING", "PENDING"}));
    // The server goes on to apply the push although its sender is dead. Waiting for all four makes
    // the next run a true repeat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied().size() == 4; }, 5000));

    // "Started again": a fresh engine on the same files.
    rig->engine.reset();
    // Client, storage and flag are reused. The old engine is released first, as plain assignment
    // would have both alive while the new one is being built.
    rig->engine = std::make_unique<SyncEngine>(&local.db, rig->api.get(), &rig->storage, &rig->network);
    ref.reset();
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED", "SYNCED", "SYNCED", "SYNCED"}));
    const QHash<QString, int> counts = applied();
    EXPECT_EQ(counts.size(), 4);
    for (const QString& id : ids)
        EXPECT_EQ(counts.value(id), 1) << id.toStdString();
}

} // namespace
