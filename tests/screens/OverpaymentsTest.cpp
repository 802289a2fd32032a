// Overpayments offscreen on a real offline.db: the students in credit, the
// settlement lowering the local balance in the transaction that queues it.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/screens/finance/OverpaymentsScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

// Tests share the same round: fill the rig, open the screen and wait for its loading, save through
// the button, then compare the balances, the settlements and the queue. The rig has to be filled
// before open(), since the screen loads the credits from it.
struct OverpaymentsTest : ::testing::Test {
    ScreenRig rig;

    // Four students, of whom two may be offered: s1 with 12500 and s2 with 3000. s3 has a credit
    // but no class, and s4 has a negative balance, which means money owed.
    void seed() const {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        rig.addStudent("s4", "Ibrahima", "Sow", "c1");
        rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s3', 'Fatou', 'Ndiaye')");
        rig.setBalance("s1", 12500);
        rig.setBalance("s2", 3000);
        rig.setBalance("s3", 8000); // no class: not offered
        rig.setBalance("s4", -1000);
    }
    // Loading goes on after construction, so the screen is handed over once it has ended. A
    // timeout is recorded as a failure, but the screen is still returned.
    std::unique_ptr<OverpaymentsScreen> open() {
        auto screen = std::make_unique<OverpaymentsScreen>(rig.ctx);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // Works for refused input as well, since the wait just needs isSaving() to be false.
    static void save(OverpaymentsScreen& s) {
        s.submitButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isSaving(); }, 10000));
    }
    // Positive is a credit in the student's favour, negative is a debt.
    double balance(const char* student) const {
        return rig.local.scalar("SELECT balance FROM student_balances WHERE student_id = $1", {student}).toDouble();
    }
    int settlements() const {
        return rig.local.scalar("SELECT COUNT(*) FROM offline_regularisations_trop_percu").toInt();
    }
    static QString message(const OverpaymentsScreen& s) { return s.formCard()->banner()->text(); }
};

TEST_F(OverpaymentsTest, WithoutCreditsTheScreenSaysSoInsteadOfTheForm) {
    rig.addClass("c1", "6e A");
    rig.addStudent("s4", "Ibrahima", "Sow", "c1");
    // The only balance is a debt, so there is no credit to settle and the note takes the place of
    // the form.
    rig.setBalance("s4", -1000);
    auto screen = open();
    EXPECT_FALSE(screen->noCreditNote()->isHidden());
    EXPECT_TRUE(screen->formCard()->isHidden());
    EXPECT_TRUE(screen->historyCard()->isHidden());
}

TEST_F(OverpaymentsTest, CreditsAreOfferedLargestFirstWithTheirBalanceAsTheAmount) {
    seed();
    auto screen = open();
    EXPECT_TRUE(screen->noCreditNote()->isHidden());
    // s1 and s2 out of the four seeded students.
    ASSERT_EQ(screen->studentField()->optionCount(), 2);
    EXPECT_EQ(screen->studentField()->value(), QStringLiteral("s1"));
    EXPECT_EQ(screen->studentField()->currentText(),
              QStringLiteral("Diop Awa (6e A) — +") + runtime::formatAmount(12500, runtime::Suffix::F));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("12500"));
    EXPECT_EQ(screen->modeField()->value(), OverpaymentsScreen::kDefaultMode);
    // Choosing another student rewrites the amount with that student's balance, here from 12500 to
    // 3000.
    ASSERT_TRUE(screen->studentField()->setValue(QStringLiteral("s2")));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("3000"));
}

TEST_F(OverpaymentsTest, OnlyAWholePositiveAmountIsSettled) {
    seed();
    auto screen = open();
    // Both the decimal comma and the dot are refused, so "15.000" is not read as fifteen thousand.
    // A space between thousands is accepted, as the next test shows with "20 000".
    for (const char* amount : {"0", "-5", "abc", "1500,5", "15.000", ""}) {
        SCOPED_TRACE(amount);
        // Overwrites the 12500 that the screen proposed for s1; otherwise the save would settle
        // the whole credit.
        screen->amountField()->setText(QString::fromUtf8(amount));
        save(*screen);
        EXPECT_EQ(message(*screen), OverpaymentsScreen::kInvalid);
        EXPECT_EQ(settlements(), 0);
        EXPECT_TRUE(rig.outbox().isEmpty());
        EXPECT_EQ(balance("s1"), 12500);
    }
}

