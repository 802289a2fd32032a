/*
 * Follows seven kinds of record from the screens that create them to the reference server and
 * back. The rig signs in and pulls the demo school, goes offline, records one item on each screen,
 * then goes online and syncs twice. After that the outbox, the server's list of applied changes
 * and the local tables are compared. The order matters: the screens need the pulled students, and
 * the items must be recorded offline to be waiting in the outbox together.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ReferenceSchool.h"
#include "ui/kit/Fields.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/organisation/CalendarScreen.h"
#include "ui/screens/organisation/GovernanceScreen.h"
#include "ui/screens/organisation/NoticeBoardScreen.h"
#include "ui/screens/services/CanteenScreen.h"
#include "ui/screens/services/LibraryScreen.h"
#include "ui/screens/services/RollView.h"
#include "ui/screens/services/SuppliesScreen.h"
#include "ui/screens/services/TransportScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// What the organisation and pupil-service screens record offline reaches the
// reference server once; events and meals come back under their own ids.
TEST(ServicesEndToEnd, EachRecordReachesTheServerOnceAndTheNextPullConfirmsIt) {
    screens::testing::DemoServer demo;
    QString error;
    ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();

    ScreenRig rig(true, demo.server.rootUrl().toString());
    devserver::test::Http http(demo.server.rootUrl());
    // An empty token means the sign-in failed, and every later step depends on it.
    ASSERT_FALSE(
        screens::testing::signInDemo(rig, demo, http, "directeur@demo.brevaro.test").token.isEmpty());
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The roll screens take their first pupil from this table, and an empty one would make the
    // taps below meaningless.
    ASSERT_GT(rig.local.count("students"), 0);

    rig.t.network.setOnline(false);
    {
        // Each screen lives in its own block and is gone before the next one is built, so only the
        // database carries the records on.
        organisation::CalendarScreen s(rig.ctx);
        s.titleField()->setText("Conseil de classe");
        s.createButton()->click();
    }
    {
        organisation::NoticeBoardScreen s(rig.ctx);
        s.titleField()->setText("Rentrée");
        s.contentField()->setText("Lundi 8 h.");
        s.publishButton()->click();
    }
    {
        organisation::GovernanceScreen s(rig.ctx);
        // Nothing is filled in: the form's initial choices are enough for a delegation.
        s.grantButton()->click();
    }
    QString mealStudent;
    {
        services::CanteenScreen s(rig.ctx);
        mealStudent = s.rollModel()->studentAt(0);
        ASSERT_FALSE(mealStudent.isEmpty());
        // The pulled data may already hold a meal for this pupil, so the test checks that the tap
        // flips the mark and does not expect a fixed value.
        const bool wasServed = s.rollModel()->isMarked(mealStudent);
        s.tap(mealStudent);
        EXPECT_NE(s.rollModel()->isMarked(mealStudent), wasServed);
    }
    {
        services::TransportScreen s(rig.ctx);
        s.tap(s.rollModel()->studentAt(0));
    }
    {
        services::LibraryScreen s(rig.ctx);
        s.titleField()->setText("Les Soleils des indépendances");
        s.lendButton()->click();
    }
    {
        services::SuppliesScreen s(rig.ctx);
        // click() on a disabled button does nothing, so a missing precondition would only show
        // later as a wrong count.
        ASSERT_TRUE(s.handOutButton()->isEnabled());
        s.handOutButton()->click();
    }
    // One outbox row for each screen used above: event, notice, delegation, meal, ride, loan and
    // supplies.
    ASSERT_EQ(rig.local.count("offline_mutations"), 7);

    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // A second sync after the first one, so that a pull also runs with the changes already
    // delivered. A change sent again here would show in times_applied.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // Delivered changes stay in the outbox with status SYNCED, so all seven can still be counted.
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status = 'SYNCED'").toInteger(),
              7);

    QStringList actions;
    for (const QJsonValue& m : http.get("/__control/mutations").json().value("data").toArray()) {
        // Counted by the server itself: 2 would mean that a change was repeated and applied again.
        EXPECT_EQ(m.toObject().value("times_applied").toInt(), 1);
        actions << m.toObject().value("action").toString();
    }
    // Sorted because only the set of actions matters here. Comparing the full list also rules out
    // an extra or repeated action.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{"CREATE_ANNONCE", "CREATE_DELEGATION", "CREATE_SCHOOL_EVENT",
                                    "DISTRIBUTE_SUPPLIES", "RECORD_BOOK_LOAN", "RECORD_CANTINE_POINTAGE",
                                    "RECORD_TRANSPORT_POINTAGE"}));

    // The pull brought the event and the meal back under their ids: one row each, marked delivered.
    const auto outboxId = [&](const char* type) {
        // The outbox row names its record by entity_id, which gives the id created offline without
        // asking the screen for it.
        return rig.local.scalar("SELECT entity_id FROM offline_mutations WHERE entity_type = $1", {type})
            .toString();
    };
    // Comparing the whole list demands exactly one row. A pulled copy under another id would add a
    // second event with this title.
    EXPECT_EQ(rig.local.rows("SELECT is_synced FROM school_events WHERE title = 'Conseil de classe'"),
              (QList<QJsonObject>{{{"is_synced", 1}}}));
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM school_events WHERE id = $1", {outboxId("school_event")})
                  .toInt(),
              1);
    EXPECT_EQ(rig.local.rows("SELECT is_synced FROM offline_cantine_pointages WHERE id = $1",
                             {outboxId("cantine_pointage")}),
              (QList<QJsonObject>{{{"is_synced", 1}}}));
    // For these kinds it is enough that no row is still marked as unsent.
    for (const char* table : {"offline_annonces", "offline_delegations", "offline_transport_pointages",
                              "offline_book_loans", "offline_supply_distributions"})
        EXPECT_EQ(rig.local.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_synced = 0").arg(table))
                      .toInt(),
                  0)
            << table;
    organisation::CalendarScreen calendar(rig.ctx);
    // The screen is built after the syncs and reads the stored flags, so a card with the unsynced
    // badge would mean that a flag was not updated.
    for (QWidget* card : calendar.cards())
        EXPECT_FALSE(screens::testing::badgesOf(card).contains("⏳ Non synchronisé/amber"));
}

} // namespace
