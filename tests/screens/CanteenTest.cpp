/*
 * Drives the canteen roll, where a tap on a student's card records a meal as served and a second
 * tap cancels it. Each tap adds a row to the local table and a mutation to the outbox, and the
 * latest row for a student and date decides the state shown. Tests store earlier meals first, open
 * the screen, pick a class, then tap through the real view. Marks follow the chosen class and
 * date, while the counter covers the whole school.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "tests/support/Accessibility.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/services/CanteenScreen.h"
#include "ui/screens/services/RollView.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::services;
using namespace brevaro::screens::testing;

namespace {

struct CanteenTest : ::testing::Test {
    ScreenRig rig;
    std::unique_ptr<CanteenScreen> screen;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        rig.addStudent("a1b2c3d4", "Awa", "Diop", "c1");
        rig.addStudent("b2", "Moussa", "Ba", "c1");
        rig.addStudent("c3", "Fatou", "Ndiaye", "c2");
    }
    // Each call builds a new screen on the same database, which is how a test reopens the canteen.
    CanteenScreen& open() {
        screen = std::make_unique<CanteenScreen>(rig.ctx);
        screen->resize(1000, 800);
        screen->show();
        return *screen;
    }
    // The random id lets one student have several rows for one date. The rows count as synced and
    // nothing is queued for them.
    void storeMeal(const QString& student, const QString& date, int eaten) const {
        rig.local.exec(
            "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, a_mange, is_synced) "
            "VALUES (lower(hex(randomblob(8))), $1, $2, $3, 1)",
            {student, date, eaten});
    }
    // A click in the middle of the student's card, as a finger or a mouse gives it.
    void click(const QString& student) const {
        RollView* view = screen->roll();
        const QRect card = view->cardRect(student);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(card.isValid()) << student.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
    }
    // Ids are random, so the order of insertion comes from rowid.
    QList<QJsonObject> meals(const QString& student) const {
        return rig.local.rows("SELECT * FROM offline_cantine_pointages WHERE student_id = $1 ORDER BY rowid",
                              {student});
    }
};

TEST_F(CanteenTest, TwoTapsServeThenCancelAndReopeningShowsTheLatest) {
    CanteenScreen& s = open();
    // "5e B" is selected first although "6e A" was added before it.
    EXPECT_EQ(s.classField()->currentText(), "5e B");
    EXPECT_EQ(s.menuField()->text(), "Riz au gras + Poulet braisé + Fruit");
    EXPECT_EQ(s.dateField()->isoValue(), "2025-09-15");
    s.classField()->setValue("c1");
    ASSERT_EQ(s.rollModel()->rowCount(), 2);
    EXPECT_EQ(s.rollModel()->index(0).data().toString(), "BA MOUSSA");
    // The number shown is built from the id: its first six characters in capitals, so a1b2c3d4
    // gives MAT-A1B2C3.
    EXPECT_EQ(s.rollModel()->index(1).data(RollModel::NumberRole).toString(), "MAT-A1B2C3");
    EXPECT_EQ(s.counter()->text(), "0 repas servis aujourd'hui");

    click("a1b2c3d4");
    EXPECT_TRUE(s.rollModel()->isMarked("a1b2c3d4"));
    EXPECT_EQ(s.counter()->text(), "1 repas servis aujourd'hui");
    EXPECT_EQ(s.banner()->text(), "✅ Repas validé pour cet élève.");
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Success);
    rig.t.timers.advance(2000);
    EXPECT_TRUE(s.banner()->isEmpty());

    // The keyboard taps the current card.
    s.roll()->setFocus();
    // The list is sorted by name, so the row is looked up from the id instead of being assumed.
    s.roll()->setCurrentIndex(s.rollModel()->index(s.rollModel()->rowOf("a1b2c3d4")));
    QTest::keyClick(s.roll(), Qt::Key_Space);
    EXPECT_FALSE(s.rollModel()->isMarked("a1b2c3d4"));
    EXPECT_EQ(s.counter()->text(), "0 repas servis aujourd'hui");
    EXPECT_EQ(s.banner()->text(), "⚪ Pointage repas annulé.");

    const auto rows = meals("a1b2c3d4");
    // Cancelling adds a second row with 0 and leaves the first one as it was; reopening must then
    // show the student unmarked.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["a_mange"].toInt(), 1);
    EXPECT_EQ(rows[1]["a_mange"].toInt(), 0);
    EXPECT_EQ(rows[1]["menu"].toString(), "Riz au gras + Poulet braisé + Fruit");
    const auto outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(outbox[i]["entity_type"].toString(), "cantine_pointage");
        EXPECT_EQ(outbox[i]["action"].toString(), "RECORD_CANTINE_POINTAGE");
        EXPECT_EQ(outbox[i]["entity_id"].toString(), rows[i]["id"].toString());
        const QJsonObject payload = payloadOf(outbox[i]);
        EXPECT_EQ(keysOf(payload), (QStringList{"a_mange", "date_repas", "menu", "student_id"}));
        // The column holds 0 or 1 but the payload needs a real boolean. toBool() gives false for a
        // number, so without this check a plain 0 would pass for the cancelled meal.
        ASSERT_TRUE(payload["a_mange"].isBool());
        EXPECT_EQ(payload["a_mange"].toBool(), i == 0);
    }

    open();
    screen->classField()->setValue("c1");
    EXPECT_FALSE(screen->rollModel()->isMarked("a1b2c3d4"));
    EXPECT_EQ(screen->counter()->text(), "0 repas servis aujourd'hui");
}

TEST_F(CanteenTest, TheMapCoversTheSchoolAndFollowsTheDate) {
    storeMeal("c3", "2025-09-15", 1); // another class, pulled or tapped there
    storeMeal("b2", "2025-09-16", 1);
    storeMeal("b2", "2025-09-16", 0);
    storeMeal("b2", "2025-09-16", 1); // the latest decides
    CanteenScreen& s = open();
    s.classField()->setValue("c1");
    // The one meal counted belongs to c3, who is in the other class, while b2 has none on this
    // date.
    EXPECT_EQ(s.counter()->text(), "1 repas servis aujourd'hui");
    EXPECT_FALSE(s.rollModel()->isMarked("b2"));

    s.dateField()->setIsoValue("2025-09-16");
    EXPECT_TRUE(s.rollModel()->isMarked("b2"));
    // Three rows for b2 on this date, 1 then 0 then 1, count as one meal: the counter follows the
    // latest state of each student, not the rows.
    EXPECT_EQ(s.counter()->text(), "1 repas servis aujourd'hui");
    // A tap after a change of date and menu records the meal of that date, from its state.
    s.menuField()->setText("Attiéké poisson");
    // b2 is marked on this date, so the tap cancels and writes 0.
    click("b2");
    const auto rows = meals("b2");
    EXPECT_EQ(rows.last()["a_mange"].toInt(), 0);
    EXPECT_EQ(rows.last()["date_repas"].toString(), "2025-09-16");
    EXPECT_EQ(rows.last()["menu"].toString(), "Attiéké poisson");
}

TEST_F(CanteenTest, CardsAreOnTheAccessibilityTreeWithTheirState) {
    storeMeal("b2", "2025-09-15", 1);
    CanteenScreen& s = open();
    s.classField()->setValue("c1");
    EXPECT_NE(support::findAccessible(&s, "Ba Moussa — repas servi"), nullptr);
    EXPECT_NE(support::findAccessible(&s, "Diop Awa — repas non pointé"), nullptr);
}

TEST_F(CanteenTest, ARefusedWriteKeepsTheCardAsStored) {
    // Only the queue is broken. The meal row could still be inserted, so zero rows in both tables
    // shows that the two are written together or not at all.
    rig.breakOutbox();
    CanteenScreen& s = open();
    s.classField()->setValue("c1");
    ConsoleCapture console;
    click("b2");
    EXPECT_FALSE(s.rollModel()->isMarked("b2"));
    EXPECT_EQ(s.counter()->text(), "0 repas servis aujourd'hui");
    EXPECT_EQ(rig.local.count("offline_cantine_pointages"), 0);
    EXPECT_EQ(rig.local.count("offline_mutations"), 0);
    EXPECT_EQ(s.banner()->text(), screens::common::kWriteFailedMessage);
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
}

TEST_F(CanteenTest, NoClassNoCards) {
    // Students refer to their class, so they are deleted first.
    rig.local.exec("DELETE FROM students");
    rig.local.exec("DELETE FROM classes");
    CanteenScreen& s = open();
    EXPECT_EQ(s.classField()->count(), 0);
    EXPECT_EQ(s.rollModel()->rowCount(), 0);
    EXPECT_EQ(s.counter()->text(), "0 repas servis aujourd'hui");
}

} // namespace
