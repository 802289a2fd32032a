// The ledger offscreen on a real offline.db: its entries, filters and totals,
// and a printout that carries every entry over several pages.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Button.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/LedgerScreen.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ScreenRig;
using Filter = LedgerScreen::Filter;

namespace {

// Unscoped, so the names convert to int and can be passed straight to cellText. Their order has to
// follow the headers checked in the first test: Date is 0, Credit is 4.
enum Column { Date, Reference, Wording, Debit, Credit };

struct LedgerTest : ::testing::Test {
    ScreenRig rig;

    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
    }
    // Each payment is a pending cash one. Only the number, student, amount and time vary, and the
    // time decides the row, since the ledger lists the newest first.
    void addPayment(int number, const char* student, qint64 amount, const char* at) const {
        rig.local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, "
                       "created_at) VALUES ($1, $2, $3, 'ESPECES', 'PENDING', $4)",
                       {number, student, amount, at});
    }
    // Loading ends after the constructor returns, so the event loop runs until isLoading() turns
    // false, for 10 seconds at most. EXPECT is used because ASSERT cannot appear in a function
    // that returns a value; after a timeout the caller still gets the screen.
    std::unique_ptr<LedgerScreen> open() {
        auto screen = std::make_unique<LedgerScreen>(rig.ctx);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
};

TEST_F(LedgerTest, EntriesFiltersAndTotals) {
    addPayment(1001, "s1", 50000, "2025-09-14 09:00:00");
    // Receipt number 0 is the case of a payment without a number of its own: row 2 must then show
    // REC-LOCAL instead of 0.
    rig.local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, created_at) "
                   "VALUES (0, 's1', 2000, 'CHEQUE', 'PENDING', '2025-09-14 09:30:00')");
    // The next payment names a student who has no row, which SQLite would refuse if it were
    // enforcing foreign keys. Enforcement comes back right after, so the other inserts are checked
    // as usual.
    rig.local.exec("PRAGMA foreign_keys = OFF");
    addPayment(1002, "inconnu", 7000, "2025-09-14 10:00:00"); // student unknown here: left out
    rig.local.exec("PRAGMA foreign_keys = ON");
    // The reference of a cash movement comes from its id: the first six characters, in capitals,
    // after PC-, so a1b2c3d4-... gives PC-A1B2C3.
    rig.local.exec("INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) VALUES "
                   "('a1b2c3d4-0000-4000-8000-000000000000', 'retrait', 5000, 'Craies blanches', '2025-09-15 08:00:00'), "
                   "('e5f6a7b8-0000-4000-8000-000000000000', 'depot', 10000, 'Monnaie du coffre', '2025-09-15 07:00:00')");
    auto screen = open();
    const kit::RecordsView* table = screen->table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->headers(),
              (QStringList{"Date", "Pièce / Réf", "Libellé de l'écriture", "Débit (+)", "Crédit (-)"}));
    // Five rows were inserted and four remain: two receipts and two cash movements. The test stops
    // here on another count, because the checks below read cells by row number.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(kit::buttonText(screen->filterButton(Filter::All)), QStringLiteral("Toutes les écritures (4)"));
    // Newest first: the withdrawal, the top-up, then the receipts.
    EXPECT_EQ(table->cellText(0, Reference), QStringLiteral("PC-A1B2C3"));
    EXPECT_EQ(table->cellText(0, Wording), QStringLiteral("Dépense petite caisse — Craies blanches"));
    EXPECT_EQ(table->cellText(0, Debit), QStringLiteral("-"));
    // The expected text comes from the application's own formatter, so the test does not depend on
    // how digits are grouped.
    EXPECT_EQ(table->cellText(0, Credit), runtime::formatAmount(5000, runtime::Suffix::F));
    EXPECT_EQ(table->cellText(1, Wording), QStringLiteral("Apport petite caisse — Monnaie du coffre"));
    EXPECT_EQ(table->cellText(1, Debit), runtime::formatAmount(10000, runtime::Suffix::F));
    EXPECT_EQ(table->cellText(1, Credit), QStringLiteral("-"));
    EXPECT_EQ(table->cellText(2, Reference), QStringLiteral("REC-LOCAL"));
    EXPECT_EQ(table->cellText(3, Reference), QStringLiteral("1001"));
    // The wording puts the last name first, although addStudent takes the first name first.
    EXPECT_EQ(table->cellText(3, Wording), QStringLiteral("Encaissement scolarité — Diop Awa (ESPECES)"));
    EXPECT_EQ(table->cellText(3, Date), QStringLiteral("14/09/2025"));

    struct Case {
        Filter filter;
        int rows;
        qint64 debits;
        qint64 credits;
    };
    // Debits are 50000 + 2000 + 10000 = 62000 over three rows, and the only credit is the
    // withdrawal of 5000. All comes last to show that the hidden rows return after a narrower
    // filter.
    for (const Case& c : {Case{Filter::Debits, 3, 62000, 0}, Case{Filter::Credits, 1, 0, 5000},
                          Case{Filter::All, 4, 62000, 5000}}) {
        SCOPED_TRACE(int(c.filter));
        // A filter reads nothing from the database: it still works without the tables.
        rig.local.exec("ALTER TABLE offline_payments RENAME TO offline_payments_away");
        screen->filterButton(c.filter)->click();
        // The name is restored before the checks, as the next round renames the same table again.
        rig.local.exec("ALTER TABLE offline_payments_away RENAME TO offline_payments");
        EXPECT_TRUE(screen->filterButton(c.filter)->isChecked());
        EXPECT_EQ(table->rowCount(), c.rows);
        // The totals cover only the rows shown: under Credits the debit total is 0, not 62000.
        EXPECT_EQ(screen->totals()->text(), QStringLiteral("Total Débit : %1 F | Total Crédit : %2 F")
                                                .arg(runtime::formatNumber(c.debits), runtime::formatNumber(c.credits)));
    }
}

