/*
 * Checks the seating plan screen against a local database: which stored seats it shows, and what a
 * save writes to the seating table and to the outbox. The fixture stores four seats for one class,
 * two of which the screen has to ignore. Each test then builds the screen, changes seats through
 * their pickers, calls savePlan() and reads both tables back. A save replaces the class's whole
 * plan and queues one change for it, and when queuing fails the stored plan stays as it was.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/screens/teaching/SeatingScreen.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

struct SeatingTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        rig.addStudent("s3", "Fatou", "Ndiaye", "c1");
        // No class at all, which makes the x1 seat below one of a student who is not in c1.
        rig.addStudent("x1", "Ali", "Sow", nullptr);
        // s1 pulled from the server, s2 placed here; a seat off the grid and one
        // of a student gone from the class are neither shown nor kept.
        seat("c1-s1", "s1", 0, 0, 1);
        seat("c1-s2", "s2", 2, 5, 0);
        // Rows run from 0 to 4 and columns from 0 to 5, so row 5 is the first one outside the
        // grid.
        seat("c1-s3", "s3", 5, 0, 1);
        seat("c1-x1", "x1", 1, 1, 1);
    }
    // The synced flag tells a seat that came from the server (1) from one placed on this machine
    // (0).
    void seat(const QString& id, const QString& student, int row, int column, int synced) const {
        rig.local.exec("INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, is_synced) "
                       "VALUES ($1, 'c1', $2, $3, $4, $5)",
                       {id, student, row, column, synced});
    }
    // Sorted by position, so the tests can address rows by index.
    QList<QJsonObject> stored() const {
        return rig.local.rows("SELECT id, student_id, row_num, col_num, is_synced FROM offline_class_seating "
                              "ORDER BY row_num, col_num");
    }
};

TEST_F(SeatingTest, ShowsThePulledAndLocalSeatsInsideTheGrid) {
    // No class is picked here: the screen opens on c1, the only one there is.
    SeatingScreen screen(rig.ctx);
    EXPECT_EQ(screen.countLabel()->text(), QStringLiteral("(3 élèves inscrits)"));
    EXPECT_EQ(screen.seat(0, 0)->value(), QStringLiteral("s1"));
    EXPECT_EQ(screen.seat(0, 0)->currentText(), QStringLiteral("Diop A."));
    EXPECT_EQ(screen.seat(2, 5)->value(), QStringLiteral("s2"));
    // The spoken label counts from 1, so row 2 and column 5 read as Rangée 3, Place 6.
    EXPECT_EQ(screen.seat(2, 5)->accessibleName(), QStringLiteral("Rangée 3, Place 6"));
    EXPECT_EQ(screen.seat(1, 1)->value(), QString());
    EXPECT_EQ(screen.seat(1, 1)->currentText(), SeatingScreen::kEmptySeat);
    EXPECT_EQ(screen.seat(4, 0)->count(), 4); // "(Vide)" and the class's three students
}

TEST_F(SeatingTest, SaveReplacesThePlanAndSendsEverySeat) {
    SeatingScreen screen(rig.ctx);
    screen.seat(0, 0)->setValue(QString());   // emptied
    screen.seat(4, 5)->setValue("s1");        // moved
    // Choosing s3 here does not clear it from another seat, and the screen accepts both choices
    // until the save.
    screen.seat(1, 2)->setValue("s3");        // s3 chosen twice: stored at the later seat
    screen.seat(3, 0)->setValue("s3");
    screen.savePlan();
    EXPECT_EQ(screen.banner()->text(), SeatingScreen::kSaved);
    const QList<QJsonObject> rows = stored();
    // One row per student, found in grid order: s2 untouched at 2-5, s3 at 3-0 and s1 at 4-5. The
    // id is built from class and student, so a moved student keeps the same id.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("id").toString(), QStringLiteral("c1-s2"));
    EXPECT_EQ(rows[1].value("id").toString(), QStringLiteral("c1-s3"));
    EXPECT_EQ(rows[1].value("row_num").toInt(), 3);
    EXPECT_EQ(rows[2].value("id").toString(), QStringLiteral("c1-s1"));
    EXPECT_EQ(rows[2].value("row_num").toInt(), 4);
    EXPECT_EQ(rows[2].value("col_num").toInt(), 5);
    // Rows that were already synced, such as s1, become unsent again, because the whole plan is
    // rewritten.
    for (const QJsonObject& r : rows)
        EXPECT_EQ(r.value("is_synced").toInt(), 0);

    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("class_seating"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("SAVE_CLASS_SEATING"));
    EXPECT_EQ(outbox[0].value("entity_id").toString(), QStringLiteral("c1"));
    const QJsonObject p = payloadOf(outbox[0]);
    EXPECT_EQ(p.keys(), (QStringList{"class_id", "seating"}));
    const QJsonObject map = p.value("seating").toObject();
    // Five rows of six seats, keyed "row-column". Empty seats are sent too, as empty text. The
    // size check matters because reading a missing key would also give an empty string.
    EXPECT_EQ(map.size(), 30);
    EXPECT_EQ(map.value("0-0").toString(), QString());
    // The payload repeats the screen as it is, so s3 appears at both seats although the table
    // keeps only the later one.
    EXPECT_EQ(map.value("1-2").toString(), QStringLiteral("s3"));
    EXPECT_EQ(map.value("3-0").toString(), QStringLiteral("s3"));
    EXPECT_EQ(map.value("4-5").toString(), QStringLiteral("s1"));

    rig.t.timers.advance(5000);
    EXPECT_TRUE(screen.banner()->text().isEmpty());
}

TEST_F(SeatingTest, AnEmptyPlanIsStillSaved) {
    SeatingScreen screen(rig.ctx);
    screen.seat(0, 0)->setValue(QString());
    screen.seat(2, 5)->setValue(QString());
    screen.savePlan();
    // The two seats the screen never showed are gone as well, since saving replaces all rows of
    // the class.
    EXPECT_TRUE(stored().isEmpty());
    ASSERT_EQ(rig.outbox().size(), 1);
}

TEST_F(SeatingTest, AFailedSaveKeepsTheStoredPlan) {
    SeatingScreen screen(rig.ctx);
    const QList<QJsonObject> before = stored();
    screen.seat(0, 0)->setValue(QString());
    // Broken only after the screen has loaded, so the failure hits the save alone.
    rig.breakOutbox();
    screen.savePlan();
    EXPECT_EQ(screen.banner()->text(), SeatingScreen::kNotSaved);
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Error);
    // Compares ids, positions and synced flags, so a partly written plan or a lost flag would show
    // up.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(screen.seat(0, 0)->value(), QString()); // the plan on screen stays as shown
}

TEST_F(SeatingTest, NoClassSavesNothing) {
    SeatingScreen screen(rig.ctx);
    screen.classPicker()->setValue(QString());
    screen.savePlan();
    EXPECT_TRUE(rig.outbox().isEmpty());
    // All four rows remain, including the two the screen would have dropped in a save.
    EXPECT_EQ(stored().size(), 4);
}

} // namespace
