/*
 * Exercises timetable editing and roll calls against the demo server while switching the network
 * off and on. The first test queues changes offline, some of them pointing at a slot and a room
 * that were themselves just created offline, then checks that each arrives once under the same
 * ids. The second deletes a session while an earlier edit of it is still being pushed, and checks
 * that neither the late answer nor the next sync brings it back. Both start from the data pulled
 * in SetUp.
 */
#include "tests/screens/ReferenceSchool.h"
#include "tests/screens/RowButtons.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/school/SlotRollCallScreens.h"
#include "ui/screens/timetable/TimetableScreens.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::timetable;
using brevaro::screens::testing::pressMark;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// Turns ids from SQL rows and from JSON into text so they can be compared; a value without an id
// text becomes an empty string.
QString idOf(const QJsonValue& value) {
    return runtime::idText(value).value_or(QString());
}

// Qt returns empty objects and arrays for missing keys, so an absent section yields no entries
// instead of an error. Callers must therefore check for expected content, not just loop.
QJsonArray section(const QJsonObject& pull, const char* name) {
    return pull.value("data").toObject().value(name).toArray();
}

// The real screens on a terminal signed in to the in-process reference
// server's demo school, as a director.
struct TimetableEndToEndTest : ::testing::Test {
    screens::testing::DemoServer demo;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers headers;

