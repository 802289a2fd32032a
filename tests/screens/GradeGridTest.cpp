/*
 * Drives the offline grade grid against a local database and checks what typing a mark leaves
 * behind: a row in grades, a change in the outbox and a status for the student. A typical test
 * seeds its data, builds the screen, picks class c1, sends real key events to a score field and
 * reads both tables back. The grid saves at each keystroke that reads as a mark, so the expected
 * counts follow the keys typed and not the final text. A mark and its queued change stand or fall
 * together, which is why a broken outbox must leave the earlier mark in place.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/teaching/GradeGridScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

// Seeded marks, stored rows and queued payloads are all compared with this day, so it has to
// change together with the rig's clock.
const QString kToday = QStringLiteral("2025-09-15"); // the rig's clock

// GoogleTest builds a new fixture for each test, so the rows and queued changes of one test are
// not seen by the next.
struct GradeGridTest : ::testing::Test {
    ScreenRig rig;
    // Both students sit in c1 and c2 stays empty; the tests use c2 as the class without students.
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
    }
    // Ordering by rowid gives the rows in insertion order, so an index into the list stays
    // meaningful.
    QList<QJsonObject> grades() const { return rig.local.rows("SELECT * FROM grades ORDER BY rowid"); }
    // Types into the student's field as a person would, key by key.
    static void type(GradeGridScreen& grid, const QString& student, const QString& text) {
        // The field is null for a student outside the class on view. The grid opens on c2, so c1
        // must be picked before typing for s1 or s2.
        QLineEdit* field = grid.scoreField(student);
        // Selecting first makes the first key replace the old mark; otherwise typing 12 over 15
        // would add digits to it.
        field->selectAll();
        // One event per character lets the screen react to each intermediate text: "15" is seen as
        // "1" and then "15".
        QTest::keyClicks(field, text);
    }
    // A single Backspace on the whole selection goes straight to the empty text, with no shorter
    // number in between that would be saved.
    static void empty(GradeGridScreen& grid, const QString& student) {
        QLineEdit* field = grid.scoreField(student);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
};

TEST_F(GradeGridTest, ListsTheFirstClassWithTodaysMarksOfTheSubject) {
    // Each mark tests one part of the lookup: g1 matches day and first subject, g2 has the wrong
    // day, g3 the other subject.
    rig.local.exec("INSERT INTO grades (id, student_id, subject, score, max_score, date, is_synced) VALUES "
                   "('g1', 's1', 'MATHEMATIQUES', 13.5, 20, $1, 1), "
                   "('g2', 's2', 'MATHEMATIQUES', 9, 20, '2025-09-14', 1), "
                   "('g3', 's2', 'ANGLAIS', 11, 20, $1, 1)",
                   {kToday});
    GradeGridScreen grid(rig.ctx);
    EXPECT_EQ(grid.header()->title(), QStringLiteral("📚 Grille de notes (Hors-Ligne)"));
    EXPECT_EQ(grid.classPicker()->value(), QStringLiteral("c2")); // "5e B" sorts first
    grid.classPicker()->setValue("c1");
    ASSERT_EQ(grid.students().size(), 2);
    // Students are sorted by last name: Ba comes before Diop although s1 was added first.
    EXPECT_EQ(grid.students()[0].displayName(), QStringLiteral("Ba Moussa"));
    EXPECT_EQ(grid.scoreField("s1")->text(), QStringLiteral("13.5"));
    EXPECT_EQ(grid.statusOf("s1"), GradeGridScreen::kSaved);
    // Yesterday's mark is not today's.
    EXPECT_EQ(grid.scoreField("s2")->text(), QString());
    EXPECT_EQ(grid.statusOf("s2"), GradeGridScreen::kNone);
    EXPECT_EQ(grid.scoreField("s2")->accessibleName(), QStringLiteral("Note / 20 — Ba Moussa"));
    EXPECT_EQ(grid.scoreField("s2")->placeholderText(), QStringLiteral("Ex: 14.5"));

    // Changing the subject swaps the marks on view: s2 now has 11, and the 13.5 of s1 must not
    // linger in the field.
    grid.subjectPicker()->setValue("ANGLAIS");
    EXPECT_EQ(grid.scoreField("s2")->text(), QStringLiteral("11"));
    EXPECT_EQ(grid.scoreField("s1")->text(), QString());

    grid.classPicker()->setValue("c2");
    EXPECT_TRUE(grid.students().isEmpty());
    EXPECT_EQ(grid.emptyText(), GradeGridScreen::kNoStudent);
    EXPECT_EQ(grid.scoreField("s1"), nullptr);
}

TEST_F(GradeGridTest, EachTypedTextThatReadsAsAMarkIsWrittenAndQueued) {
    struct Case {
        const char* typed;
        std::optional<double> stored; // the row's score afterwards; none: no row
        int queued;                   // changes queued by the typing
        QString status;
    };
    // The status follows the last text while the row keeps the last accepted number. For "20,25"
    // the keys give 2, 20, "20,", "20,2" and "20,25": two marks are written, the rest add nothing,
    // so 20 stays stored under an off-scale status.
    const Case cases[] = {
        {"14,5", 14.5, 3, GradeGridScreen::kSaved}, // 1, 14, 14,5 ("14," is not a number yet)
        {"20", 20, 2, GradeGridScreen::kSaved},
        {"0", 0, 1, GradeGridScreen::kSaved},
        {"20,25", 20, 2, GradeGridScreen::kOffScale}, // 2, 20 written; 20,25 refused
        {"-1", std::nullopt, 0, GradeGridScreen::kOffScale},
        {"abc", std::nullopt, 0, GradeGridScreen::kNone},
    };
    // Both tables are emptied and a new grid is built for each case, so the row and queue counts
    // start from zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        rig.local.exec("DELETE FROM grades");
        rig.local.exec("DELETE FROM offline_mutations");
        GradeGridScreen grid(rig.ctx);
        grid.classPicker()->setValue("c1");
        type(grid, "s1", QString::fromUtf8(c.typed));
        const QList<QJsonObject> rows = grades();
        ASSERT_EQ(rows.size(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_DOUBLE_EQ(rows[0].value("score").toDouble(), *c.stored);
            EXPECT_EQ(rows[0].value("subject").toString(), QStringLiteral("MATHEMATIQUES"));
            EXPECT_EQ(rows[0].value("date").toString(), kToday);
            EXPECT_EQ(rows[0].value("is_synced").toInt(), 0);
        }
        EXPECT_EQ(rig.outbox().size(), c.queued);
        EXPECT_EQ(grid.statusOf("s1"), c.status);
    }
}

TEST_F(GradeGridTest, RetypingKeepsOneRowAndQueuesEveryNumberInOrder) {
    GradeGridScreen grid(rig.ctx);
    grid.classPicker()->setValue("c1");
    type(grid, "s1", "15");
    // The id is read before retyping; finding it again afterwards shows that the row was updated
    // in place and not replaced by a new one.
    const QString id = grades().at(0).value("id").toString();
    type(grid, "s1", "12");
    const QList<QJsonObject> rows = grades();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id").toString(), id);
    EXPECT_DOUBLE_EQ(rows[0].value("score").toDouble(), 12);

    QList<double> scores;
    for (const QJsonObject& m : rig.outbox()) {
        EXPECT_EQ(m.value("entity_type").toString(), QStringLiteral("grade"));
        EXPECT_EQ(m.value("action").toString(), QStringLiteral("UPDATE_GRADE"));
        // The change names the student and not the grades row; subject and date in the payload
        // tell which mark is meant.
        EXPECT_EQ(m.value("entity_id").toString(), QStringLiteral("s1"));
        const QJsonObject p = payloadOf(m);
        // QJsonObject returns its keys sorted, so this list is alphabetical whatever the order of
        // writing, and an extra key would fail it.
        EXPECT_EQ(p.keys(), (QStringList{"date", "max_score", "score", "subject"}));
        EXPECT_EQ(p.value("max_score").toDouble(), 20);
        EXPECT_EQ(p.value("date").toString(), kToday);
        scores << p.value("score").toDouble();
    }
    // Typing 15 queues 1 and 15, typing 12 queues 1 and 12. Replayed in this order they end on 12,
    // the mark that is stored.
    EXPECT_EQ(scores, (QList<double>{1, 15, 1, 12}));

    // An emptied field writes nothing and shows the held mark again.
    empty(grid, "s1");
    EXPECT_EQ(grid.scoreField("s1")->text(), QStringLiteral("12"));
    EXPECT_EQ(rig.outbox().size(), 4);
    EXPECT_DOUBLE_EQ(grades().at(0).value("score").toDouble(), 12);
}

TEST_F(GradeGridTest, AMarkWhoseChangeCannotBeQueuedIsNotKept) {
    GradeGridScreen grid(rig.ctx);
    grid.classPicker()->setValue("c1");
    type(grid, "s1", "8");
    // The outbox is broken only after 8 has been saved, so there is an earlier mark to fall back
    // to.
    rig.breakOutbox();
    ConsoleCapture console;
    type(grid, "s1", "9");
    EXPECT_EQ(grid.statusOf("s1"), GradeGridScreen::kNotSaved);
    EXPECT_TRUE(console.containsPrefix(QStringLiteral("Erreur sauvegarde note:")));
    const QList<QJsonObject> rows = grades();
    ASSERT_EQ(rows.size(), 1);
    // The 9 must be undone in the table too, or the database would hold a mark with no change
    // queued for it.
    EXPECT_DOUBLE_EQ(rows[0].value("score").toDouble(), 8);
    // The screen's own copy also stays at 8, in step with the row.
    EXPECT_DOUBLE_EQ(grid.held().value("s1"), 8);
}

TEST_F(GradeGridTest, BadgeSaysOfflineInItsOwnWords) {
    GradeGridScreen grid(rig.ctx);
    // The rig starts offline, so the badge is there without any call to setOnline.
    ASSERT_NE(grid.header()->badge(), nullptr);
    EXPECT_TRUE(grid.header()->badge()->findChildren<QLabel*>().size() > 0);
    bool named = false;
    for (QLabel* l : grid.header()->badge()->findChildren<QLabel*>())
        named = named || l->text() == GradeGridScreen::kOfflineText;
    EXPECT_TRUE(named);
    rig.t.network.setOnline(true);
    // The header is asked again instead of reusing an earlier pointer, since going online takes
    // the badge away.
    EXPECT_EQ(grid.header()->badge(), nullptr);
}

TEST_F(GradeGridTest, NoClassShowsNothingAndSavesNothing) {
    // Students are removed before the classes their rows refer to.
    rig.local.exec("DELETE FROM students");
    rig.local.exec("DELETE FROM classes");
    GradeGridScreen grid(rig.ctx);
    EXPECT_TRUE(grid.classPicker()->value().isEmpty());
    EXPECT_TRUE(grid.students().isEmpty());
    EXPECT_TRUE(grades().isEmpty());
}

} // namespace
