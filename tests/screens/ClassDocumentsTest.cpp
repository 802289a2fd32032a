/*
 * Prints the identity card and the sign-in sheet from a seeded class and compares the PDF's text
 * with what the paper must show. The tests share one helper that shows the screen, prints it and
 * returns normalised text. Data goes into the rig before the screen is built, and the text checks
 * come last because they are skipped when pdftotext is missing.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/testing/PdfPrinter.h"
#include "ui/screens/teaching/IdentityCardScreen.h"
#include "ui/screens/teaching/SignInSheetScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ScreenRig;

namespace {

// Returns the printed text with its ligatures split and each run of whitespace reduced to one
// space, so that callers can search for plain phrases even where the PDF breaks a line. If no text
// could be read the result is an empty string, so callers ask pdfToTextAvailable() before they
// compare.
QString printed(ScreenRig& rig, screens::common::DocumentScreen& screen) {
    screen.resize(1000, 900);
    screen.show();
    // These are EXPECT checks because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns a QString.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.print();
    EXPECT_GE(rig.t.printer.printCount(), 1);
    // The PDF's text has the font's ligatures ("ﬀ") where the screen has letters.
    return rig.t.printer.lastText()
        .value_or(QString())
        .replace(QStringLiteral("ﬃ"), QStringLiteral("ffi"))
        .replace(QStringLiteral("ﬀ"), QStringLiteral("ff"))
        .replace(QStringLiteral("ﬁ"), QStringLiteral("fi"))
        .simplified();
}

TEST(IdentityCard, ShowsTheStudentsCardWithTheYearFallback) {
    ScreenRig rig;
    rig.addClass("c1", "6e A");
    // The blank year forces the fallback: the card must still say 2025-2026.
    rig.local.exec("UPDATE classes SET school_year = '' WHERE id = 'c1'");
    rig.addStudent("3f2a9c41-aaaa-4bbb-8ccc-000000000001", "Awa", "Traoré", "c1");
    IdentityCardScreen screen(rig.ctx);
    EXPECT_FALSE(screen.printButton()->isHidden());
    const QString text = printed(rig, screen);
    // Printing a card is not a change to the data, so nothing may be queued for the server.
    EXPECT_TRUE(rig.outbox().isEmpty());
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext missing";
    for (const char* expected : {"CARTE D'IDENTITÉ SCOLAIRE", "Traoré Awa", "MAT-3F2A9C41", "Année : 2025-2026", "VALIDE"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Élève sélectionné")));
}

TEST(IdentityCard, AClassWithoutStudentsHasNoCardToPrint) {
    ScreenRig rig;
    rig.addClass("c1", "6e A");
    IdentityCardScreen screen(rig.ctx);
    EXPECT_EQ(screen.placeholderText(), IdentityCardScreen::kNoStudent);
    EXPECT_TRUE(screen.printButton()->isHidden());
}

TEST(SignInSheet, ALongSheetHoldsEveryName) {
    ScreenRig rig;
    rig.addClass("c1", "Terminale D");
    for (int i = 0; i < 45; ++i) {
        // Two padded digits complete the eight characters before the dash: i = 7 gives the id
        // 3f2a9c07-0000, and so a distinct MAT-3F2A9C07 on the sheet.
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        rig.addStudent(QStringLiteral("3f2a9c%1-0000").arg(n), "Prénom" + n, "Élève" + n, "c1");
    }
    SignInSheetScreen screen(rig.ctx);
    screen.dateField()->setIsoValue("2025-10-03");
    const QString text = printed(rig, screen);
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext missing";
    for (const char* expected : {"Feuille d'Émargement / Évaluation Trimestrielle", "Classe : Terminale D",
                                 "Année scolaire : 2025-2026", "Date : 03/10/2025", "Effectif : 45 élèves",
                                 "Visa de la Direction des Études :"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    for (int i = 0; i < 45; ++i) {
        // The sheet has the family name first and both names in capitals, unlike the seeded
        // "Prénom07" and "Élève07". One arg() call fills both places marked %1.
        const QString name = QStringLiteral("ÉLÈVE%1 PRÉNOM%1").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Titre du document")));
    // The monospace numbers come out of the PDF with spaces between glyph runs.
    EXPECT_EQ(QString(text).remove(QLatin1Char(' ')).count(QStringLiteral("MAT-3F2A9C")), 45);
}

} // namespace
