/*
 * Drives the library screen against a local database, from lending a book to its return, along
 * with refused input, a failed write and a failed read. The tests fill in the fields, click the
 * lend button, then compare the loan row, the queued mutation, the banner and the table. Expected
 * dates are literals, so they rely on the rig giving 15 September 2025 as the current day. Banners
 * expire on the rig's timers, which the tests advance by hand.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "tests/support/Accessibility.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/services/LibraryScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::services;
using namespace brevaro::screens::testing;

namespace {

// Diop is added before Bamba, so a list in insertion order would differ from one sorted by last
// name.
struct LibraryTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Bamba", "c1");
    }
    // Adds loans and queued mutations together. Neither count can be negative, so 0 means that
    // both tables are empty.
    qint64 written() const {
        return rig.local.count("offline_book_loans") + rig.local.count("offline_mutations");
    }
    // Column 4 is the Action column. Its delegate is asked how many buttons it offers for that
    // row: 1 while the book is out, 0 once it is back.
    static int actions(const LibraryScreen& s, int row) {
        kit::RecordsView* table = s.table();
        return table->actionDelegate(4)->actionCount(table->model()->index(row, 4));
    }
};

TEST_F(LibraryTest, ALoanWithoutCodeThenItsReturn) {
    LibraryScreen s(rig.ctx);
    s.resize(1000, 900);
    s.show();
    EXPECT_EQ(s.borrowerField()->selectedStudentId(), "s2"); // first by last name
    EXPECT_EQ(s.loanDateField()->isoValue(), "2025-09-15");
    // The default due date is 14 days after the loan date: 15 + 14 = 29.
    EXPECT_EQ(s.dueDateField()->isoValue(), "2025-09-29");
    EXPECT_EQ(s.table()->headers(), (QStringList{"Élève", "Ouvrage / Cote", "Période", "Statut", "Action"}));

    // The title must be stored without its outer spaces, and a code made only of spaces counts as
    // missing, which gives BIB-GEN.
    s.titleField()->setText("  Une si longue lettre ");
    s.codeField()->setText("   ");
    s.lendButton()->click();
    const auto rows = rig.local.rows("SELECT * FROM offline_book_loans");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["student_id"].toString(), "s2");
    EXPECT_EQ(rows[0]["titre_livre"].toString(), "Une si longue lettre");
    EXPECT_EQ(rows[0]["code_isbn_ou_cote"].toString(), "BIB-GEN");
    EXPECT_EQ(rows[0]["statut"].toString(), "en_cours");
    EXPECT_EQ(rows[0]["is_synced"].toInt(), 0);
    auto outbox = rig.outbox();
    // One loan queues exactly one mutation, tied to the loan row by its id.
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0]["entity_type"].toString(), "book_loan");
    EXPECT_EQ(outbox[0]["action"].toString(), "RECORD_BOOK_LOAN");
    EXPECT_EQ(outbox[0]["entity_id"].toString(), rows[0]["id"].toString());
    const QJsonObject payload = payloadOf(outbox[0]);
    // QJsonObject keeps its keys sorted, hence the alphabetical order. The list is exact, so a
    // field added to the payload or dropped from it fails here.
    EXPECT_EQ(keysOf(payload), (QStringList{"code_isbn_ou_cote", "date_emprunt", "date_retour_prevue",
                                            "statut", "student_id", "titre_livre"}));
    EXPECT_EQ(payload["code_isbn_ou_cote"].toString(), "BIB-GEN");
    EXPECT_EQ(payload["statut"].toString(), "en_cours");
    EXPECT_EQ(s.banner()->text(), "✅ Emprunt d'ouvrage enregistré avec succès.");
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Success);
    EXPECT_TRUE(s.titleField()->text().isEmpty());
    // The success message of a loan is gone after 5 seconds, that of a return after 3.
    rig.t.timers.advance(5000);
    EXPECT_TRUE(s.banner()->isEmpty());

    ASSERT_EQ(s.table()->rowCount(), 1);
    EXPECT_EQ(s.table()->cellText(0, 0), "Bamba Moussa");
    EXPECT_EQ(s.table()->cellText(0, 1), "Une si longue lettre\nBIB-GEN");
    EXPECT_EQ(s.table()->cellText(0, 2), "Du 2025-09-15 au 2025-09-29");
    EXPECT_EQ(s.table()->cellText(0, 3), "En cours");
    EXPECT_EQ(actions(s, 0), 1);

    // The return, as an assistive technology presses it.
    QAccessibleInterface* button =
        support::findAccessible(&s, "Marquer Rendu — Une si longue lettre — Bamba Moussa");
    // The accessible name joins the action, the title and the student, which tells apart the
    // buttons of different rows.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(support::pressAccessible(button));
    // The row may change only after the event loop has run, so the test polls for up to 2 seconds
    // before reading the database.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.table()->cellText(0, 3) == "Rendu"; }, 2000));
    const QJsonObject returned = rig.local.rows("SELECT * FROM offline_book_loans").value(0);
    EXPECT_EQ(returned["statut"].toString(), "rendu");
    EXPECT_EQ(returned["date_retour_effective"].toString(), "2025-09-15");
    EXPECT_EQ(actions(s, 0), 0);
    // The return changes the loan row but queues nothing: the single mutation is still the one
    // from the loan.
    EXPECT_EQ(rig.outbox().size(), 1);
    EXPECT_EQ(s.banner()->text(), "✅ Livre marqué comme restitué.");
    rig.t.timers.advance(3000);
    EXPECT_TRUE(s.banner()->isEmpty());
}

TEST_F(LibraryTest, RefusalsAndAFailedWriteLeaveNothing) {
    LibraryScreen s(rig.ctx);
    // A student is selected by default, so the blank title alone causes this refusal.
    s.titleField()->setText("   ");
    s.lendButton()->click();
    EXPECT_EQ(s.banner()->text(), "Veuillez sélectionner un élève et indiquer le titre de l'ouvrage.");
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
    s.titleField()->setText("Le Petit Prince");
    // One day before the loan date of 15 September, the nearest date that must be refused.
    s.dueDateField()->setIsoValue("2025-09-14");
    s.lendButton()->click();
    EXPECT_EQ(s.banner()->text(), "La date limite de restitution ne peut pas précéder la date d'emprunt.");
    EXPECT_EQ(written(), 0);

    s.dueDateField()->setIsoValue("2025-09-20");
    s.codeField()->setText("ROM-1");
    // The input is valid by now, so only the outbox can make the write fail. The count of 0 that
    // follows shows that a loan is not kept without its mutation.
    rig.breakOutbox();
    s.lendButton()->click();
    EXPECT_EQ(written(), 0);
    EXPECT_EQ(s.banner()->text(), screens::common::kWriteFailedMessage);
    // After a failure the fields keep their text so the user can try again, whereas a successful
    // loan empties the title.
    EXPECT_EQ(s.titleField()->text(), "Le Petit Prince");
    EXPECT_EQ(s.codeField()->text(), "ROM-1");
}

TEST_F(LibraryTest, NoStudentIsRefusedAndAFailedReadIsLogged) {
    // Done before the screen is built, so its student list starts empty. The title is filled in
    // this time, and the missing student alone brings the same message.
    rig.local.exec("DELETE FROM students");
    {
        LibraryScreen s(rig.ctx);
        s.titleField()->setText("Le Petit Prince");
        s.lendButton()->click();
        EXPECT_EQ(s.banner()->text(), "Veuillez sélectionner un élève et indiquer le titre de l'ouvrage.");
        EXPECT_EQ(written(), 0);
    }
    rig.local.exec("DROP TABLE offline_book_loans");
    // The capture has to exist before the screen, because the loans are read during construction.
    ConsoleCapture console;
    LibraryScreen s(rig.ctx);
    EXPECT_TRUE(console.containsPrefix("Erreur chargement emprunts bibliothèque:"));
}

} // namespace