TEST_F(OverpaymentsTest, SettlingMoreThanTheCreditLeavesADebtorForTheCashDesk) {
    seed();
    auto screen = open();
    // The amount may exceed the credit: 12500 - 20000 leaves s1 at -7500.
    screen->amountField()->setText(QStringLiteral("20 000"));
    save(*screen);
    EXPECT_EQ(message(*screen), OverpaymentsScreen::kRecorded);
    EXPECT_EQ(balance("s1"), -7500);
    const QList<QJsonObject> rows = rig.local.rows("SELECT * FROM offline_regularisations_trop_percu");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("statut").toString(), QStringLiteral("traitee"));
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("regularisation_trop_percu"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("RECORD_TROP_PERCU_REGULARISATION"));
    EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
    // Neither the mode nor the reason was touched, so the payload carries the default mode and a
    // default reason. Comparing whole objects also rejects any extra key.
    EXPECT_EQ(payloadOf(outbox[0]), (QJsonObject{{"student_id", "s1"},
                                                 {"montant", 20000},
                                                 {"type_action", "report_annee_suivante"},
                                                 {"motif", "Régularisation de solde créditeur"},
                                                 {"date_demande", "2025-09-15"}}));
    // The student leaves the credits; the next one is offered with its balance.
    EXPECT_EQ(screen->studentField()->optionCount(), 1);
    EXPECT_EQ(screen->studentField()->value(), QStringLiteral("s2"));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("3000"));
    bool debtor = false;
    // Read through a new store on the same database, to show that the lowered balance is visible
    // outside this screen. s4 owes money too, so the loop looks for s1 with 7500 instead of
    // expecting a single debtor.
    for (const Debtor& d : FinanceStore(rig.local.db).debtors())
        debtor = debtor || (d.id == QStringLiteral("s1") && d.owed == 7500);
    EXPECT_TRUE(debtor);

    const kit::RecordsView* history = screen->historyTable();
    ASSERT_EQ(history->rowCount(), 1);
    EXPECT_EQ(history->headers(), (QStringList{"Élève", "Montant", "Action", "Date / Motif", "Synchro"}));
    EXPECT_EQ(history->cellText(0, OverpaymentsScreen::Student), QStringLiteral("Diop Awa"));
    EXPECT_EQ(history->cellText(0, OverpaymentsScreen::Action), QStringLiteral("Report en avoir / Année suivante (N+1)"));
    EXPECT_EQ(history->cellText(0, OverpaymentsScreen::DateAndReason),
              QStringLiteral("Régularisation de solde créditeur\n2025-09-15"));
    // The hourglass marks a settlement that has not been delivered yet.
    EXPECT_EQ(history->cellText(0, OverpaymentsScreen::Sync), QStringLiteral("⏳"));

    // Settling the whole credit brings it to 0; a mode unknown here shows its code.
    ASSERT_TRUE(screen->modeField()->setValue(QStringLiteral("remboursement_especes")));
    // The outer blanks are there to be removed: the payload must hold the reason without them.
    screen->reasonField()->setText(QStringLiteral(" Réclamation approuvée "));
    // The amount is still the 3000 proposed when s2 became the selected student, so this settles
    // the whole credit: 3000 - 3000 = 0.
    save(*screen);
    EXPECT_EQ(balance("s2"), 0);
    // Index 1 is the second change queued in this test; the settlement for s1 is at index 0.
    EXPECT_EQ(payloadOf(rig.outbox()[1]).value("motif").toString(), QStringLiteral("Réclamation approuvée"));
    EXPECT_TRUE(screen->reasonField()->text().isEmpty());
    // Nobody is left to offer: s1 is at -7500, s2 at 0, s4 at -1000, and s3 has no class. The note
    // therefore returns without the screen being opened again.
    EXPECT_FALSE(screen->noCreditNote()->isHidden());
    EXPECT_EQ(OverpaymentsScreen::modeLabel(QStringLiteral("avoir_bourse")), QStringLiteral("avoir_bourse"));
}

TEST_F(OverpaymentsTest, AFailedWriteLeavesTheBalanceAndKeepsTheValues) {
    seed();
    auto screen = open();
    screen->amountField()->setText(QStringLiteral("5000"));
    // Broken after loading and before saving, so the failure hits the write. The settlement row
    // and the lowered balance must both be undone, since one without the other would falsify the
    // account.
    rig.breakOutbox();
    save(*screen);
    EXPECT_EQ(message(*screen), OverpaymentsScreen::kFailureMessage);
    EXPECT_EQ(settlements(), 0);
    EXPECT_EQ(balance("s1"), 12500);
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("5000"));
}

} // namespace