    void SetUp() override {
        QString error;
        ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();
        rig = std::make_unique<ScreenRig>(true, demo.server.rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(demo.server.rootUrl());
        headers = screens::testing::signInSecretary(*rig, demo, *http);
        // Set before the first sync and before any screen is built, so both tests run with this
        // role from the start.
        rig->setRole("directeur");
        ASSERT_EQ(awaitTask(rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the rig may not exist yet. The rig is
        // released here, before the demo server member is destroyed.
        if (rig)
            rig->settle();
        rig.reset();
    }
    // Counts every status other than SYNCED, so zero means that all mutations were delivered, not
    // merely that none is waiting.
    qint64 pending() const {
        return rig->local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status <> 'SYNCED'").toInteger();
    }
};

TEST_F(TimetableEndToEndTest, OfflineEditsArriveOnceAndTheGridShowsOneCopy) {
    const QString classId = idOf(rig->local.rows("SELECT id FROM classes ORDER BY name LIMIT 1").first().value("id"));
    // Read before the new room is created, so the room switched off later is one that came from
    // the server and not 'Préau'.
    const QString roomName =
        rig->local.rows("SELECT nom FROM schedule_salles WHERE active = 1 ORDER BY nom LIMIT 1").first().value("nom").toString();
    rig->t.network.setOnline(false);
    {
        TimeSlotsScreen slotScreen(rig->ctx);
        slotScreen.labelField()->setText("Soir");
        slotScreen.startField()->setTimeText("17:00");
        slotScreen.endField()->setTimeText("18:00");
        slotScreen.save();
        RoomsScreen rooms(rig->ctx);
        rooms.nameField()->setText("Préau");
        rooms.save();
    }
    // These ids were given offline. The session and the lesson's mark refer to them, so the queue
    // holds records that depend on earlier ones.
    const QString slotId = idOf(rig->local.rows("SELECT id FROM schedule_creneaux WHERE libelle = 'Soir'").first().value("id"));
    const QString newRoom = idOf(rig->local.rows("SELECT id FROM schedule_salles WHERE nom = 'Préau'").first().value("id"));
    {
        SessionForm form(rig->ctx, {}, classId);
        form.dayField()->setValue("samedi");
        // 2025-09-20, the date of the marks below, is a Saturday, so the lesson and its roll call
        // fall on the same weekday.
        ASSERT_TRUE(form.slotField()->setValue(slotId));
        ASSERT_TRUE(form.roomField()->setValue(newRoom));
        form.saveButton()->click();
        ASSERT_TRUE(form.banner()->isEmpty()) << form.banner()->text().toStdString();
        RoomsScreen rooms(rig->ctx);
        for (const screens::testing::RowButton& b : screens::testing::rowButtons(rooms.view()))
            if (b.name == QStringLiteral("Désactiver la salle ") + roomName)
                b.press();
        LayoutsScreen layouts(rig->ctx);
        layouts.modeFields().first()->setValue("matin");
        layouts.saveButton()->click();
    }
    // A lesson's mark on the slot made here, beside the day's mark.
    const QString student =
        idOf(rig->local.rows("SELECT id FROM students WHERE class_id = $1 ORDER BY id LIMIT 1", {classId})
                        .first()
                        .value("id"));
    {
        // Same pupil and day, but different statuses: if one mark replaced the other, the final
        // list would lose an entry.
        std::unique_ptr<screens::school::RollCallSheet> sheet(
            screens::school::makeSlotRollCallSheet(rig->ctx, classId, "2025-09-20", slotId));
        pressMark(*sheet, student, "absent");
        screens::school::RollCallSheet daily(rig->ctx, classId, "2025-09-20");
        pressMark(daily, student, "present");
    }
    // Kept because pending() falls to zero after the sync; the last check compares it with the
    // number of mutations the server holds.
    const qint64 queued = pending();
    EXPECT_EQ(queued, 7); // slot, room, session, switch, layouts, two marks

    rig->t.network.setOnline(true);
    ASSERT_EQ(awaitTask(rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    EXPECT_EQ(pending(), 0);
    // Rows are counted by content and not by id, so a pulled copy stored under another id would
    // make the count 2.
    EXPECT_EQ(rig->local.scalar("SELECT COUNT(*) FROM schedules WHERE start_time = '17:00'").toInt(), 1);
    EXPECT_EQ(rig->local.scalar("SELECT COUNT(*) FROM schedule_creneaux WHERE libelle = 'Soir'").toInt(), 1);
    EXPECT_EQ(rig->local.scalar("SELECT COUNT(*) FROM schedule_salles WHERE nom = 'Préau'").toInt(), 1);
    TimetableGrid grid(rig->ctx, classId);
    int evening = 0;
    for (const QString& card : grid.column("samedi"))
        evening += card.startsWith(QStringLiteral("17:00 – 18:00"));
    EXPECT_EQ(evening, 1);

    // Sent once, and the server knows them under this terminal's ids.
    const QJsonObject p = http->get("/api/v1/desktop/sync/pull", headers).json();
    QStringList marks;
    for (const QJsonValue& v : section(p, "attendances")) {
        const QJsonObject a = v.toObject();
        // A mark without a slot id is labelled "journee", so the two marks read as slotId:absent
        // and journee:present.
        if (a.value("date") == QJsonValue("2025-09-20") && idOf(a.value("student_id")) == student)
            marks << a.value("creneau_id").toString(QStringLiteral("journee")) + ":" + a.value("statut").toString();
    }
    // Sorting removes any dependence on pull order. The expected list relies on slotId sorting
    // before "journee", as an id starting with a digit or a letter from a to f does.
    marks.sort();
    EXPECT_EQ(marks, (QStringList{slotId + ":absent", "journee:present"}));
    const QJsonArray applied = http->get("/__control/mutations").json().value("data").toArray();
    EXPECT_EQ(applied.size(), queued);
}

TEST_F(TimetableEndToEndTest, ADeletionQueuedDuringADelayedPushStaysDeleted) {
    const QJsonObject session = rig->local.rows("SELECT id, class_id FROM schedules ORDER BY id LIMIT 1").first();
    const QString sessionId = idOf(session.value("id"));
    {
        SessionForm form(rig->ctx, sessionId, {});
        form.dayField()->setValue("samedi");
        form.saveButton()->click();
    }
    // Only one push is held back, for 600 ms, so the later run is answered without this delay.
    http->post("/__control/fail",
               QJsonObject{{"path", "/api/v1/desktop/sync/push"}, {"delay_ms", 600}, {"count", 1}});
    auto run = rig->engine->triggerSync();
    // Waiting 200 ms of the 600 leaves about 400 ms in which the deletion can be made before the
    // edit's answer arrives.
    QTest::qWait(200); // the edit's push is on the wire
    rig->t.network.setOnline(false); // the deletion must wait for the next run
    {
        SessionForm form(rig->ctx, sessionId, {});
        // The answer is queued before the click because the deletion asks for confirmation.
        rig->t.dialogs.queueConfirm(true);
        form.deleteButton()->click();
    }
    // The status is left unchecked since the network was cut during this run; only its effect on
    // the local row matters.
    awaitTask(std::move(run));
    EXPECT_EQ(rig->local.scalar("SELECT COUNT(*) FROM schedules WHERE id = $1", {sessionId}).toInt(), 0);
    rig->t.network.setOnline(true);
    ASSERT_EQ(awaitTask(rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // Checked again because this run pulls as well: the session must stay gone after the deletion
    // is delivered, not only while it is queued.
    EXPECT_EQ(rig->local.scalar("SELECT COUNT(*) FROM schedules WHERE id = $1", {sessionId}).toInt(), 0);
    EXPECT_EQ(pending(), 0);
}

} // namespace
