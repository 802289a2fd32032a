/*
 * Checks the debtors screen against balances written straight into the local database. SetUp
 * stores six students, of whom three should be listed; a test may then change the data before
 * building the screen, which has read it by the time its constructor returns. A refresh is
 * asynchronous instead, and its end is awaited through the loaded signal. Table columns and chart
 * bars are turned into string lists, so one comparison covers both content and order.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/cashier/DebtorsScreen.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::screens::cashier::DebtorsScreen;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::ScreenRig;

namespace {

struct DebtorsTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "3e B");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c2");
        rig.addStudent("s3", "Fanta", "Koné", "");      // no class: left out
        rig.addStudent("s4", "Ibrahima", "Sow", "c1");  // settled
        rig.addStudent("s5", "Chloé", "Bamba", "c1");   // paid ahead
        rig.addStudent("s6", "Aminata", "Cissé", "c2"); // the same debt as Ba, after by name
        rig.setBalance("s1", -15000);
        // The fraction exercises rounding: this debt is shown as 2 500, and the total of 15000 +
        // 2500.4 + 2500 = 20000.4 as 20 000.
        rig.setBalance("s2", -2500.4);
        rig.setBalance("s3", -9000);
        rig.setBalance("s4", 0);
        rig.setBalance("s5", 4000);
        rig.setBalance("s6", -2500);
    }
    // "label = value" of each bar, in order.
    static QStringList barsOf(const DebtorsScreen& screen) {
        QStringList bars;
        for (const kit::BarList::Bar& bar : screen.classChart()->bars())
            bars << bar.label + " = " + bar.valueText;
        return bars;
    }
    static QStringList column(const DebtorsScreen& screen, int column) {
        QStringList texts;
        // rowCount() leaves out the row that displays the empty text, so a list without debtors
        // gives an empty column.
        for (int row = 0; row < screen.table()->rowCount(); ++row)
            texts << screen.table()->cellText(row, column);
        return texts;
    }
};

TEST_F(DebtorsTest, ListsTheNegativeBalancesWithAClassLargestFirstWithTheirCountAndTotal) {
    DebtorsScreen screen(rig.ctx);
    EXPECT_EQ(screen.header()->title(), QStringLiteral("⚠️ Impayés — Élèves Débiteurs"));
    EXPECT_EQ(screen.header()->subtitle(),
              QStringLiteral("Liste des élèves avec un solde négatif. Données du dernier PULL."));
    EXPECT_EQ(screen.table()->headers(), (QStringList{"#", "Élève", "Classe", "Montant dû"}));
    EXPECT_EQ(column(screen, DebtorsScreen::Rank), (QStringList{"1", "2", "3"}));
    // Names are shown surname first, although addStudent() is given the first name before the
    // surname.
    EXPECT_EQ(column(screen, DebtorsScreen::Student), (QStringList{"Diop Awa", "Ba Moussa", "Cissé Aminata"}));
    EXPECT_EQ(column(screen, DebtorsScreen::Class), (QStringList{"6e A", "3e B", "3e B"}));
    EXPECT_EQ(column(screen, DebtorsScreen::Owed),
              (QStringList{runtime::formatAmount(15000, runtime::Suffix::F),
                           runtime::formatAmount(2500, runtime::Suffix::F),
                           runtime::formatAmount(2500, runtime::Suffix::F)}));
    EXPECT_EQ(screen.countTile()->label(), QStringLiteral("Élèves en impayé"));
    EXPECT_EQ(screen.countTile()->count(), 3);
    EXPECT_EQ(screen.totalTile()->label(), QStringLiteral("Total impayé cumulé"));
    EXPECT_EQ(screen.totalTile()->value(), runtime::formatNumber(20000) + QStringLiteral(" FCFA"));
    // The screen itself is not shown, so isVisible() would be false for all its children.
    // isVisibleTo() tells whether the label would appear if the screen did.
    EXPECT_FALSE(screen.loadingLabel()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.banner()->text().isEmpty());
    EXPECT_EQ(screen.classChart()->accessibleName(), QStringLiteral("Impayés par classe"));
    // One bar per class, summing its debtors: 3e B adds Ba's 2500.4 and Cissé's 2500, shown as 5
    // 000.
    EXPECT_EQ(barsOf(screen), (QStringList{"6e A = " + runtime::formatAmount(15000, runtime::Suffix::F),
                                           "3e B = " + runtime::formatAmount(5000, runtime::Suffix::F)}));
    EXPECT_TRUE(screen.classChart()->isVisibleTo(&screen));
}

// Eight classes drawn, the largest first, the rest in one bar at the end.
TEST_F(DebtorsTest, PastEightClassesTheRestShareOneBar) {
    // With the two classes of SetUp this makes twelve in debt, Classe 1 owing 1 000 up to Classe
    // 10 owing 10 000.
    for (int i = 1; i <= 10; ++i) {
        const QString n = QString::number(i);
        rig.addClass("k" + n, "Classe " + n);
        rig.addStudent("p" + n, "Élève", "N" + n, "k" + n);
        rig.setBalance("p" + n, -1000.0 * i);
    }
    DebtorsScreen screen(rig.ctx);
    QStringList expected{"6e A = " + runtime::formatAmount(15000, runtime::Suffix::F)};
    // The eight bars are 6e A, Classe 10 down to Classe 6, 3e B and Classe 5. Classes 1 to 4 are
    // left for the shared bar, 10 000 in all.
    for (int i = 10; i >= 5; --i) {
        if (i == 5) // 3e B owes 5 000 too: ties go by name
            expected << "3e B = " + runtime::formatAmount(5000, runtime::Suffix::F);
        expected << "Classe " + QString::number(i) + " = " + runtime::formatAmount(1000 * i, runtime::Suffix::F);
    }
    expected << DebtorsScreen::kOtherClasses + " = " + runtime::formatAmount(1000 + 2000 + 3000 + 4000, runtime::Suffix::F);
    EXPECT_EQ(barsOf(screen), expected);
    // The neutral tone sets the shared bar apart from those that stand for a single class.
    EXPECT_EQ(screen.classChart()->bars().last().tone, kit::Tone::Neutral);
}

TEST_F(DebtorsTest, RefreshSynchronisesThenSelectsAgain) {
    DebtorsScreen screen(rig.ctx);
    EXPECT_EQ(screen.refreshButton()->text(), QStringLiteral("🔄 Actualiser"));
    EXPECT_FALSE(screen.refreshButton()->accessibleName().isEmpty());
    // Clears the three debts the screen has already listed, so the empty table below can only come
    // from a new read.
    rig.setBalance("s1", 0);
    rig.setBalance("s2", 0);
    rig.setBalance("s6", 0);
    // Created before the click, so that a signal sent early in the refresh is counted too.
    QSignalSpy loaded(&screen, &DebtorsScreen::loaded);
    screen.refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 10000));
    EXPECT_EQ(screen.table()->rowCount(), 0);
    // An empty result still shows one row with the empty text, although rowCount() is 0; the chart
    // is hidden instead.
    EXPECT_TRUE(screen.table()->isShowingEmptyRow());
    EXPECT_EQ(screen.table()->emptyText(), DebtorsScreen::kEmptyText);
    EXPECT_EQ(screen.countTile()->count(), 0);
    EXPECT_EQ(screen.totalTile()->value(), runtime::formatNumber(0) + QStringLiteral(" FCFA"));
    EXPECT_FALSE(screen.classChart()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.refreshButton()->isEnabled());
}

// A store that cannot be read is said so, never shown as "no debt".
TEST_F(DebtorsTest, AFailedReadLogsItsLineAndSaysSoInRed) {
    // Dropped before the screen is built, so that its very first read fails.
    rig.local.exec("DROP TABLE student_balances");
    // Has to be in place before the constructor runs, because the read and its error line happen
    // there.
    ConsoleCapture console;
    DebtorsScreen screen(rig.ctx);
    EXPECT_TRUE(console.containsPrefix("Erreur chargement débiteurs:"));
    EXPECT_EQ(screen.banner()->text(), DebtorsScreen::kReadFailed);
    EXPECT_EQ(screen.banner()->kind(), kit::Banner::Kind::Error);
    // The table is hidden and not just emptied, since its empty text would read as a result.
    EXPECT_FALSE(screen.table()->isVisibleTo(&screen));
    EXPECT_FALSE(screen.classChart()->isVisibleTo(&screen));
    EXPECT_FALSE(screen.loadingLabel()->isVisibleTo(&screen));
}

} // namespace
