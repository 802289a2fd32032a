/*
 * Takes enrolments made without a network through to the server and checks what remains on both
 * sides. Each test starts an in-process school, syncs once, cuts the network, fills the wizard
 * state in the session and completes only the last step on its real screen. After reconnecting,
 * the sync engine pushes the outbox, and the tests read the server's mutation record and the local
 * tables. The first test follows a pupil's identity from local id to server id, the second a
 * password that must disappear after delivery.
 */
#include "tests/screens/ReferenceSchool.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/SaveButton.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/WizardStep.h"
#include "ui/screens/enrolment/EnrolmentWizard.h"
#include "ui/screens/enrolment/PreEnrolmentStore.h"
#include "ui/screens/enrolment/PreEnrolmentSubmission.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::sync::testing::awaitTask;

namespace {

// The reference school in-process, its secretary signed in on a rig.
struct OnlineSchool {
    // Members are destroyed in reverse order: the rig and the HTTP client go before the server
    // they talk to, and the directory goes last.
    QTemporaryDir dataDir;
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<screens::testing::ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers headers;

    // Returns void because the fatal assertions require it. A failure only leaves this function,
    // so callers wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with null
    // pointers.
    void start() {
        const devserver::ServerOptions options = screens::testing::referenceSchool(dataDir.path());
        server = std::make_unique<devserver::DevServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        // From here on the server is running and can give the address that both the rig and the
        // client need.
        rig = std::make_unique<screens::testing::ScreenRig>(true, server->rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(server->rootUrl());
        headers = screens::testing::signIn(*rig, *http, "secretaire@demo.brevaro.test", options.demoPassword);
        ASSERT_FALSE(headers.token.isEmpty());
    }
};

// A pupil enrolled offline and marked absent reaches the server once, under
// one identity, with its mark, even when the server applied the first push
// but the terminal never heard its answer; locally the pupil and its mark
// end up under the server's id.
TEST(EnrolmentEndToEnd, APupilEnrolledOfflineReachesTheServerOnceWithItsMark) {
    OnlineSchool online;
    ASSERT_NO_FATAL_FAILURE(online.start());
    screens::testing::ScreenRig& rig = *online.rig;
    // The classes come from this first sync; without it the query below would find none.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    const QString classId =
        runtime::idText(rig.local.scalar("SELECT id FROM classes ORDER BY name LIMIT 1")).value_or(QString());
    ASSERT_FALSE(classId.isEmpty());

    rig.t.network.setOnline(false);
    // Writes what the first two steps would have stored, so the confirmation step can be opened
    // directly. It has to be in the session before the save is pressed.
    screens::common::WizardState(&rig.t.session, screens::enrolment::kEnrolmentStateKey)
        .merge({{"first_name", "Aïcha"},
                {"last_name", "KONÉ"},
                {"statut_eleve", "NAFF"},
                {"class_id", classId}});
    QString localId;
    {
        screens::enrolment::ConfirmationStep step(rig.ctx);
        step.saveButton()->click();
        // The id stays empty until the save has gone through, so it serves as the signal that the
        // pupil is stored.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !step.savedId().isEmpty(); }, 5000));
        // Copied out, because the step is destroyed at the end of this block.
        localId = step.savedId();
    }
    const QString date = QStringLiteral("2025-09-15");
    {
        // At once on its class's roll call, under the local id.
        screens::school::RollCallSheet sheet(rig.ctx, classId, date);
        // The pupil must have a row before a mark can be pressed on it.
        ASSERT_GE(sheet.rowOf(localId), 0);
        screens::testing::pressMark(sheet, localId, "absent");
    }
    const QList<QJsonObject> queued = rig.outbox();
    // The creation comes first and the mark second; the lookup of the server id below relies on
    // the creation being first.
    ASSERT_EQ(queued.size(), 2);

    // The server applies the first push, whose answer is lost on the way back.
    QJsonArray rows;
    for (const QJsonObject& row : queued)
        rows.append(row);
    // Sent with the plain client and not through the sync engine, so the local outbox learns
    // nothing and still holds both rows as undelivered. That is the same state as after a lost
    // answer.
    const devserver::test::HttpResult first =
        online.http->post("/api/v1/desktop/sync/push", rows, online.headers);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // Results are keyed by the client's mutation id, so the answer for the creation is found under
    // the id of the first queued row.
    const QString serverId = runtime::idText(first.json()
                                                 .value("mutation_results")
                                                 .toObject()
                                                 .value(queued.first().value("client_mutation_id").toString())
                                                 .toObject()
                                                 .value("server_eleve_id"))
                                 .value_or(QString());
    // An empty id here would make the later comparisons with the server id meaningless.
    ASSERT_FALSE(serverId.isEmpty());

    // Back online, the terminal pushes again and hears the same id.
    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The repeated push counts as delivered too: the server's answer to a known mutation must
    // settle the row.
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM offline_mutations WHERE status <> 'SYNCED'").toInt(), 0);

    int creations = 0;
    for (const QJsonValue& m : online.http->get("/__control/mutations").json().value("data").toArray()) {
        const QJsonObject row = m.toObject();
        // Both mutations were received twice, once by the direct push and once by the engine, and
        // each may have taken effect only once.
        EXPECT_EQ(row.value("times_applied").toInt(), 1);
        creations += row.value("action").toString() == "CREATE_STUDENT";
    }
    EXPECT_EQ(creations, 1);
    const QJsonObject pull = online.http->get("/api/v1/desktop/sync/pull", online.headers).json();
    // Counts pupils by name and not by id, which would also reveal a second pupil created under
    // another identity.
    int named = 0;
    for (const QJsonValue& v : pull.value("data").toObject().value("students").toArray())
        named += v.toObject().value("last_name").toString() == QStringLiteral("KONÉ");
    EXPECT_EQ(named, 1);
    bool markFound = false;
    for (const QJsonValue& v : pull.value("data").toObject().value("attendances").toArray()) {
        const QJsonObject a = v.toObject();
        // The mark was queued under the local id, so finding it under the server id shows that the
        // server tied the two together.
        if (runtime::idText(a.value("student_id")) == serverId && a.value("date").toString() == date)
            markFound = a.value("statut").toString() == QStringLiteral("absent");
    }
    EXPECT_TRUE(markFound);

    // Locally: one row under the server id, no longer local only, with the
    // mark, delivered.
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM students WHERE id = $1", {localId}).toInt(), 0);
    // The same pupil under the new id: the name is kept and the local flag is gone.
    const QJsonObject student = rig.local.rows("SELECT * FROM students WHERE id = $1", {serverId}).value(0);
    EXPECT_EQ(student.value("last_name").toString(), QStringLiteral("KONÉ"));
    EXPECT_EQ(student.value("is_local_only").toInt(), 0);
    // Searching by name catches a leftover that the checks by id would miss, such as a pulled copy
    // beside the renamed row.
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM students WHERE last_name = 'KONÉ'").toInt(), 1);
    EXPECT_EQ(
        rig.local
            .scalar("SELECT status FROM attendances WHERE student_id = $1 AND date = $2", {serverId, date})
            .toString(),
        QStringLiteral("absent"));
    // The mark has moved to the new id and was not copied, so nothing may remain under the old
    // one.
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM attendances WHERE student_id = $1", {localId}).toInt(),
              0);
    EXPECT_EQ(
        rig.local
            .scalar("SELECT is_synced FROM attendances WHERE student_id = $1 AND date = $2", {serverId, date})
            .toInt(),
        1);
}

// A family's file taken offline reaches the server once; from then on no
// copy of the parent's password is kept, on the terminal or the server.
TEST(EnrolmentEndToEnd, AFamilyFileQueuedOfflineLeavesNoPasswordBehind) {
    OnlineSchool online;
    ASSERT_NO_FATAL_FAILURE(online.start());
    screens::testing::ScreenRig& rig = *online.rig;
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    rig.t.network.setOnline(false);
    // The state carries the family's answers without a password; that is typed only in the last
    // step.
    screens::common::WizardState(&rig.t.session, screens::enrolment::kPreEnrolmentStateKey)
        .merge({{"nom", "KONÉ"},
                {"prenom", "Aïcha"},
                {"date_naissance", "2014-03-02"},
                {"ecole_precedente", "EPP Cocody"},
                {"classe_precedente", "CM2"},
                {"niveau_id", 1},
                {"statut_eleve", "NAFF"},
                {"nom_parent", "Koné"},
                {"prenom_parent", "Mariam"},
                {"telephone_parent", "0701020304"}});
    {
        screens::enrolment::FamilyAccessStep step(rig.ctx);
        // Both fields get the same text, chosen so that it can be searched for later without
        // matching anything else in the payload.
        step.passwordField()->setText("motdepasse-famille");
        step.confirmationField()->setText("motdepasse-famille");
        step.submitButton()->click();
        // The button leaves its saving state on failure as well, so the outbox count that follows
        // is what proves the file was queued.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !step.submitButton()->isSaving(); }, 5000));
    }
    ASSERT_EQ(rig.outbox().size(), 1);

    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The row stays in the outbox after delivery, which is why its payload has to be looked at
    // again.
    const QJsonObject row = rig.outbox().value(0);
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("SYNCED"));
    // Searched in the raw text of the payload, so the password is found under whatever key or
    // depth it might sit.
    EXPECT_FALSE(row.value("payload").toString().contains("motdepasse-famille"));
    // The rest of the file is still there: the password was removed without emptying the payload.
    EXPECT_EQ(screens::testing::payloadOf(row).value("nom").toString(), QStringLiteral("KONÉ"));

    const devserver::test::HttpResult applied = online.http->get("/__control/mutations");
    int files = 0;
    for (const QJsonValue& m : applied.json().value("data").toArray())
        files += m.toObject().value("action").toString() == "CREATE_PREINSCRIPTION";
    EXPECT_EQ(files, 1);
    // The whole response body is searched for the same reason, before any parsing could drop a
    // field.
    EXPECT_FALSE(applied.body.contains("motdepasse-famille"));
}

} // namespace
