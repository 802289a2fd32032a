// Account statements offscreen on a real offline.db, and the printout of the
// statement alone.

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/StatementsScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::finance;
using brevaro::screens::testing::ScreenRig;

namespace {

// Every test gets its own rig with a fresh local store. Rows go in through `rig` first and open()
// comes after, because the screen reads the store as it loads and the checks follow that one load.
struct StatementsTest : ::testing::Test {
    ScreenRig rig;

    std::unique_ptr<StatementsScreen> open() {
        auto screen = std::make_unique<StatementsScreen>(rig.ctx);
        // Loading ends on the event loop, so the wait has to spin it, for 10 s at most. A timeout
        // is recorded as a failure but the screen is still returned, since ASSERT cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    // The texts of the statement panel, as shown.
    static QStringList panelTexts(const StatementsScreen& s) {
        QStringList out;
        // Without a document the list stays empty, so a caller's contains() check fails cleanly
        // instead of dereferencing null.
        if (s.document()) {
            for (const QLabel* l : s.document()->findChildren<QLabel*>())
                out << l->text();
        }
        return out;
    }
};

TEST_F(StatementsTest, WithoutStudentsThePlaceholderShowsAndNothingPrints) {
    auto screen = open();
    EXPECT_EQ(screen->placeholderText(), StatementsScreen::kNoSelection);
    EXPECT_TRUE(screen->printButton()->isHidden());
}

TEST_F(StatementsTest, TheStatementShowsTheStudentsBalanceClassAndPayments) {
    rig.addClass("c1", "6e A");
    rig.addStudent("abcdef12-3456-4789-8abc-def012345678", "Awa", "Diop", "c1");
    // Written in plain SQL to leave class_id unset; no balance is set for this student either,
    // which gives the defaults checked first.
    rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('zz-ba', 'Moussa', 'Ba')");
    // A negative balance is money owed: -40000 has to come out in red further down.
    rig.setBalance("abcdef12-3456-4789-8abc-def012345678", -40000);
    // The first payment has number 1001 and a lower-case method, the second is a day later and has
    // number 0. They exercise the order, the capitals and the text shown in place of a zero
    // number.
    rig.local.exec("INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, created_at) "
                   "VALUES (1001, 'abcdef12-3456-4789-8abc-def012345678', 10000, 'especes', 'PENDING', "
                   "'2025-09-14 09:00:00'), (0, 'abcdef12-3456-4789-8abc-def012345678', 2500, 'CHEQUE', "
                   "'PENDING', '2025-09-15 08:00:00')");
    auto screen = open();
    // Ordered by last name: Ba first, without a class nor a balance row.
    EXPECT_EQ(screen->students()->selectedStudentId(), QStringLiteral("zz-ba"));
    EXPECT_TRUE(panelTexts(*screen).contains(StatementsScreen::kNoClass));
    // Asserted, not expected, because the next line dereferences it.
    ASSERT_NE(screen->balanceBox(), nullptr);
    // A student with no row in the balances reads as zero, not as blank.
    EXPECT_EQ(screen->balanceBox()->value(), runtime::formatAmount(0));
    const auto* table = screen->document()->findChild<kit::RecordsView*>();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isShowingEmptyRow());
    EXPECT_EQ(table->emptyText(), StatementsScreen::kNoPayment);
    EXPECT_FALSE(screen->printButton()->isHidden());

    // The list: names in capitals and the six-character number; the search keeps Diop.
    screen->students()->setFilterText(QStringLiteral("dio"));
    EXPECT_EQ(screen->students()->visibleCount(), 1);
    ASSERT_TRUE(screen->students()->selectStudent(QStringLiteral("abcdef12-3456-4789-8abc-def012345678")));
    // The list cuts the id to six characters in capitals, so abcdef12-3456… gives MAT-ABCDEF. The
    // statement itself takes eight and shows MAT-ABCDEF12.
    EXPECT_EQ(screen->students()->selectedLabel(), QStringLiteral("DIOP AWA — MAT-ABCDEF"));
    // Read again after the selection: the texts collected earlier were those of Ba's statement.
    const QStringList texts = panelTexts(*screen);
    for (const QString& shown : {QStringLiteral("BREVARO — SERVICE COMPTABILITÉ"), QStringLiteral("DIOP AWA"),
                                 QStringLiteral("Matricule: MAT-ABCDEF12"), QStringLiteral("6e A"),
                                 QStringLiteral("Date : 15/09/2025"), QStringLiteral("La Caissière / Le Régisseur :")})
        EXPECT_TRUE(texts.contains(shown)) << shown.toStdString();
    EXPECT_EQ(screen->balanceBox()->value(), runtime::formatAmount(-40000));
    EXPECT_EQ(screen->balanceBox()->tone(), kit::Tone::Red);
    const auto* payments = screen->document()->findChild<kit::RecordsView*>();
    ASSERT_EQ(payments->rowCount(), 2);
    // The payment of 15 September comes before the one of 14 September. Its receipt number is 0,
    // which is shown as REC-LOCAL.
    EXPECT_EQ(payments->cellText(0, 1), QStringLiteral("REC-LOCAL")); // newest first
    EXPECT_EQ(payments->cellText(1, 1), QStringLiteral("1001"));
    EXPECT_EQ(payments->cellText(1, 2), QStringLiteral("ESPECES"));
    EXPECT_EQ(screen->printButton()->accessibleName(), QStringLiteral("Imprimer le relevé de Diop Awa"));

    // The skip leaves the test here, so the checks on screen above still count on a machine
    // without the tool; only the printed text goes unchecked.
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    screen->printButton()->click();
    ASSERT_EQ(rig.t.printer.printCount(), 1);
    // pdftotext spaces out monospace figures and joins ligatures: compare without spaces.
    QString text = rig.t.printer.lastText().value_or(QString());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    // The expected strings have lost their spaces too: "BREVARO — SERVICE COMPTABILITÉ" is looked
    // for as "BREVARO—SERVICECOMPTABILITÉ".
    for (const char* printed : {"BREVARO—SERVICECOMPTABILITÉ", "Relevédecompteindividuel", "Matricule:",
                                "Classe:", "TotalEncaissé(Hors-Ligne)", "Reliquat:", "DIOPAWA", "6eA", "ESPECES",
                                "Historiquedestransactions", "registrelocaldecaisseBrevaro",
                                "LaCaissière/LeRégisseur:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(printed))) << printed << "\n" << text.toStdString();
    // These belong to the screen around the statement: the search, the other student in the list,
    // the button and the page title. None of them may reach the paper.
    for (const char* left : {"Rechercherunélève", "BAMOUSSA", "Imprimer", "RelevésdeCompteÉlève"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(left))) << left;
}

} // namespace
