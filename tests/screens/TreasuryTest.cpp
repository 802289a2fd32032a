// The cash position offscreen on a real offline.db, and its printout.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Card.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/TreasuryScreen.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ScreenRig;

namespace {

// Seeds receipts of 30000 + 20000 in cash and 20000 by mobile money, 70000 in all, with one
// withdrawal, one top-up and one closure.
struct TreasuryTest : ::testing::Test {
    ScreenRig rig;

    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        // Inserted directly, without a class: the 20000 paid by this student must still count in
        // the total.
        rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s2', 'Moussa', 'Ba')");
        int number = 1;
        for (const auto& [student, amount, method] :
             {std::tuple{"s1", 30000, "ESPECES"}, {"s2", 20000, "ESPECES"}, {"s1", 20000, "MOBILE_MONEY"}})
            rig.local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status) "
                           "VALUES ($1, $2, $3, $4, 'PENDING')",
                           {number++, student, amount, method});
        // Only the withdrawal may weigh on the position: 70000 - 5000 = 65000. Adding the 10000
        // top-up would give 75000.
        rig.local.exec("INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES "
                       "('m1', 'retrait', 5000, 'Craies blanches'), ('m2', 'depot', 10000, 'Monnaie du coffre')");
        rig.local.exec("INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart) VALUES "
                       "('k1', '2025-09-14', 0, 0, 0)");
    }
};

TEST_F(TreasuryTest, ThePositionCountsReceiptsByMethodLessWithdrawalsAndPrintsAlone) {
    TreasuryScreen screen(rig.ctx);
    // The figures arrive after construction, so the test lets the event loop run until loading
    // ends before it reads a tile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 10000));
    const QList<kit::StatTile*> cards = screen.cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->value(), runtime::formatAmount(70000));
    EXPECT_EQ(cards[1]->value(), runtime::formatAmount(5000));
    EXPECT_EQ(cards[2]->value(), runtime::formatAmount(65000)); // the top-up changes nothing
    EXPECT_EQ(cards[2]->caption(), QStringLiteral("1 clôtures de caisse opérées"));
    const QList<kit::StatTile*> tiles = screen.methodTiles();
    // Receipts are grouped by method across students: the cash tile adds 30000 from s1 and 20000
    // from s2.
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->label(), QStringLiteral("ESPECES"));
    EXPECT_EQ(tiles[0]->value(), runtime::formatAmount(50000, runtime::Suffix::F));
    EXPECT_EQ(tiles[0]->caption(), QStringLiteral("2 transaction(s)"));
    EXPECT_EQ(tiles[1]->label(), QStringLiteral("MOBILE_MONEY"));
    EXPECT_EQ(tiles[1]->caption(), QStringLiteral("1 transaction(s)"));

    // Placed after the on-screen checks, so those have already run when the tool that reads the
    // printed text is absent.
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    EXPECT_FALSE(screen.printButton()->isHidden());
    screen.printButton()->click();
    // Read straight after the click with no wait: the printout has to be complete when click()
    // returns.
    ASSERT_EQ(rig.t.printer.printCount(), 1);
    // Text taken from a PDF can break lines and vary its spaces, so whitespace is collapsed here
    // and in the expected amount. Without any text the empty string fails the searches below.
    const QString text = rig.t.printer.lastText().value_or(QString()).simplified();
    for (const QString& printed :
         {QStringLiteral("Total Encaissé (Toutes voies)"), QStringLiteral("Théorique"), QStringLiteral("ESPECES"),
          QStringLiteral("MOBILE_MONEY"), QStringLiteral("2 transaction(s)"),
          QStringLiteral("Ventilation des encaissements par canal"), runtime::formatAmount(65000).simplified(),
          QStringLiteral("1 clôtures de caisse opérées")})
        EXPECT_TRUE(text.contains(printed)) << printed.toStdString() << "\n" << text.toStdString();
    // Headings and the button belong to the screen and must stay off the paper.
    for (const char* left : {"Trésorerie & Solde", "Imprimer la Position", "Position financière globale"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(left))) << left;
}

} // namespace
