/*
 * Drives the exam score screen through its widgets and checks what reaches the local database and
 * the outbox. The fixture seeds two classes; the saving tests then build a screen on the rig, pick
 * a class, type scores as key presses and call saveSession(). Results are read back with SQL, so a
 * success banner alone does not pass. The class must be picked before a score field is looked up,
 * because the grid holds the students of that class.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordCards.h"
#include "ui/screens/teaching/ExamScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

struct ExamTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "Terminale A");
        rig.addClass("c2", "3e B");
        // 30 students, t00 … t29, sorted by last name in that order.
        for (int i = 0; i < 30; ++i) {
            // The leading zero keeps text order equal to numeric order: "07" sorts before "10",
            // while a bare "7" would sort after it.
            const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            rig.addStudent("t" + n, "Prénom" + n, "Nom" + n, "c1");
        }
        rig.addStudent("b1", "Awa", "Diop", "c2");
    }
    // Ordered by rowid, so rows come back as inserted and can be matched index by index with the
    // outbox.
    QList<QJsonObject> results() const { return rig.local.rows("SELECT * FROM offline_exam_results ORDER BY rowid"); }
    // Selects the old text so that the keys replace it; otherwise "13" would be added to the "21"
    // already there. The field is used unchecked, so the student must be in the class on show:
    // scoreField() gives null for others.
    static void type(ExamScreen& screen, const QString& student, const QString& text) {
        QLineEdit* field = screen.scoreField(student);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST_F(ExamTest, AScoreProposesItsMentionUntilTheNextScore) {
    ExamScreen screen(rig.ctx);
    screen.classPicker()->setValue("c1");
    // The pairs sit on the edges of the bands: 15.99 is still "bien" and 16 is "tres_bien", while
    // 9,99 falls just below 10 and shows that a decimal comma is read. Zero is a real score and
    // gives "ajourne"; an empty field goes back to "admis".
    const struct {
        const char* typed;
        const char* mention;
    } cases[] = {{"15.99", "bien"}, {"16", "tres_bien"}, {"14", "bien"},  {"12", "assez_bien"},
                 {"10", "passable"}, {"9,99", "ajourne"}, {"0", "ajourne"}, {"", "admis"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Needed for the last case: typing an empty string sends no key, so the "0" of the case
        // before would stay.
        screen.scoreField("t00")->clear();
        type(screen, "t00", QString::fromUtf8(c.typed));
        EXPECT_EQ(screen.mentionPicker("t00")->value(), QString::fromUtf8(c.mention));
    }
    type(screen, "t00", "17");
    screen.mentionPicker("t00")->setValue("admis"); // chosen by hand
    screen.saveSession();
    EXPECT_EQ(results().at(0).value("mention").toString(), QStringLiteral("admis"));
    type(screen, "t00", "17.5");
    EXPECT_EQ(screen.mentionPicker("t00")->value(), QStringLiteral("tres_bien"));
    EXPECT_EQ(screen.mentionPicker("t00")->accessibleName(), QStringLiteral("Mention / Décision — Nom00 Prénom00"));
}

TEST_F(ExamTest, SavesOneRowPerScoredStudentInGridOrder) {
    ExamScreen screen(rig.ctx);
    screen.classPicker()->setValue("c1");
    EXPECT_EQ(screen.gridCard()->title(), QStringLiteral("Saisie des Notes & Mentions (30 élèves)"));
    screen.typePicker()->setValue("bepc");
    for (int i = 0; i < 30; i += 5) { // 0, 5 … 25: six students, then six more
        // The scores come out as 8, 13, 18, 11, 16 and 9, all within 20.
        type(screen, QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(8 + i % 12));
        type(screen, QStringLiteral("t%1").arg(i + 1, 2, 10, QLatin1Char('0')), "0");
    }
    screen.saveSession();
    EXPECT_EQ(screen.banner()->text(), ExamScreen::savedMessage(12));
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Success);
    const QList<QJsonObject> rows = results();
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows[0].value("student_id").toString(), QStringLiteral("t00"));
    EXPECT_EQ(rows[1].value("student_id").toString(), QStringLiteral("t01"));
    EXPECT_EQ(rows[1].value("mention").toString(), QStringLiteral("ajourne"));
    EXPECT_EQ(rows[1].value("score").toDouble(), 0);
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(outbox[i].value("entity_type").toString(), QStringLiteral("exam_result"));
        EXPECT_EQ(outbox[i].value("action").toString(), QStringLiteral("CREATE_EXAM_RESULT"));
        EXPECT_EQ(outbox[i].value("entity_id").toString(), rows[i].value("id").toString());
    }
    const QJsonObject p = payloadOf(outbox[0]);
    EXPECT_EQ(p.keys(), (QStringList{"date", "mention", "score", "student_id", "type_examen"}));
    EXPECT_EQ(p.value("type_examen").toString(), QStringLiteral("bepc"));
    EXPECT_EQ(p.value("date").toString(), QStringLiteral("2025-09-15"));
    ASSERT_EQ(screen.recentCard()->records().size(), 12);
    // t00 scored 8, so the first card is not the first row written; 0.00 fits the last one, t26.
    EXPECT_EQ(screen.recentCard()->records().at(0).figure, QStringLiteral("0.00 / 20"));
    EXPECT_EQ(screen.recentCard()->records().at(0).status, QStringLiteral("⏳ En attente"));
    EXPECT_TRUE(screen.recentCard()->records().at(0).detail.startsWith(QStringLiteral("BEPC Officiel · Ajourné")));

    // The entries stay: saving again writes the session again.
    screen.saveSession();
    // Saving appends and replaces nothing: 12 rows from each of the two sessions.
    EXPECT_EQ(results().size(), 24);
    // Another exam type keeps them; another class starts empty.
    screen.typePicker()->setValue("bac");
    EXPECT_EQ(screen.scoreField("t00")->text(), QStringLiteral("8"));
    screen.classPicker()->setValue("c2");
    EXPECT_EQ(screen.scoreField("b1")->text(), QString());
    EXPECT_EQ(screen.mentionPicker("b1")->value(), QStringLiteral("admis"));
    EXPECT_EQ(screen.scoreField("t00"), nullptr);
}

TEST_F(ExamTest, RefusedOrFailedSessionsWriteNothing) {
    ExamScreen screen(rig.ctx);
    screen.classPicker()->setValue("c1");
    screen.saveSession();
    EXPECT_EQ(screen.banner()->text(), ExamScreen::kNoScore);
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Warning);

    type(screen, "t00", "12");
    type(screen, "t01", "21");
    screen.saveSession();
    EXPECT_EQ(screen.banner()->text(), ExamScreen::kOffScale);
    EXPECT_TRUE(results().isEmpty());

    type(screen, "t01", "13");
    for (int i = 2; i < 6; ++i)
        type(screen, QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), "11");
    // The fifth row cannot be written, as on a full disk.
    rig.local.exec("CREATE TRIGGER fifth BEFORE INSERT ON offline_exam_results "
                   "WHEN (SELECT COUNT(*) FROM offline_exam_results) >= 4 BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    // Six students have a score. The trigger lets an insert pass while the table holds 0 to 3 rows
    // and aborts at 4, so the checks below hold only if the four accepted rows and their outbox
    // entries are undone with the fifth.
    screen.saveSession();
    EXPECT_EQ(screen.banner()->text(), ExamScreen::kNotSaved);
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Error);
    EXPECT_TRUE(results().isEmpty());
    EXPECT_TRUE(rig.outbox().isEmpty());
    EXPECT_EQ(screen.scoreField("t05")->text(), QStringLiteral("11"));

    // The message goes after five seconds.
    rig.t.timers.advance(5000);
    EXPECT_TRUE(screen.banner()->text().isEmpty());
}

TEST_F(ExamTest, PrintsTheScreenItself) {
    ExamScreen screen(rig.ctx);
    screen.printButton()->click();
    EXPECT_EQ(rig.t.printer.printCount(), 1);
}

} // namespace
