#include "devserver/DevServer.h"
#include "devserver/Sql.h"
#include "tests/devserver/Http.h"
#include "tests/screens/ReferenceSchool.h"
#include "ui/kit/Fields.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/teaching/CouncilScreen.h"
#include "ui/screens/teaching/ExamScreen.h"
#include "ui/screens/teaching/GradeGridScreen.h"
#include "ui/screens/teaching/LogbookScreen.h"
#include "ui/screens/teaching/SeatingScreen.h"

#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// The five kinds of teaching records made offline on the real screens reach
// the reference server once the network is back, each exactly once, and the
// seating plan pulled back stays one row per placement.
TEST(TeachingEndToEnd, OfflineRecordsReachTheServerOnce) {
    QTemporaryDir serverDir;
    const devserver::ServerOptions options = screens::testing::referenceSchool(serverDir.path());
    devserver::DevServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    ScreenRig rig(true, server.rootUrl().toString());
    devserver::test::Http http(server.rootUrl());
    ASSERT_FALSE(screens::testing::signIn(rig, http, "secretaire@demo.brevaro.test", options.demoPassword)
                     .token.isEmpty());
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    rig.t.network.setOnline(false);
    QString classId;
    QString studentId;
    {
        GradeGridScreen grid(rig.ctx);
        classId = grid.classPicker()->value();
        ASSERT_FALSE(grid.students().isEmpty());
        studentId = grid.students().first().id;
        QTest::keyClicks(grid.scoreField(studentId), "15"); // 1, then 15
    }
    {
        LogbookScreen logbook(rig.ctx);
        logbook.titleField()->setText("Chapitre 3");
        logbook.contentField()->setText("Rappel du cours");
        logbook.homeworkField()->setText("Exercices 10 et 11");
        ASSERT_TRUE(logbook.save());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !logbook.isSaving(); }, 5000));
    }
    {
        ExamScreen exams(rig.ctx);
        exams.classPicker()->setValue(classId);
        exams.scoreField(studentId)->setText("13.5");
        exams.saveSession();
    }
    {
        CouncilScreen council(rig.ctx);
        ASSERT_TRUE(council.save());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !council.isSaving(); }, 5000));
    }
    {
        SeatingScreen seating(rig.ctx);
        seating.classPicker()->setValue(classId);
        seating.seat(4, 5)->setValue(studentId);
        seating.savePlan();
    }
    ASSERT_EQ(rig.local.count("offline_mutations"), 6);

    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    QMap<QString, int> actions;
    for (const QJsonValue& m : http.get("/__control/mutations").json().value("data").toArray()) {
        EXPECT_EQ(m.toObject().value("times_applied").toInt(), 1);
        ++actions[m.toObject().value("action").toString()];
    }
    EXPECT_EQ(actions, (QMap<QString, int>{{"UPDATE_GRADE", 2},
                                           {"CREATE_CAHIER_TEXTE", 1},
                                           {"CREATE_EXAM_RESULT", 1},
                                           {"CREATE_CONSEIL_CLASSE", 1},
                                           {"SAVE_CLASS_SEATING", 1}}));

    devserver::Database stored;
    stored.open(QDir(serverDir.path()).filePath("devserver.sqlite"));
    // The demo's term of marks is there too, on earlier days than the grid's.
    const QString gradeDay =
        rig.local.scalar(QStringLiteral("SELECT date FROM grades WHERE student_id = $1"), {studentId})
            .toString();
    EXPECT_EQ(stored.scalar("SELECT score FROM grades WHERE student_id = ?1 AND date = ?2",
                            {studentId.toLongLong(), gradeDay}),
              15);
    EXPECT_EQ(stored.scalar("SELECT COUNT(*) FROM cahier_texte"), 1);
    EXPECT_EQ(stored.scalar("SELECT COUNT(*) FROM exam_results"), 1);
    EXPECT_EQ(stored.scalar("SELECT COUNT(*) FROM conseils_classe"), 1);
    EXPECT_EQ(stored.scalar("SELECT row_num * 10 + col_num FROM seating WHERE student_id = ?1",
                            {studentId.toLongLong()}),
              45);

    // Every local row is marked delivered; the pulled plan did not add a second row beside the own one.
    for (const char* table : {"grades", "offline_cahier_texte", "offline_exam_results",
                              "offline_conseils_classe", "offline_class_seating"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rig.local.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_synced = 0").arg(table))
                      .toInt(),
                  0);
    }
    EXPECT_EQ(
        rig.local
            .scalar("SELECT COUNT(*) FROM offline_class_seating WHERE class_id = $1 AND student_id = $2",
                    {classId, studentId})
            .toInt(),
        1);
    EXPECT_EQ(
        rig.local.scalar("SELECT COUNT(*) FROM offline_class_seating WHERE class_id = $1", {classId}).toInt(),
        stored.scalar("SELECT COUNT(*) FROM seating WHERE class_id = ?1", {classId.toLongLong()}));
}

} // namespace
