// Staff and school-life records taken offline on the real screens reach the
// reference server in one push, each once, with the ids it knows; the
// justified absences stay justified through the next pull.

#include "tests/screens/ReferenceSchool.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/Ids.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/screens/schoollife/ClockInScreen.h"
#include "ui/screens/schoollife/RegisterScreens.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace brevaro;
using brevaro::screens::testing::named;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// Submits a record form and waits for the outcome. The screen must be a RecordFormScreen. A failed
// ASSERT leaves only this helper, so the calling test goes on to its next step.
void save(QWidget* screen) {
    auto* form = qobject_cast<screens::common::RecordFormScreen*>(screen);
    form->submitButton()->click();
    // The wait keeps the event loop running for up to five seconds, which lets a save that
    // finishes later report back before the banner is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSaving(); }, 5000));
    // Success is recognised by the mark that opens the banner's text; on failure the whole text is
    // printed, which shows the form's own reason.
    EXPECT_TRUE(form->formCard()->banner()->text().startsWith(QStringLiteral("✅")))
        << form->formCard()->banner()->text().toStdString();
}

// Finds a field by the name it carries on the form, first as a single-line edit and then as a
// multi-line one, so callers need not know which it is. An unknown name is a non-fatal failure:
// the test continues without the text.
void typeInto(QWidget* screen, const char* name, const QString& text) {
    if (auto* edit = named<QLineEdit>(screen, QString::fromUtf8(name)))
        edit->setText(text);
    else if (auto* editor = named<QPlainTextEdit>(screen, QString::fromUtf8(name)))
        editor->setPlainText(text);
    else
        ADD_FAILURE() << "no text field " << name;
}

// Chooses a student by id. As in save(), a failure returns from the helper only, and the caller's
// save still runs.
void pick(QWidget* screen, const char* name, const QString& studentId) {
    auto* picker = named<kit::StudentPicker>(screen, QString::fromUtf8(name));
    ASSERT_NE(picker, nullptr) << name;
    ASSERT_TRUE(picker->selectStudent(studentId));
}

} // namespace

