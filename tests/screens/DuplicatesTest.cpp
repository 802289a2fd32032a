/*
 * Checks the screen that lists cash receipts stored on the device and reprints them as duplicates.
 * Each test writes payments into the local database first and then builds the screen, which reads
 * them at construction and selects the newest. From there a click, an arrow key or a search drives
 * the screen, and the checks follow the selection into the duplicate panel and on to the fake
 * printer of the rig. Selection indexes count in the receipts read, while the list rows are those
 * the search keeps; the two agree as long as the search is empty.
 */
#include "tests/screens/ScreenFixture.h"
#include "tests/support/Accessibility.h"
#include "ui/kit/Button.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/DuplicatesScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ScreenRig;

namespace {

// Student s5 carries digits in the last name on purpose: a search for a number can then also match
// a name.
struct DuplicatesTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Ba", "c1");
        rig.addStudent("s5", "Ama", "Kone10", "c1");
    }
    // The timestamp is stored as text exactly as given. It decides a receipt's place in the list,
    // so tests choose it with care.
    void pay(qint64 number, const QString& student, double amount, const QString& method,
             const QString& at) const {
        rig.local.exec(
            "INSERT INTO offline_payments (receipt_number, student_id, amount, method, created_at) "
            "VALUES ($1, $2, $3, $4, $5)",
            {number, student, amount, method, at});
    }
    // Every receipt read, and those the list shows (the search keeps).
    static QStringList numbers(const QList<Receipt>& receipts) {
        QStringList n;
        for (const Receipt& r : receipts)
            n << r.numberText();
        return n;
    }
    // Reads the cells as displayed, so receipt 0 comes back as REC-LOCAL and rows hidden by the
    // search are missing.
    static QStringList shownNumbers(const DuplicatesScreen& screen) {
        QStringList n;
        for (int row = 0; row < screen.list()->rowCount(); ++row)
            n << screen.list()->cellText(row, DuplicatesScreen::Number);
        return n;
    }
    static bool isShownSelected(const DuplicatesScreen& screen, int row) {
        return screen.list()->selectionModel()->isRowSelected(row);
    }
    // Texts come in the order in which findChildren meets the labels, and the full comparison
    // below depends on that order.
    static QStringList panelTexts(kit::PrintablePanel* panel) {
        QStringList texts;
        for (QLabel* l : panel->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    }
};

TEST_F(DuplicatesTest, ListsTheLatestReceiptsAndShowsTheNewestAsADuplicate) {
    // The method is stored in lower case here to show that the list and the duplicate put it in
    // capitals.
    pay(7, "s2", 2500, "cheque", "2025-09-10 10:00:00");
    pay(10, "s1", 15000, "MOBILE_MONEY", "2025-09-12 14:05:09");
    DuplicatesScreen screen(rig.ctx);
    EXPECT_EQ(screen.header()->title(), QStringLiteral("🧾 Duplicatas de Reçus de Caisse"));
    EXPECT_EQ(
        screen.header()->subtitle(),
        QStringLiteral(
            "Recherche et réimpression officielle de reçus d'encaissement délivrés en mode hors-ligne."));
    EXPECT_EQ(screen.searchField()->placeholderText(), QStringLiteral("Rechercher par n° reçu ou élève..."));
    ASSERT_EQ(numbers(screen.receipts()), (QStringList{"10", "7"}));
    ASSERT_EQ(shownNumbers(screen), (QStringList{"10", "7"}));

    kit::RecordsView* list = screen.list();
    EXPECT_EQ(list->cellText(1, DuplicatesScreen::Amount), runtime::formatAmount(2500, runtime::Suffix::F));
    EXPECT_EQ(list->cellText(1, DuplicatesScreen::Student), QStringLiteral("Ba Moussa"));
    // Expected times go through the same parsing and conversion to local time as the stored ones,
    // so the test holds in whatever time zone it runs.
    const QDateTime olderAt = runtime::parseStoredTimestamp("2025-09-10 10:00:00").toLocalTime();
    EXPECT_EQ(list->cellText(1, DuplicatesScreen::Issued), runtime::formatShortDate(olderAt.date()) + " - CHEQUE");

    // Nothing has been clicked yet: the newest receipt is selected by the screen itself.
    ASSERT_EQ(screen.selectedIndex(), std::optional<int>(0));
    EXPECT_TRUE(isShownSelected(screen, 0));
    EXPECT_FALSE(isShownSelected(screen, 1));
    EXPECT_FALSE(screen.printButton()->isHidden());
    EXPECT_EQ(kit::buttonText(screen.printButton()), QStringLiteral("🖨️ Imprimer le Duplicata"));
    ASSERT_NE(screen.document(), nullptr);
    EXPECT_TRUE(screen.document()->isReceiptStyle());
    const QDateTime at = runtime::parseStoredTimestamp("2025-09-12 14:05:09").toLocalTime();
    // The whole panel is compared, so an added, missing or moved label fails the test. The name is
    // in capitals here, while the list writes Diop Awa.
    EXPECT_EQ(panelTexts(screen.document()),
              (QStringList{"BREVARO", "Système Autonome de Caisse Scolaire",
                           "*** DUPLICATA OFFICIEL HORS-LIGNE ***", "N° Reçu :", "10",
                           "Date d'émission :", runtime::formatDateTime(at, runtime::TimePrecision::Seconds),
                           "Élève :", "DIOP AWA", "Mode de règlement :", "MOBILE_MONEY", "MONTANT ENCAISSÉ :",
                           runtime::formatAmount(15000), "Authentifié par signature cryptographique locale.",
                           "Ce duplicata certifie le paiement enregistré en caisse."}));

    // A mouse click needs real geometry: the rows have their final rectangles only once the window
    // is shown and laid out.
    screen.resize(1200, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // visualRect answers in viewport coordinates, which is why the click is sent to the viewport
    // and not to the list.
    const QRect older = list->visualRect(list->model()->index(1, DuplicatesScreen::Number));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, older.center());
    EXPECT_EQ(screen.selectedIndex(), std::optional<int>(1));
    EXPECT_TRUE(isShownSelected(screen, 1));
    EXPECT_FALSE(isShownSelected(screen, 0));
    EXPECT_TRUE(panelTexts(screen.document()).contains("BA MOUSSA"));
    EXPECT_TRUE(panelTexts(screen.document()).contains("CHEQUE"));
}

