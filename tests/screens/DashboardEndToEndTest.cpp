/*
 * Runs the pilotage screen and the cash desk against a server started inside the test, to follow
 * one payment from the form to the figures the server returns. The order matters: sign in,
 * synchronise, note the takings, pay, wait for delivery, refresh. The same rig then goes offline
 * and later changes to a cashier's account, so the last checks depend on the snapshot left by the
 * earlier load.
 */
#include "tests/screens/DashboardFixture.h"
#include "tests/screens/ReferenceSchool.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/dashboards/PilotageScreen.h"
#include "ui/screens/finance/CashDeskScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::screens::dashboards::PilotageScreen;
using brevaro::screens::testing::ScreenRig;
using brevaro::screens::testing::tileValue;
using brevaro::sync::testing::awaitTask;

namespace {

// Signs the rig in as a demo account of the in-process server.
void signInAs(ScreenRig& rig, devserver::test::Http& http, const QString& login, const QString& password) {
    ASSERT_FALSE(screens::testing::signIn(rig, http, login, password).token.isEmpty()) << login.toStdString();
}

// Reads the raw amount from the screen's payload, so that it can be used in sums; the tile has
// only formatted text. A missing field counts as 0.
double paidToday(const PilotageScreen& screen) {
    return screen.result()
        .payload.toObject()
        .value("tresorerie")
        .toObject()
        .value("paiements_jour")
        .toDouble();
}

// A payment taken at the cash desk reaches the server's pilotage: once its
// outbox row is delivered, "Actualiser" shows today's takings up by exactly
// its amount; offline the same figures come from the snapshot, and a cashier
// (whom the server refuses) sees that snapshot as cache.
TEST(DashboardEndToEnd, APaymentRaisesTodaysTakingsByItsAmount) {
    screens::testing::UtcZone zone;
    QTemporaryDir serverDir;
    const devserver::ServerOptions options = screens::testing::referenceSchool(serverDir.path());
    devserver::DevServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    ScreenRig rig(true, server.rootUrl().toString());
    // The views borrow the rig's database, API, storage and clock. Being declared after the rig
    // they are destroyed before it, and the screens created later are gone before both.
    sync::CachedViews views(&rig.local.db, rig.api.get(), &rig.t.storage, &rig.t.clock);
    rig.ctx.views = &views;
    devserver::test::Http http(server.rootUrl());
    signInAs(rig, http, "fondateur.gerant@demo.brevaro.test", options.demoPassword);
    // The first synchronisation has to succeed before anything else, since the query for a student
    // below reads the local tables.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    auto screen = std::make_unique<PilotageScreen>(rig.ctx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    ASSERT_TRUE(screen->hasData()) << screen->errorText().toStdString();
    // The school may already have takings today, so the test compares the difference and not a
    // fixed total.
    const double before = paidToday(*screen);

    // Takes the first student by id who has a negative balance, so the choice is the same for the
    // same data.
    const QString student =
        runtime::idText(rig.local.scalar("SELECT s.id FROM students s JOIN student_balances b ON "
                                         "b.student_id = s.id WHERE b.balance < 0 ORDER BY s.id LIMIT 1"))
            .value_or(QString());
    {
        screens::finance::CashDeskScreen desk(rig.ctx);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isLoading(); }, 10000));
        // The desk needs its receipt book before it can take a payment.
        ASSERT_TRUE(desk.book().has_value());
        ASSERT_TRUE(desk.studentField()->setValue(student));
        desk.amountField()->setText("12500");
        desk.submitButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isSaving(); }, 10000));
    }
    // Having no unsent rows is not enough, because an empty outbox satisfies that too. The second
    // condition requires the payment's row to exist and to be the only one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rig.local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status <> 'SYNCED'")
                           .toInt() == 0 &&
                   rig.local.count("offline_mutations") == 1;
        },
        15000));
    rig.settle();

    screen->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    // Exactly the 12500 paid at the desk must be added, neither missed nor counted twice.
    EXPECT_EQ(paidToday(*screen), before + 12500);
    const QString shown = runtime::formatAmount(before + 12500, runtime::Suffix::F);
    EXPECT_EQ(tileValue(screen->sections(), "Encaissé aujourd'hui"), shown);
    // Figures just fetched from the server carry no badge about their age.
    EXPECT_TRUE(screen->ageBadge()->isHidden());

    // Nobody clicks refresh here: the screen has to notice the lost network itself, keep the same
    // takings and add the offline note to its badge.
    rig.t.network.setOnline(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    EXPECT_EQ(tileValue(screen->sections(), "Encaissé aujourd'hui"), shown);
    EXPECT_TRUE(screen->ageBadge()->text().endsWith(QStringLiteral(" · hors ligne")));
    // The founder's screen is destroyed before the account changes, so it cannot react to the
    // network coming back or load anything as the cashier.
    screen.reset();

    // A cashier of the same school, online on the same machine.
    rig.t.network.setOnline(true);
    rig.settle();
    signInAs(rig, http, "caissier@demo.brevaro.test", options.demoPassword);
    auto cashier = std::make_unique<PilotageScreen>(rig.ctx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cashier->isLoading(); }, 10000));
    EXPECT_EQ(tileValue(cashier->sections(), "Encaissé aujourd'hui"), shown);
    // The network is on this time, so the badge must say "cache" and not "hors ligne", although
    // the figure is again the stored one.
    EXPECT_TRUE(cashier->ageBadge()->text().endsWith(QStringLiteral(" · cache")));
}

} // namespace
