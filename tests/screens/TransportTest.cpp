/*
 * Drives the transport roll screen with real mouse clicks on student cards, then compares what the
 * roll model and the widgets show with the rows and outbox entries left in the rig's local
 * database. Every test gets a new rig seeded with four students in two classes. A test opens the
 * screen itself, so it can still change the database before the screen reads it. The click and
 * list helpers go through that open screen, so open() has to come first.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/screens/services/RollView.h"
#include "ui/screens/services/TransportScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::services;
using namespace brevaro::screens::testing;

namespace {

struct TransportTest : ::testing::Test {
    ScreenRig rig;
    // Declared after the rig because it is built from rig.ctx: members are destroyed in reverse
    // order, so the screen goes first.
    std::unique_ptr<TransportScreen> screen;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Bamba", "c1");
        rig.addStudent("s3", "Fatou", "Ndiaye", "c2");
        rig.addStudent("s4", "Aminata", "Koné", "c2");
    }
    TransportScreen& open() {
        screen = std::make_unique<TransportScreen>(rig.ctx);
        screen->resize(1000, 800);
        screen->show();
        return *screen;
    }
    // The card rectangle is used in viewport coordinates. ASSERT_TRUE returns from this helper
    // only, so after a missing card the test runs on and its later expectations fail too.
    void click(const QString& student) const {
        const QRect card = screen->roll()->cardRect(student);
        ASSERT_TRUE(card.isValid());
        QTest::mouseClick(screen->roll()->viewport(), Qt::LeftButton, {}, card.center());
    }
    // Keeps the model's row order, so comparing the list checks sorting and filtering at once.
    QStringList shown() const {
        QStringList names;
        for (int i = 0; i < screen->rollModel()->rowCount(); ++i)
            names << screen->rollModel()->index(i).data().toString();
        return names;
    }
};

TEST_F(TransportTest, ATapBoardsWithTheSelectionsAndTheTripChangeReadsItsOwnStates) {
    TransportScreen& s = open();
    EXPECT_EQ(s.lineField()->count(), 5);
    EXPECT_EQ(s.lineField()->value(), "Ligne 1 — Plateau / Cocody");
    EXPECT_EQ(s.stopField()->text(), "Arrêt Principal");
    EXPECT_EQ(s.tripField()->currentText(), "🌅 Trajet Matin (Ramassage)");
    // Both classes appear in one list sorted by last name; the students were inserted as Diop,
    // Bamba, Ndiaye, Koné.
    EXPECT_EQ(shown(), (QStringList{"BAMBA MOUSSA", "DIOP AWA", "KONÉ AMINATA", "NDIAYE FATOU"}));
    EXPECT_EQ(s.counter()->text(), "0 élèves montés à bord");

    s.lineField()->setValue("Ligne 4 — Riviera / Bingerville");
    // An empty stop does not block a boarding: the tap below is still recorded.
    s.stopField()->setText("");
    click("s1");
    EXPECT_EQ(s.counter()->text(), "1 élèves montés à bord");
    EXPECT_EQ(s.banner()->text(), "✅ Montée à bord enregistrée.");
    const auto row = rig.local.rows("SELECT * FROM offline_transport_pointages").value(0);
    EXPECT_EQ(row["ligne_bus"].toString(), "Ligne 4 — Riviera / Bingerville");
    EXPECT_EQ(row["arret"].toString(), "");
    EXPECT_EQ(row["type_trajet"].toString(), "matin");
    EXPECT_EQ(row["date_trajet"].toString(), "2025-09-15");
    EXPECT_EQ(row["est_present"].toInt(), 1);
    const auto outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0]["entity_type"].toString(), "transport_pointage");
    EXPECT_EQ(outbox[0]["action"].toString(), "RECORD_TRANSPORT_POINTAGE");
    EXPECT_EQ(outbox[0]["entity_id"].toString(), row["id"].toString());
    const QJsonObject payload = payloadOf(outbox[0]);
    EXPECT_EQ(keysOf(payload),
              (QStringList{"arret", "date_trajet", "est_present", "ligne_bus", "student_id", "type_trajet"}));
    // The local row holds the presence as the integer 1, while the payload must carry a JSON
    // boolean, hence the check on the type as well as the value.
    EXPECT_TRUE(payload["est_present"].isBool() && payload["est_present"].toBool());

    // The evening trip starts from its own states: the morning boarding is not a cancellation there.
    s.tripField()->setValue("soir");
    EXPECT_FALSE(s.rollModel()->isMarked("s1"));
    EXPECT_EQ(s.counter()->text(), "0 élèves montés à bord");
    click("s1");
    // The highest rowid comes first, so this reads the row written by the evening tap.
    EXPECT_EQ(
        rig.local.rows("SELECT type_trajet, est_present FROM offline_transport_pointages ORDER BY rowid DESC")
            .value(0),
        (QJsonObject{{"type_trajet", "soir"}, {"est_present", 1}}));
    // The morning mark survived the evening trip, so the next tap on the same card cancels it.
    s.tripField()->setValue("matin");
    EXPECT_TRUE(s.rollModel()->isMarked("s1"));
    click("s1");
    EXPECT_EQ(s.banner()->text(), "⚪ Pointage transport annulé.");
    EXPECT_FALSE(s.rollModel()->isMarked("s1"));
    s.dateField()->setIsoValue("2025-09-16");
    EXPECT_EQ(s.counter()->text(), "0 élèves montés à bord");
    rig.t.timers.advance(2000);
    EXPECT_TRUE(s.banner()->isEmpty());
}

TEST_F(TransportTest, SearchKeepsStudentsWhoseNameContainsTheLettersInAnyCase) {
    TransportScreen& s = open();
    s.searchField()->setText("am");
    // "am" is found inside BAMBA and at the start of AMINATA, so the match is not tied to the
    // beginning of a word.
    EXPECT_EQ(shown(), (QStringList{"BAMBA MOUSSA", "KONÉ AMINATA"}));
    s.searchField()->setText("DI");
    EXPECT_EQ(shown(), (QStringList{"DIOP AWA", "NDIAYE FATOU"}));
    // A tap on a filtered card records that student.
    click("s3");
    EXPECT_TRUE(s.rollModel()->isMarked("s3"));
    // The mark follows the student and not the row: s3 is row 1 in the filtered list and row 3 in
    // the full one.
    s.searchField()->clear();
    EXPECT_EQ(shown().size(), 4);
    EXPECT_TRUE(s.rollModel()->isMarked("s3"));
}

TEST_F(TransportTest, NoStudentsNoCards) {
    rig.local.exec("DELETE FROM students");
    TransportScreen& s = open();
    EXPECT_EQ(s.rollModel()->rowCount(), 0);
    EXPECT_EQ(s.counter()->text(), "0 élèves montés à bord");
}

} // namespace