TEST_F(DuplicatesTest, SearchByNumberTextOrNameWhateverTheCase) {
    // Number order and date order differ on purpose: receipt 0 is the newest and receipt 10 the
    // oldest, so the list must follow the date. All amounts are 100, so a search for 10 that
    // leaves out receipt 1 also shows that amounts are not searched.
    pay(10, "s1", 100, "ESPECES", "2025-09-01 08:00:00");
    pay(100, "s2", 100, "ESPECES", "2025-09-02 08:00:00");
    pay(2105, "s2", 100, "ESPECES", "2025-09-03 08:00:00");
    pay(55, "s5", 100, "ESPECES", "2025-09-04 08:00:00");
    pay(1, "s1", 100, "ESPECES", "2025-09-05 08:00:00");
    pay(0, "s1", 100, "ESPECES", "2025-09-06 08:00:00");
    DuplicatesScreen screen(rig.ctx);
    EXPECT_EQ(shownNumbers(screen), (QStringList{"REC-LOCAL", "1", "55", "2105", "100", "10"}));
    // "ba m" spans the last and the first name of Ba Moussa. "0" finds the receipt displayed as
    // REC-LOCAL by its stored number, and 55 through the zero in Kone10, but not receipt 1.
    const struct {
        const char* search;
        QStringList shown;
    } cases[] = {
        {"10", {"55", "2105", "100", "10"}}, // 55 by its student's name
        {"DIOP", {"REC-LOCAL", "1", "10"}},
        {"moussa", {"2105", "100"}},
        {"ba m", {"2105", "100"}},
        {"0", {"REC-LOCAL", "55", "2105", "100", "10"}},
        {"", {"REC-LOCAL", "1", "55", "2105", "100", "10"}},
    };
    // Each text replaces the one before, so a case starts from all the receipts and not from the
    // previous result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        screen.searchField()->setText(QString::fromUtf8(c.search));
        EXPECT_EQ(shownNumbers(screen), c.shown);
        EXPECT_FALSE(screen.isNoMatchShown());
    }
    screen.searchField()->setText("zzz");
    EXPECT_TRUE(shownNumbers(screen).isEmpty());
    EXPECT_TRUE(screen.isNoMatchShown());

    // A receipt numbered 0 reads REC-LOCAL on its duplicate too.
    screen.select(0);
    // The duplicate is available although the search has just emptied the list.
    EXPECT_TRUE(panelTexts(screen.document()).contains("REC-LOCAL"));
}

TEST_F(DuplicatesTest, OnlyTheFiftyLatestAreListed) {
    // One payment a minute, from 08:01 to 08:55. The minute is padded to two digits, so 5 gives
    // 08:05:00 and the stored text stays a regular timestamp.
    for (int i = 1; i <= 55; ++i)
        pay(i, "s1", 100, "ESPECES", QStringLiteral("2025-09-15 08:%1:00").arg(i, 2, 10, QLatin1Char('0')));
    DuplicatesScreen screen(rig.ctx);
    ASSERT_EQ(screen.receipts().size(), 50);
    EXPECT_EQ(numbers(screen.receipts()).first(), QStringLiteral("55"));
    // Fifty receipts counted down from 55 end at 6, so 1 to 5 are the ones left out.
    EXPECT_EQ(numbers(screen.receipts()).last(), QStringLiteral("6"));
}