TEST_F(LedgerTest, ThePrintoutCarriesEveryEntryOverSeveralPages) {
    // Receipts 5001 to 5120, ten a day: i / 10 runs from 0 to 11, so the dates go from 2025-09-01
    // to 2025-09-12, padded to two digits. The temporary byte array behind constData() lives until
    // the call ends, which is long enough for the insert.
    for (int i = 0; i < 120; ++i)
        addPayment(5001 + i, "s1", 1000, QStringLiteral("2025-09-%1 08:00:00").arg(1 + i / 10, 2, 10, QLatin1Char('0'))
                                             .toUtf8()
                                             .constData());
    auto screen = open();
    ASSERT_EQ(screen->table()->rowCount(), 120);
    // As in the window: laid out, the table as tall as its rows.
    screen->resize(1200, 800);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QCoreApplication::processEvents();
    // The printed text can only be read back with this tool. Without it the test ends as skipped,
    // after the loading and display checks have already run.
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // On screen the table scrolls; only the paper gets it grown to all rows.
    const int heightOnScreen = screen->table()->height();
    // A height below 120 rows proves that some entries are out of sight, so the printout cannot
    // pass by merely copying what is visible.
    EXPECT_LT(heightOnScreen, 120 * screen->table()->verticalHeader()->defaultSectionSize());
    screen->printButton()->click();
    ASSERT_EQ(rig.t.printer.printCount(), 1);
    // Growing the table for the paper must be undone afterwards: the fit-to-rows mode is off again
    // and the height is the one measured before the click.
    EXPECT_FALSE(screen->table()->fitsToRows());
    EXPECT_EQ(screen->table()->height(), heightOnScreen);
    const QString text = rig.t.printer.lastText().value_or(QString());
    // pdftotext ends each page with a form feed, so two of them mean two pages.
    EXPECT_GE(text.count(QLatin1Char('\f')), 2) << "one page only";
    // pdftotext spaces out the monospace figures: compare without spaces.
    QString packed = text;
    packed.remove(QRegularExpression(QStringLiteral("\\s")));
    for (int i = 0; i < 120; ++i)
        EXPECT_TRUE(packed.contains(QString::number(5001 + i))) << 5001 + i;
    // The heading, the filter buttons and the totals line belong to the window and must stay off
    // the paper. The search uses the unpacked text because these phrases contain spaces.
    for (const char* left : {"Grand Livre & Journal", "Toutes les écritures", "Total Débit"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(left))) << left;
}

} // namespace
