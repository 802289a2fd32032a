/*
 * Runs the cash desk and roll call screens against a development server in the same process. The
 * order matters: a first sync fills the local database, the cash desk obtains its receipt book
 * while online, and only then is the network cut for one payment and one mark. Back online, two
 * syncs follow, and the result is checked three times: in the server's record of applied
 * mutations, in a fresh pull and in the local tables.
 */
#include "tests/screens/ReferenceSchool.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// A missing section gives an empty array, so the loops below do not run and their found flags
// report it.
QJsonArray section(const QJsonObject& pull, const char* name) {
    return pull.value("data").toObject().value(name).toArray();
}

// Marks and payments taken offline on the real screens reach the reference
// server once the network is back, exactly once, and the next pull leaves the
// local, unconfirmed mark as the device showed it.
TEST(EndToEnd, OfflineMarksAndPaymentsReachTheServerExactlyOnce) {
    // Declared before the server so that it is destroyed after it; the server works from this
    // directory.
    QTemporaryDir serverDir;
    const devserver::ServerOptions options = screens::testing::referenceSchool(serverDir.path());
    devserver::DevServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    // The rig is built after the server has started, because it takes the address the server
    // gives.
    ScreenRig rig(true, server.rootUrl().toString());
    devserver::test::Http http(server.rootUrl());
    const devserver::test::Headers headers =
        screens::testing::signIn(rig, http, "secretaire@demo.brevaro.test", options.demoPassword);
    ASSERT_FALSE(headers.token.isEmpty());

    // First run online: the school's classes, students and balances.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // A student who owes money makes the cash desk payment meaningful. Ordering by id keeps the
    // choice the same on each run, and an empty result becomes an empty object that the next
    // assertion catches.
    const QJsonObject debtor =
        rig.local
            .rows("SELECT s.id, s.class_id, b.balance FROM students s JOIN student_balances b ON "
                  "b.student_id = s.id WHERE b.balance < 0 ORDER BY s.id LIMIT 1")
            .value(0);
    ASSERT_FALSE(debtor.isEmpty());
    const QString studentId = runtime::idText(debtor.value("id")).value_or(QString());
    const QString classId = runtime::idText(debtor.value("class_id")).value_or(QString());
    const double balanceBefore = debtor.value("balance").toDouble();

    // The cash desk takes its book while online.
    {
        // The screen is closed again at the end of the block, but the book stays: the desk opened
        // offline further down numbers its receipt from it.
        screens::finance::CashDeskScreen desk(rig.ctx);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isLoading(); }, 10000));
        ASSERT_TRUE(desk.book().has_value());
    }
    // Read before the payment, so that this is the number the offline receipt should carry.
    const qint64 firstNumber = rig.meta("receipt_current").toLongLong();

    // Offline: one payment and one mark, on the screens.
    rig.t.network.setOnline(false);
    {
        // A new desk, so its student list and book have to come from local data alone.
        screens::finance::CashDeskScreen desk(rig.ctx);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isLoading(); }, 10000));
        ASSERT_TRUE(desk.studentField()->setValue(studentId));
        desk.amountField()->setText("12500");
        desk.submitButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isSaving(); }, 10000));
        EXPECT_EQ(rig.t.dialogs.alerts().value(0),
                  screens::finance::CashDeskScreen::recordedMessage(firstNumber));
    }
    const QString date = QStringLiteral("2025-09-15");
    {
        screens::school::RollCallSheet sheet(rig.ctx, classId, date);
        screens::testing::pressMark(sheet, studentId, "retard");
    }
    // One row for the payment and one for the mark.
    EXPECT_EQ(rig.local.count("offline_mutations"), 2);

    // Back online: one run delivers both, a second run sends nothing more.
    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The second run would expose a resend: the server would count it in times_applied, or list an
    // additional payment or mark.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status = 'SYNCED'").toInteger(),
              2);

    const QJsonArray applied = http.get("/__control/mutations").json().value("data").toArray();
    int payments = 0, marks = 0;
    for (const QJsonValue& m : applied) {
        const QJsonObject row = m.toObject();
        EXPECT_EQ(row.value("times_applied").toInt(), 1);
        // A comparison adds 1 when true and 0 when false, so these are counts by action.
        payments += row.value("action").toString() == "CREATE_PAYMENT";
        marks += row.value("action").toString() == "MARK_ATTENDANCE";
    }
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(marks, 1);

    // The server's own tables changed: its pull shows the mark and the new balance.
    const devserver::test::HttpResult pulled = http.get("/api/v1/desktop/sync/pull", headers);
    ASSERT_EQ(pulled.status, 200);
    bool markFound = false;
    // The flag is needed because the status check inside the loop would pass unnoticed if no row
    // matched.
    for (const QJsonValue& v : section(pulled.json(), "attendances")) {
        const QJsonObject a = v.toObject();
        if (runtime::idText(a.value("student_id")).value_or(QString()) == studentId &&
            a.value("date").toString() == date) {
            markFound = true;
            EXPECT_EQ(a.value("statut").toString(), QStringLiteral("retard"));
        }
    }
    EXPECT_TRUE(markFound);
    bool balanceFound = false;
    for (const QJsonValue& v : section(pulled.json(), "balances")) {
        const QJsonObject b = v.toObject();
        if (runtime::idText(b.value("student_id")).value_or(QString()) == studentId) {
            balanceFound = true;
            // A payment raises the balance towards zero: from -50000 it would go to -37500.
            EXPECT_DOUBLE_EQ(b.value("balance").toDouble(), balanceBefore + 12500);
        }
    }
    EXPECT_TRUE(balanceFound);

    // The local mark is the device's own row, now marked delivered by the push.
    const QJsonObject local = rig.local
                                  .rows("SELECT status, is_synced FROM attendances WHERE student_id = $1 AND "
                                        "date = $2 AND creneau_id = 'journee'",
                                        {studentId, date})
                                  .value(0);
    // The pull of the later syncs must not have put another status over the one pressed on the
    // device.
    EXPECT_EQ(local.value("status").toString(), QStringLiteral("retard"));
    EXPECT_EQ(local.value("is_synced").toInt(), 1);
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM offline_payments WHERE status <> 'SYNCED'").toInt(), 0);
    // The payment counts once here as well, although it was both recorded locally and sent to the
    // server; counting it twice would add 25000.
    EXPECT_DOUBLE_EQ(
        rig.local.scalar("SELECT balance FROM student_balances WHERE student_id = $1", {studentId})
            .toDouble(),
        balanceBefore + 12500);
}

} // namespace