TEST_F(DuplicatesTest, WithoutReceiptsNothingIsSelectedAndNothingPrints) {
    DuplicatesScreen screen(rig.ctx);
    EXPECT_TRUE(screen.isNoMatchShown());
    EXPECT_EQ(screen.placeholderText(), QStringLiteral("Sélectionnez un reçu pour afficher le duplicata."));
    EXPECT_TRUE(screen.printButton()->isHidden());
    EXPECT_EQ(screen.document(), nullptr);
    // Called directly because the button is hidden; without a document the call must not reach the
    // printer.
    screen.print();
    EXPECT_EQ(rig.t.printer.printCount(), 0);
}

TEST_F(DuplicatesTest, ThePrintedDuplicateHoldsTheReceiptAndNothingElse) {
    // The printed page is read back through an external tool, so the test is skipped where it is
    // not installed.
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // The newest receipt is inserted first: it is selected by its date and not by its place in the
    // table. The second receipt is there only to be absent from the page.
    pay(4242, "s1", 15000, "ESPECES", "2025-09-12 14:05:09");
    pay(3131, "s2", 7700, "CHEQUE", "2025-09-11 09:00:00");
    DuplicatesScreen screen(rig.ctx);
    screen.resize(1200, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.printButton()->click();
    ASSERT_EQ(rig.t.printer.printCount(), 1);
    std::optional<QString> text = rig.t.printer.lastText();
    // The text is changed through the optional just below, so a missing value has to end the test
    // here.
    ASSERT_TRUE(text.has_value());
    // pdftotext gives ligatures back as single characters.
    text->replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    // Each text is looked for separately, since the extracted layout and line breaks are not
    // fixed.
    for (const char* expected :
         {"BREVARO", "DUPLICATA OFFICIEL HORS-LIGNE", "N° Reçu :", "4242", "Date d'émission :", "DIOP AWA",
          "Mode de règlement :", "ESPECES", "MONTANT ENCAISSÉ :", "FCFA",
          "Authentifié par signature cryptographique locale.",
          "Ce duplicata certifie le paiement enregistré en caisse."})
        EXPECT_TRUE(text->contains(QString::fromUtf8(expected))) << expected << "\n" << text->toStdString();
    // Nothing of the title, the button, the search or the list.
    for (const char* absent :
         {"Duplicatas de Reçus", "Imprimer", "Rechercher", "3131", "Ba Moussa", "Diop Awa"})
        EXPECT_FALSE(text->contains(QString::fromUtf8(absent))) << absent << "\n" << text->toStdString();
}

// The list is reached with Tab and walked with the arrows; the duplicate
// follows, and its printing is pressed through the accessible action, whose
// name says which receipt and whose.
TEST_F(DuplicatesTest, TheKeyboardChoosesAReceiptAndAssistiveTechnologiesPrintIt) {
    // By date, receipt 10 is row 0 and receipt 7 is row 1.
    pay(10, "s1", 15000, "ESPECES", "2025-09-12 14:05:09");
    pay(7, "s2", 2500, "CHEQUE", "2025-09-10 10:00:00");
    DuplicatesScreen screen(rig.ctx);
    screen.resize(1200, 900);
    // Key presses and Tab need an active window with focus, not merely a visible one.
    ASSERT_TRUE(brevaro::support::activate(&screen));
    screen.searchField()->setFocus();
    ASSERT_TRUE(brevaro::support::tabTo(QStringLiteral("Reçus de ce poste")));
    // Row 0 is selected from the start, so a single Down reaches receipt 7.
    QTest::keyClick(screen.list(), Qt::Key_Down);
    EXPECT_EQ(screen.selectedIndex(), std::optional<int>(1));
    EXPECT_TRUE(panelTexts(screen.document()).contains("BA MOUSSA"));

    const QString print = QStringLiteral("Imprimer le duplicata du reçu 7 — Ba Moussa");
    // The name follows the selection; it was built for receipt 10 before the arrow key. Checking
    // it first also tells a wrong name apart from a failed press below.
    EXPECT_EQ(screen.printButton()->accessibleName(), print);
    ASSERT_TRUE(brevaro::support::pressAccessible(brevaro::support::findAccessible(&screen, print)));
    // Polled instead of checked at once, so a press that takes effect through the event loop is
    // still counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.t.printer.printCount() == 1; }, 5000));
}

} // namespace
