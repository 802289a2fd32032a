/*
 * Runs the teaching screens on a terminal synced with a demo server and follows records from typed
 * input to the server's own database. One test writes offline on five screens, reconnects, syncs
 * twice, then compares the server's mutation log, its SQLite file and the terminal's tables. The
 * other only reads pulled data, using classes that lack pupils or a year label. Both need the
 * sign-in and first sync to succeed beforehand, since the classes and pupils they use come from
 * that pull.
 */
#include "devserver/DevServer.h"
#include "devserver/Sql.h"
#include "tests/devserver/Http.h"
#include "tests/screens/ReferenceSchool.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/teaching/ClassSheetScreen.h"
#include "ui/screens/teaching/CouncilScreen.h"
#include "ui/screens/teaching/ExamScreen.h"
#include "ui/screens/teaching/GradeGridScreen.h"
#include "ui/screens/teaching/IdentityCardScreen.h"
#include "ui/screens/teaching/LogbookScreen.h"
#include "ui/screens/teaching/SeatingScreen.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::awaitTask;

namespace {

// A terminal signed in to the demo school as its secretary, after a first sync.
struct TeachingEndToEnd : ::testing::Test {
    // Declared first so that it is destroyed last: the HTTP client and the rig go away while the
    // server object still exists.
    screens::testing::DemoServer demo;
    std::unique_ptr<ScreenRig> m_rig;
    std::unique_ptr<devserver::test::Http> m_http;