// The stages build on one another: a first sync brings the demo school's data, the records are
// taken with the network off, one push delivers them, and the last checks compare both sides.
TEST(SchoolLifeEndToEnd, OfflineRecordsReachTheServerOnceWithResolvedIds) {
    screens::testing::DemoServer demo;
    QString error;
    // Started before the rig is built, because the rig is given the server's address.
    ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();
    ScreenRig rig(true, demo.server.rootUrl().toString());
    devserver::test::Http http(demo.server.rootUrl());
    // The headers are kept for the end of the test, where a push is sent by hand without the
    // engine.
    const devserver::test::Headers headers =
        screens::testing::signInDemo(rig, demo, http, "educateur@demo.brevaro.test");
    ASSERT_FALSE(headers.token.isEmpty());
    // The queries below read what this sync stored, so it has to succeed first.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    // A pulled absence in capitals, and a student to mark absent on the sheet.
    const QJsonObject pulledAbsence =
        rig.local
            .rows("SELECT id, student_id FROM attendances WHERE status = 'ABSENT' ORDER BY date DESC LIMIT 1")
            .value(0);
    // Without a matching row, the query yields an empty object, and the later steps would have no
    // absence to justify.
    ASSERT_FALSE(pulledAbsence.isEmpty());
    // A different student from that of the pulled absence, so the two absences belong to two
    // people and can be counted by student at the end. The ordering makes the choice repeatable.
    const QJsonObject pupil =
        rig.local
            .rows("SELECT id, class_id FROM students WHERE id <> $1 ORDER BY id LIMIT 1",
                  {pulledAbsence.value("student_id")})
            .value(0);
    const QString pupilId = runtime::idText(pupil.value("id")).value_or(QString());

    // From here until the network is set online again, each record has to wait in the outbox.
    rig.t.network.setOnline(false);
    // A student enrolled offline, as the enrolment wizard writes one.
    const QString newcomer = runtime::uuidV4();
    // The local row and the queued creation share the same generated id. The infirmary visit below
    // refers to the student by it, before the server has given an id of its own.
    rig.engine->queueMutationWith(
        {{QStringLiteral(
              "INSERT INTO students (id, first_name, last_name, class_id, is_local_only) VALUES ($1, "
              "'Inès', 'Zadi', $2, 1)"),
          QJsonArray{newcomer, pupil.value("class_id")}}},
        QStringLiteral("student"), QStringLiteral("CREATE_STUDENT"), newcomer,
        QJsonObject{{"first_name", "Inès"}, {"last_name", "Zadi"}, {"class_id", pupil.value("class_id")}});
    {
        // Each screen lives in a block of its own and is destroyed before the next is built, so
        // what passes between them goes through the local store.
        screens::school::RollCallSheet sheet(
            rig.ctx, runtime::idText(pupil.value("class_id")).value_or(QString()), rig.t.clock.today());
        screens::testing::pressMark(sheet, pupilId, QStringLiteral("absent"));
    }
    {
        screens::schoollife::ClockInScreen clock(rig.ctx);
        kit::RecordsView* view = clock.view();
        ASSERT_GT(view->rowCount(), 0);
        // Items in a row count from 0, so this is the third item of the first employee. It is
        // pressed through the accessibility interface, as assistive technologies would do it.
        QAccessibleInterface* arrival = view->accessibleRowItem(0, 2);
        ASSERT_NE(arrival, nullptr);
        arrival->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    using namespace screens::schoollife;
    {
        // The factories return a bare pointer and the test takes ownership of it.
        std::unique_ptr<QWidget> s(newLeaveScreen(rig.ctx));
        ASSERT_TRUE(named<kit::DateField>(s.get(), "Date de début")->setIsoValue("2025-09-22"));
        ASSERT_TRUE(named<kit::DateField>(s.get(), "Date de fin")->setIsoValue("2025-09-23"));
        typeInto(s.get(), "Motif", QStringLiteral("Formation continue à Bouaké"));
        save(s.get());
    }
    // These three forms are saved untouched, so what they open with must already make a valid
    // record.
    for (QWidget* (*make)(shell::AppContext&) :
         {newSubstitutionScreen, newReadmissionScreen, newBoardingScreen}) {
        std::unique_ptr<QWidget> s(make(rig.ctx));
        save(s.get());
    }
    {
        std::unique_ptr<QWidget> s(newReportScreen(rig.ctx));
        pick(s.get(), "Élève concerné", pupilId);
        typeInto(s.get(), "Description / Observation", QStringLiteral("Bagarre dans la cour"));
        save(s.get());
    }
    {
        std::unique_ptr<QWidget> s(newDepartureScreen(rig.ctx));
        typeInto(s.get(), "Nom de la personne accompagnatrice", QStringLiteral("Kouamé Ama"));
        save(s.get());
    }
    {
        std::unique_ptr<QWidget> s(newInfirmaryScreen(rig.ctx));
        // The student whom the server does not know yet: the push has to replace this local id in
        // the visit.
        pick(s.get(), "Élève ausculté", newcomer);
        typeInto(s.get(), "Symptômes / Motif de la visite", QStringLiteral("Fièvre"));
        typeInto(s.get(), "Soins administrés / Traitement", QStringLiteral("Repos"));
        save(s.get());
    }
    {
        // Both absences: the sheet's own and the pulled one, each chosen in the
        // list (the demo school has other absences of the day).
        std::unique_ptr<QWidget> s(newJustificationScreen(rig.ctx));
        // The unsynced condition singles out the mark made above from absences pulled for the same
        // student. The status is compared in lower case, so its spelling does not matter.
        const QString ownMark =
            runtime::idText(rig.local
                                .rows("SELECT id FROM attendances WHERE student_id = $1 AND "
                                      "is_synced = 0 AND lower(status) = 'absent'",
                                      {pupilId})
                                .value(0)
                                .value("id"))
                .value_or(QString());
        auto* absences = named<kit::Selector>(s.get(), "Absence à régulariser");
        for (const QString& mark :
             {ownMark, runtime::idText(pulledAbsence.value("id")).value_or(QString())}) {
            // The entry is searched by its id for each absence instead of by a remembered
            // position, since the list may change after the first save.
            for (int i = 0; i < absences->count(); ++i) {
                if (absences->itemData(i).toString() == mark)
                    absences->setCurrentIndex(i);
            }
            // Stops the test when the absence is not listed; otherwise the form would justify
            // whichever entry happened to be selected.
            ASSERT_EQ(absences->currentData().toString(), mark);
            save(s.get());
        }
    }
    // The eight others are the arrival, the leave, the substitution, the readmission, the boarding
    // record, the report, the departure and the infirmary visit: 1 + 1 + 2 + 8 = 12.
    const int queued = int(rig.outbox().size());
    EXPECT_EQ(queued, 12); // the student, the mark, two justifications and eight other records

    // Online: one push delivers everything; a second run sends nothing more.
    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    const QJsonArray applied = http.get("/__control/mutations").json().value("data").toArray();
    // One applied mutation for each queued row; the loop then checks that none was applied a
    // second time.
    EXPECT_EQ(applied.size(), queued);
    for (const QJsonValue& m : applied)
        EXPECT_EQ(m.toObject().value("times_applied").toInt(), 1);
    // Counts pushes in the server's request log, adding 1 for each path with that ending. The log
    // is fetched again at each call.
    const auto pushes = [&] {
        int n = 0;
        for (const QJsonValue& r : http.get("/__control/requests").json().value("data").toArray())
            n += r.toObject().value("path").toString().endsWith(QLatin1String("/sync/push"));
        return n;
    };
    // Checked before the resend below, which is itself a push and would raise the count to 2. The
    // first sync, made before any record was taken, must not have pushed either.
    EXPECT_EQ(pushes(), 1);
    // The same changes sent again (an answer lost on the way) apply nothing twice.
    QJsonArray resent;
    for (const QJsonObject& row : rig.outbox())
        resent.append(row);
    // Posted directly with the sign-in headers, because the engine has nothing more to send.
    const devserver::test::HttpResult resend = http.post("/api/v1/desktop/sync/push", resent, headers);
    ASSERT_EQ(resend.status, 200) << resend.body.toStdString();
    for (const QJsonValue& result : resend.json().value("mutation_results").toObject())
        EXPECT_EQ(result.toObject().value("status").toString(), QStringLiteral("already_applied"));
    // Read after the resend, so a justification stored twice would show here as more than two.
    EXPECT_EQ(http.get("/__control/records/attendance_justification").json().value("data").toArray().size(),
              2);

    // The visit names the server's id of the student enrolled offline.
    const QJsonArray visits = http.get("/__control/records/infirmerie_visite").json().value("data").toArray();
    ASSERT_EQ(visits.size(), 1);
    const QString serverId = runtime::idText(visits.at(0).toObject().value("student_id")).value_or(QString());
    EXPECT_NE(serverId, newcomer);
    // The pull must have brought the student under the server's id, once; the visit's local row
    // must point to that id too. It is read without a condition because the table holds a single
    // visit.
    EXPECT_EQ(rig.local.scalar("SELECT COUNT(*) FROM students WHERE id = $1", {serverId}).toInt(), 1);
    EXPECT_EQ(rig.local.scalar("SELECT student_id FROM offline_infirmerie_visites").toString(), serverId);

    // Every local row is delivered; both absences stay justified and unlisted.
    for (const char* table :
         {"employee_attendances", "offline_conges", "offline_suppleances", "offline_signalements",
          "offline_absence_justifications", "offline_sorties_anticipees", "offline_billets_reprise",
          "offline_infirmerie_visites", "offline_internat_pointages"}) {
        const QString t = QString::fromUtf8(table);
        // The total shows that delivery neither removed nor doubled a row, and the count below
        // shows that none still waits. These nine tables hold ten records, the two justifications
        // among them; with the student and the mark that makes the twelve queued.
        EXPECT_EQ(rig.local.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t).toInt(),
                  t == QLatin1String("offline_absence_justifications") ? 2 : 1)
            << table;
        EXPECT_EQ(
            rig.local
                .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t + QStringLiteral(" WHERE is_synced = 0"))
                .toInt(),
            0)
            << table;
    }
    // One justified absence for each of the two students. A pull that restored the server's
    // earlier status would lower the count.
    EXPECT_EQ(
        rig.local
            .scalar("SELECT COUNT(*) FROM attendances WHERE status = 'JUSTIFIED' AND student_id IN ($1, $2)",
                    {pupilId, pulledAbsence.value("student_id")})
            .toInt(),
        2);
    // A new form reads the absences afresh. Its list may still hold others of the demo school, so
    // the loop looks for the pulled absence's id instead of expecting an empty list.
    std::unique_ptr<QWidget> again(newJustificationScreen(rig.ctx));
    auto* absences = named<kit::Selector>(again.get(), "Absence à régulariser");
    for (int i = 0; i < absences->count(); ++i)
        EXPECT_NE(absences->itemData(i).toString(),
                  runtime::idText(pulledAbsence.value("id")).value_or(QString()));
}
