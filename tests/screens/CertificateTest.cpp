/*
 * Drives the school certificate screen over a seeded local database and reads back the text of the
 * PDF it prints. Each test seeds its rig first and builds the screen afterwards, because the
 * screen is expected to show its data, or its placeholder, straight away. One test follows a
 * student from the form fields to the printed page; the other covers a class without students,
 * which offers no print button.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/testing/PdfPrinter.h"
#include "ui/screens/teaching/CertificateScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ScreenRig;

namespace {

TEST(Certificate, PrintsTheClocksYearAndStoresNothing) {
    ScreenRig rig;
    rig.addClass("c1", "3e A");
    // With the class's own school year blank, the 2025-2026 expected on the page has to come from
    // elsewhere. It cannot come from the issue date either, since that is set to 2024 below.
    rig.local.exec("UPDATE classes SET school_year = '' WHERE id = 'c1'");
    rig.addStudent("3f2a9c41-aaaa-4bbb-8ccc-000000000001", "Awa", "Traoré", "c1");
    CertificateScreen screen(rig.ctx);
    EXPECT_FALSE(screen.printButton()->isHidden());
    screen.editDate()->setIsoValue("2024-06-30");
    screen.purposeField()->setText(QStringLiteral("Bourse d'études"));
    // The number joins the first eight characters of the student id, in capitals, to the first
    // year of 2025-2026. The issue date in June 2024 must not change it.
    EXPECT_EQ(screen.number(), QStringLiteral("N° CS-3F2A9C41-2025"));
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.print();
    ASSERT_EQ(rig.t.printer.printCount(), 1);
    EXPECT_TRUE(rig.outbox().isEmpty());
    // Everything above holds without pdftotext; only the checks on the page's text need it.
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext missing";
    const QString text = rig.t.printer.lastText().value_or(QString()).simplified();
    for (const char* expected : {"CERTIFICAT DE SCOLARITÉ", "N° CS-3F2A9C41-2025", "TRAORÉ AWA", "MAT-3F2A9C41",
                                 "Année Scolaire de référence :", "2025-2026", "Bourse d'études.",
                                 "Empreinte SHA256: 3f2a9c41-aaaa-4bbb-8ccc-000000000001",
                                 "Fait à Abidjan, le 30/06/2024"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Motif / Destination")));
}

TEST(Certificate, NoStudentNoPrint) {
    ScreenRig rig;
    rig.addClass("c1", "3e A");
    CertificateScreen screen(rig.ctx);
    EXPECT_EQ(screen.placeholderText(), CertificateScreen::kNoStudent);
    EXPECT_TRUE(screen.printButton()->isHidden());
}

} // namespace