    void SetUp() override {
        QString error;
        ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();
        // The rig and the client take the address of the started server, which is why they are
        // pointers filled here and not plain members.
        m_rig = std::make_unique<ScreenRig>(true, demo.server.rootUrl().toString());
        m_http = std::make_unique<devserver::test::Http>(demo.server.rootUrl());
        // Sign-in has to come before the sync. A failed ASSERT in SetUp makes googletest skip the
        // test body, so the tests can rely on a synced terminal.
        ASSERT_FALSE(screens::testing::signInSecretary(*m_rig, demo, *m_http).token.isEmpty());
        ASSERT_EQ(awaitTask(m_rig->engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    }
};

// The five kinds of teaching records made offline on the real screens reach
// the reference server once the network is back, each exactly once, and the
// seating plan pulled back stays one row per placement.
TEST_F(TeachingEndToEnd, OfflineRecordsReachTheServerOnce) {
    ScreenRig& rig = *m_rig;
    devserver::test::Http& http = *m_http;

    // From here until the network returns, each record can only be queued locally, which is what
    // the count of six relies on.
    rig.t.network.setOnline(false);
    QString classId;
    QString studentId;
    {
        GradeGridScreen grid(rig.ctx);
        // The class and pupil found here are reused by the exam and seating blocks, so the later
        // database checks can follow a single pupil.
        classId = grid.classPicker()->value();
        ASSERT_FALSE(grid.students().isEmpty());
        studentId = grid.students().first().id;
        // Real key events are sent instead of setText() because each digit triggers its own save.
        // The two keys queue two UPDATE_GRADE mutations, and the second must win, leaving 15 on
        // the server.
        QTest::keyClicks(grid.scoreField(studentId), "15"); // 1, then 15
    }
    {
        LogbookScreen logbook(rig.ctx);
        logbook.titleField()->setText("Chapitre 3");
        logbook.contentField()->setText("Rappel du cours");
        logbook.homeworkField()->setText("Exercices 10 et 11");
        ASSERT_TRUE(logbook.save());
        // Saving can still be under way when save() returns. Waiting here keeps the screen alive
        // until it ends; the closing brace would otherwise destroy it mid-save.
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
        // Row and column differ on purpose: the server check computes 4 * 10 + 5 = 45, while
        // swapped coordinates would give 54.
        seating.seat(4, 5)->setValue(studentId);
        seating.savePlan();
    }
    // Two grade saves plus one each from the logbook, exam, council and seating screens. Checking
    // before reconnecting separates a queuing failure from a sync failure.
    ASSERT_EQ(rig.local.count("offline_mutations"), 6);

    rig.t.network.setOnline(true);
    rig.settle();
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);
    // The first run should leave nothing to deliver. The second gives a repeated send, or a pulled
    // copy of an own row, the chance to show up in the checks below.
    ASSERT_EQ(awaitTask(rig.engine->triggerSync()).status, sync::SyncResult::Status::Synced);

    // Duplicates can appear in two ways: the same mutation applied again raises times_applied,
    // while a second mutation for the same record raises the count for its action. Comparing the
    // whole map also catches unexpected actions.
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
    // Reading the server's file directly checks what was stored, independently of what the server
    // reports over HTTP.
    stored.open(QDir(demo.dir.path()).filePath("devserver.sqlite"));
    // The demo's term of marks is there too, on earlier days than the grid's.
    const QString gradeDay =
        rig.local.scalar(QStringLiteral("SELECT date FROM grades WHERE student_id = $1"), {studentId})
            .toString();
    // The terminal handles ids as text while the server's queries are given integers, hence
    // toLongLong() in these bindings.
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
        // A table name cannot be a bound parameter, so it is put into the text; the names come
        // from the fixed list above.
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
    // Covers the whole class, not just the pupil seated here. Comparing with the server's count
    // avoids assuming how many placements the demo school already has.
    EXPECT_EQ(
        rig.local.scalar("SELECT COUNT(*) FROM offline_class_seating WHERE class_id = $1", {classId}).toInt(),
        stored.scalar("SELECT COUNT(*) FROM seating WHERE class_id = ?1", {classId.toLongLong()}));
}

// The demo school pulled as it is: a class without pupils shows each
// screen's empty text, and a class whose year label is empty prints the
// fallback year.
TEST_F(TeachingEndToEnd, PulledClassesWithoutPupilsOrYearShowTheirEmptyTexts) {
    ScreenRig& rig = *m_rig;

    // The class is looked up by its property instead of a fixed id. The assertion below stops the
    // test if the demo data no longer has such a class, as the empty-text checks would then prove
    // nothing.
    const QString emptyClass = rig.local
                                   .scalar("SELECT id FROM classes c WHERE NOT EXISTS (SELECT 1 FROM "
                                           "students s WHERE s.class_id = c.id)")
                                   .toString();
    ASSERT_FALSE(emptyClass.isEmpty()) << "the demo school has no class without pupils";
    // This class must have pupils: without any, the card screen shows its placeholder and there
    // would be no card on which to read the year.
    const QString noYearClass = rig.local
                                    .scalar("SELECT c.id FROM classes c WHERE c.school_year = '' AND EXISTS "
                                            "(SELECT 1 FROM students s WHERE s.class_id = c.id)")
                                    .toString();
    ASSERT_FALSE(noYearClass.isEmpty()) << "the demo school has no class without a year label";

    {
        GradeGridScreen grid(rig.ctx);
        grid.classPicker()->setValue(emptyClass);
        EXPECT_TRUE(grid.students().isEmpty());
        EXPECT_EQ(grid.emptyText(), GradeGridScreen::kNoStudent);
    }
    {
        ClassSheetScreen sheet(rig.ctx);
        sheet.classPicker()->setValue(emptyClass);
        EXPECT_TRUE(sheet.table()->isShowingEmptyRow());
        EXPECT_EQ(sheet.table()->emptyText(), ClassSheetScreen::kNoStudent);
    }
    {
        SeatingScreen seating(rig.ctx);
        seating.classPicker()->setValue(emptyClass);
        EXPECT_EQ(seating.countLabel()->text(), QStringLiteral("(0 élèves inscrits)"));
    }
    {
        IdentityCardScreen card(rig.ctx);
        card.classPicker()->setValue(emptyClass);
        EXPECT_EQ(card.placeholderText(), IdentityCardScreen::kNoStudent);
        // The screen is never shown, so isVisible() would be false either way; isHidden() tells
        // whether the button itself was hidden.
        EXPECT_TRUE(card.printButton()->isHidden());

        // Reusing the same screen also checks that the empty state is undone when a class with
        // pupils is chosen.
        card.classPicker()->setValue(noYearClass);
        EXPECT_FALSE(card.printButton()->isHidden());
        QStringList texts;
        for (const QLabel* label : card.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Année : 2025-2026"))) << texts.join(" | ").toStdString();
    }
}

} // namespace
