// RAF requests offscreen on a real offline.db.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/finance/RafRequestsScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

// Every test builds its own rig, so one test's rows never reach another. Students have to be
// inserted before open(), since the form takes its list and its preselected student from what the
// load finds.
struct RafRequestsTest : ::testing::Test {
    ScreenRig rig;

    // Returns only once the load has ended, because the fields and the banner are read right
    // after. The wait runs the event loop for up to 10 seconds; a timeout is recorded as a
    // failure, but the screen is still returned and the test goes on.
    std::unique_ptr<RafRequestsScreen> open() {
        auto screen = std::make_unique<RafRequestsScreen>(rig.ctx);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // Goes through the real button, then waits for isSaving() to drop, so that the checks after it
    // see the finished write, whether it succeeded or failed.
    static void save(RafRequestsScreen& s) {
        s.submitButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isSaving(); }, 10000));
    }
    // Counts in the database itself, so a row is noticed even when the history table does not show
    // it.
    int requests() const { return rig.local.scalar("SELECT COUNT(*) FROM offline_demandes_raf").toInt(); }
};

TEST_F(RafRequestsTest, WithoutStudentsNothingIsStored) {
    auto screen = open();
    save(*screen);
    EXPECT_EQ(screen->formCard()->banner()->text(), RafRequestsScreen::kNoStudent);
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(screen->historyCard()->isHidden());
}

TEST_F(RafRequestsTest, TheFirstStudentIsPreselectedAndEmptyTextsAreStoredAsNull) {
    rig.addClass("c1", "6e A");
    rig.addStudent("s1", "Awa", "Diop", "c1");
    // Inserted second and without a class, yet expected first: "Ba" sorts before "Diop". A screen
    // that kept insertion order or sorted by id would preselect s1.
    rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s2', 'Moussa', 'Ba')");
    auto screen = open();
    EXPECT_EQ(screen->studentField()->value(), QStringLiteral("s2")); // by last name
    EXPECT_EQ(screen->studentField()->currentText(), QStringLiteral("Ba Moussa"));
    save(*screen);
    EXPECT_EQ(screen->formCard()->banner()->text(), RafRequestsScreen::kRecorded);
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM offline_demandes_raf");
    ASSERT_EQ(rows.size(), 1);
    // An untouched field has to reach the table as NULL; an empty string would not pass isNull().
    EXPECT_TRUE(rows[0].value("etablissement_origine").isNull());
    EXPECT_TRUE(rows[0].value("motif").isNull());
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("demande_raf"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("CREATE_DEMANDE_RAF"));
    // The queued change names the local row by its id, which ties the two together.
    EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
    // Both optional keys stay in the payload with a JSON null. Leaving them out would make the
    // objects unequal.
    EXPECT_EQ(payloadOf(outbox[0]),
              (QJsonObject{{"student_id", "s2"}, {"etablissement_origine", QJsonValue()}, {"motif", QJsonValue()}}));
    const kit::RecordsView* list = screen->historyTable();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->headers(), (QStringList{"Élève", "Origine", "Statut", "Synchro"}));
    EXPECT_EQ(list->cellText(0, RafRequestsScreen::Student), QStringLiteral("Ba Moussa"));
    EXPECT_EQ(list->cellText(0, RafRequestsScreen::Origin), QStringLiteral("N/A"));
    EXPECT_EQ(list->cellText(0, RafRequestsScreen::Status), QStringLiteral("en_attente"));
    EXPECT_EQ(list->cellText(0, RafRequestsScreen::Sync), QStringLiteral("⏳"));

    // Another student, with texts: trimmed; the student stays chosen, the texts go.
    ASSERT_TRUE(screen->studentField()->setValue(QStringLiteral("s1")));
    screen->originField()->setText(QStringLiteral(" Lycée Moderne de Cocody "));
    screen->reasonField()->setText(QStringLiteral(" Choix de la famille "));
    save(*screen);
    // Index 1 is the second save; the first request's entry is still queued at index 0.
    EXPECT_EQ(payloadOf(rig.outbox()[1]), (QJsonObject{{"student_id", "s1"},
                                                       {"etablissement_origine", "Lycée Moderne de Cocody"},
                                                       {"motif", "Choix de la famille"}}));
    EXPECT_EQ(screen->studentField()->value(), QStringLiteral("s1"));
    EXPECT_TRUE(screen->originField()->text().isEmpty());
    EXPECT_TRUE(screen->reasonField()->text().isEmpty());
}

TEST_F(RafRequestsTest, AFailedWriteLeavesNothingAndKeepsTheValues) {
    rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s1', 'Awa', 'Diop')");
    auto screen = open();
    screen->originField()->setText(QStringLiteral("Lycée Classique"));
    // Broken only after open(), so the load succeeds and the save alone meets the failure.
    rig.breakOutbox();
    save(*screen);
    EXPECT_EQ(screen->formCard()->banner()->text(), RafRequestsScreen::kFailureMessage);
    // The request must not outlive its failed outbox entry: a row kept here would never be queued
    // for sending.
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(screen->originField()->text(), QStringLiteral("Lycée Classique"));
}

} // namespace
