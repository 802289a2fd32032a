// The cash-office screens record offline on a real offline.db; back online,
// one run delivers each change once to the in-process reference server, every
// local row is marked delivered, and the next pull keeps the settled balance.

#include "tests/screens/ReferenceSchool.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/finance/CashClosingScreen.h"
#include "ui/screens/finance/InstalmentsScreen.h"
#include "ui/screens/finance/OverpaymentsScreen.h"
#include "ui/screens/finance/PettyCashScreen.h"
#include "ui/screens/finance/RafRequestsScreen.h"
#include "ui/screens/finance/WaveDepositsScreen.h"

#include <QLineEdit>
#include <QSet>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// Takes a signed-in rig through a first pull, six offline records, and two sync runs, then
// compares what the server applied with what the local database says. Each screen is opened, saved
// and destroyed before the next one, so the records meet only in the shared database and its
// mutation queue. The server must be started before the rig is given its address, and the first
// pull must come before going offline, since it brings the student and the instalments the forms
// need.
template <typename S> void saveOn(S& screen) {
    screen.submitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isSaving(); }, 10000));
}

// Reports a load that takes over ten seconds but still returns the screen, as a function with a
// result cannot stop on an ASSERT.
template <typename S> std::unique_ptr<S> openOn(ScreenRig& rig) {
    auto screen = std::make_unique<S>(rig.ctx);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    return screen;
}

TEST(CashOfficeEndToEnd, RecordsTakenOfflineAreDeliveredOnceAndMarked) {
    // Declared first so that it is destroyed last, after the rig and the HTTP client that talk to
    // it.
    screens::testing::DemoServer demo;
    QString error;
    ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();
    ScreenRig rig(true, demo.server.rootUrl().toString());
    devserver::test::Http http(demo.server.rootUrl());
    ASSERT_FALSE(screens::testing::signInSecretary(rig, demo, http).token.isEmpty());
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    // Ordering by id makes the choice the same on each run. With no match, value(0) gives an empty
    // object, which the check below turns into a clear stop.
    const QJsonObject student =
        rig.local
            .rows("SELECT s.id, b.balance FROM students s JOIN student_balances b ON "
                  "b.student_id = s.id WHERE s.class_id IS NOT NULL ORDER BY s.id LIMIT 1")
            .value(0);
    ASSERT_FALSE(student.isEmpty());
    const QString studentId = runtime::idText(student.value("id")).value_or(QString());
    // Kept before the local balance is overwritten; the last check starts from this figure, not
    // from the 12 500 set locally.
    const double serverBalance = student.value("balance").toDouble();

    // Offline: one record on each screen. The student is in credit here.
    rig.t.network.setOnline(false);
    // Changes the local row only, giving the overpayment form a credit to settle.
    rig.setBalance(studentId, 12500);
    {
        auto s = openOn<PettyCashScreen>(rig);
        // The space between the thousands is deliberate: the amount field has to accept a figure
        // typed this way.
        s->amountField()->setText("15 000");
        s->reasonField()->setText("Craies blanches");
        saveOn(*s);
    }
    {
        auto s = openOn<CashClosingScreen>(rig);
        // One note is enough to declare more than zero, so the closing cannot be refused for lack
        // of a comment.
        s->countField(0)->setText("1");
        saveOn(*s);
    }
    {
        auto s = openOn<WaveDepositsScreen>(rig);
        s->referenceField()->setText("WV-2025-1");
        s->amountField()->setText("50000");
        ASSERT_TRUE(s->studentField()->selectStudent(studentId));
        saveOn(*s);
    }
    {
        auto s = openOn<RafRequestsScreen>(rig);
        ASSERT_TRUE(s->studentField()->setValue(studentId));
        saveOn(*s);
    }
    {
        // A promise on the first instalment the pull brought with something left to pay.
        auto s = openOn<InstalmentsScreen>(rig);
        // Keeps the first unsettled instalment in the order shown and skips the rest once it is
        // found.
        QString open;
        for (const Instalment& i : s->shownInstalments()) {
            if (open.isEmpty() && !i.isSettled())
                open = i.id;
        }
        ASSERT_FALSE(open.isEmpty());
        s->openPromise(open);
        ASSERT_NE(s->promiseDialog(), nullptr);
        ASSERT_TRUE(s->promiseDateField()->setIsoValue("2025-09-30"));
        s->promiseDialog()->submitButton()->click();
        // The dialog being gone is the sign that the promise was accepted; there is no save to
        // wait for here.
        ASSERT_EQ(s->promiseDialog(), nullptr);
    }
    {
        auto s = openOn<OverpaymentsScreen>(rig);
        ASSERT_TRUE(s->studentField()->setValue(studentId));
        // The whole local credit, to be taken off the server's balance later.
        s->amountField()->setText("12500");
        saveOn(*s);
    }
    // One queued change per screen. Fewer would mean that a form refused its input, more that one
    // save queued twice.
    ASSERT_EQ(rig.local.count("offline_mutations"), 6);
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING'").toInt(), 6);

    // Back online: one run delivers them, a second sends nothing more.
    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The second run is there to expose a resend: it would show below as a repeated action or a
    // count above 1.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    // The exact payload keys for each action, in alphabetical order because they are compared with
    // a sorted list. An action missing from this map gives an empty list, so an unexpected one
    // fails as well.
    const QHash<QString, QStringList> keys{
        {"CREATE_CASH_MOVEMENT", {"amount", "beneficiaire", "motif", "type"}},
        {"CLOSE_CASH_REGISTER", {"commentaire", "date_jour", "ecart", "total_declare", "total_systeme"}},
        {"RECORD_WAVE_DEPOSIT",
         {"date_depot", "montant", "reference_transaction", "student_id", "telephone_client"}},
        {"CREATE_DEMANDE_RAF", {"etablissement_origine", "motif", "student_id"}},
        {"RECORD_PAYMENT_PROMISE", {"contact_parent", "date_promesse", "montant_promis", "note", "student_id"}},
        {"RECORD_TROP_PERCU_REGULARISATION",
         {"date_demande", "montant", "motif", "student_id", "type_action"}},
    };
    const QJsonArray applied = http.get("/__control/mutations").json().value("data").toArray();
    QSet<QString> actions;
    for (const QJsonValue& m : applied) {
        const QJsonObject row = m.toObject();
        const QString action = row.value("action").toString();
        SCOPED_TRACE(action.toStdString());
        // Each action was recorded once, so seeing it again means a second delivery under another
        // entry; times_applied covers the same entry applied twice.
        EXPECT_FALSE(actions.contains(action));
        actions.insert(action);
        EXPECT_EQ(row.value("times_applied").toInt(), 1);
        QStringList sent = row.value("payload").toObject().keys();
        sent.sort();
        EXPECT_EQ(sent, keys.value(action));
    }
    EXPECT_EQ(actions.size(), 6);

    // Delivery must also be marked on each screen's own table, apart from the queue. Each table
    // holds one record from above, so exactly one row is expected.
    for (const char* table : {"offline_cash_movements", "offline_cash_closures", "offline_wave_deposits",
                              "offline_demandes_raf", "offline_regularisations_trop_percu",
                              "offline_payment_promises"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rig.local.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_synced = 1").arg(table))
                      .toInt(),
                  1);
    }
    {
        // Opened afresh, so the mark is read from the database.
        auto s = openOn<PettyCashScreen>(rig);
        EXPECT_EQ(s->historyTable()->cellText(0, PettyCashScreen::Sync), QStringLiteral("✅"));
    }
    // The server lowered its balance too: the pull brings the settled figure.
    EXPECT_DOUBLE_EQ(
        rig.local.scalar("SELECT balance FROM student_balances WHERE student_id = $1", {studentId})
            .toDouble(),
        serverBalance - 12500);
}

} // namespace
