/*
 * Checks the report card at two levels. The computation is tested alone, from lists of stored
 * grades to marks, remarks, points and average, with cases on each boundary of term, school year
 * and remark. The screen is then tested on a local database, by printing the report and reading
 * the text back from the PDF, and by taking away the grades or the students. The figures in the
 * fixture are those of the computed example, so the printed totals can be followed by hand.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/runtime/testing/PdfPrinter.h"
#include "ui/screens/teaching/ReportCardScreen.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::ScreenRig;

namespace {

// Falls inside the school year 2025-2026, the one that the labelled cases use.
const QDate kToday(2025, 9, 15);

// Returns a reference into the card, which must outlive its use. A missing subject is reported as
// a failure and answered with a static empty line, so the caller still has something valid to
// read.
const ReportLine& line(const ReportCard& card, const char* subject) {
    for (const ReportLine& l : card.lines) {
        if (l.subject == QString::fromUtf8(subject))
            return l;
    }
    static const ReportLine none;
    ADD_FAILURE() << "no line " << subject;
    return none;
}

TEST(ReportCardComputation, MarksPointsTotalsAndRemarks) {
    const auto g = [](const char* subject, double score, double max, const char* date) {
        return StoredGrade{QString::fromUtf8(subject), score, max, QString::fromUtf8(date)};
    };
    // An empty mark means that the subject has not been evaluated, which differs from a mark of 0.
    struct Case {
        const char* name;
        QList<StoredGrade> grades;
        Term term;
        const char* subject;
        std::optional<double> mark;
        const char* remark;
    };
    // Marks are brought to a scale of 20: 7.5 out of 10 gives 7.5 / 10 × 20 = 15. The remark
    // changes at 10, 12 and 16, each bound belonging to the better remark, which is why 9.99 is
    // tried next to 10. Subjects match whatever their case, but not without their accent. A grade
    // with a maximum of 0 is dropped, as it cannot be scaled.
    const Case cases[] = {
        {"out of 10", {g("MATHEMATIQUES", 7.5, 10, "2025-10-01")}, Term::First, "Mathématiques", 15, "Bon ensemble"},
        {"16", {g("ANGLAIS", 16, 20, "2025-10-01")}, Term::First, "Anglais", 16, "Excellent travail"},
        {"12", {g("ANGLAIS", 12, 20, "2025-10-01")}, Term::First, "Anglais", 12, "Bon ensemble"},
        {"10", {g("ANGLAIS", 10, 20, "2025-10-01")}, Term::First, "Anglais", 10, "Passable"},
        {"9.99", {g("ANGLAIS", 9.99, 20, "2025-10-01")}, Term::First, "Anglais", 9.99, "Doit redoubler d'efforts"},
        {"svt in lower case counts", {g("svt", 13, 20, "2025-10-01")}, Term::First, "SVT", 13, "Bon ensemble"},
        {"no accent does not match", {g("Mathematiques", 13, 20, "2025-10-01")}, Term::First, "Mathématiques",
         std::nullopt, "Non évalué"},
        {"two marks averaged",
         {g("PHYSIQUE", 12, 20, "2025-10-01"), g("PHYSIQUE", 16, 20, "2025-10-02")},
         Term::First, "Physique-Chimie", 14, "Bon ensemble"},
        {"31 December is in the first term", {g("FRANCAIS", 11, 20, "2025-12-31")}, Term::First,
         "Français / Expression", 11, "Passable"},
        {"1 January is not", {g("FRANCAIS", 11, 20, "2026-01-01")}, Term::First, "Français / Expression",
         std::nullopt, "Non évalué"},
        {"1 January is in the second", {g("FRANCAIS", 11, 20, "2026-01-01")}, Term::Second,
         "Français / Expression", 11, "Passable"},
        {"last year's grade", {g("HISTOIRE_GEO", 15, 20, "2024-10-01")}, Term::First, "Histoire-Géographie",
         std::nullopt, "Non évalué"},
        {"max_score 0 left out",
         {g("EPS", 5, 0, "2025-10-01"), g("EPS", 18, 20, "2025-10-01")},
         Term::First, "EPS", 18, "Excellent travail"},
        {"third term", {g("Philosophie", 8, 20, "2026-08-31")}, Term::Third, "Philosophie", 8,
         "Doit redoubler d'efforts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportCard card = computeReport(c.grades, c.term, "2025-2026", kToday);
        // The card has its eight lines whatever the grades; subjects without a mark are still
        // listed.
        ASSERT_EQ(card.lines.size(), 8);
        const ReportLine& l = line(card, c.subject);
        // Fatal on purpose: the mark is dereferenced next, which is only valid when it is present.
        ASSERT_EQ(l.mark.has_value(), c.mark.has_value());
        // Scaling and averaging are done in floating point, so the marks are compared within a
        // tolerance.
        if (c.mark)
            EXPECT_NEAR(*l.mark, *c.mark, 1e-9);
        EXPECT_EQ(l.remark(), QString::fromUtf8(c.remark));
    }

    // Points are the mark times the subject's coefficient: 15 × 4 = 60 for mathematics.
    const ReportCard outOf10 = computeReport({g("MATHEMATIQUES", 7.5, 10, "2025-10-01")}, Term::First, "2025-2026", kToday);
    EXPECT_EQ(twoDecimals(*line(outOf10, "Mathématiques").points()), QStringLiteral("60.00"));

    // Mathematics gives 14 × 4 = 56 and EPS 18 × 1 = 18, so 74 points over 5 coefficients, and 74
    // / 5 = 14.80. The coefficients of unmarked subjects stay out of the total; counting them
    // would pull the average down.
    const ReportCard two = computeReport({g("MATHEMATIQUES", 14, 20, "2025-10-01"), g("EPS", 18, 20, "2025-10-01")},
                                         Term::First, "2025-2026", kToday);
    EXPECT_EQ(two.totalCoefficients, 5);
    EXPECT_EQ(twoDecimals(two.totalPoints), QStringLiteral("74.00"));
    EXPECT_EQ(twoDecimals(*two.average), QStringLiteral("14.80"));
    // Eight lines less the two marked ones leaves six.
    int unmarked = 0;
    for (const ReportLine& l : two.lines)
        unmarked += l.mark ? 0 : 1;
    EXPECT_EQ(unmarked, 6);

    // With no mark there is nothing to divide by, so the average is absent and not zero.
    EXPECT_FALSE(computeReport({}, Term::First, "2025-2026", kToday).average.has_value());
    // A label without two years: the school year holding today (from 1 September).
    const QList<StoredGrade> january{g("ANGLAIS", 12, 20, "2026-01-10")};
    // On 1 February 2026 the current school year is 2025-2026, which holds 10 January 2026 in its
    // second term. The card is a temporary, so its line is read within the same expression.
    EXPECT_TRUE(line(computeReport(january, Term::Second, "Année en cours", QDate(2026, 2, 1)), "Anglais").mark);
    // From 1 September 2026 the current year is 2026-2027, and the same grade belongs to the year
    // before.
    EXPECT_FALSE(line(computeReport(january, Term::Second, "Année en cours", QDate(2026, 9, 1)), "Anglais").mark);
}

struct ReportCardTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "Terminale A");
        // The first eight characters of this id, in upper case, make the number MAT-3F2A9C41
        // expected in print.
        rig.addStudent("3f2a9c41-aaaa-4bbb-8ccc-000000000001", "Éloïse", "Kouamé", "c1");
        // Both dates lie in the first term, so the second one has no mark at all.
        rig.local.exec("INSERT INTO grades (id, student_id, subject, score, max_score, date) VALUES "
                       "('g1', '3f2a9c41-aaaa-4bbb-8ccc-000000000001', 'MATHEMATIQUES', 14, 20, '2025-10-01'), "
                       "('g2', '3f2a9c41-aaaa-4bbb-8ccc-000000000001', 'EPS', 18, 20, '2025-10-02')");
    }
};

TEST_F(ReportCardTest, PrintsTheReportAloneWithItsFigures) {
    ReportCardScreen screen(rig.ctx);
    ASSERT_TRUE(screen.report().has_value());
    EXPECT_FALSE(screen.printButton()->isHidden());
    EXPECT_EQ(screen.printButton()->accessibleName(), QStringLiteral("Imprimer le bulletin — Kouamé Éloïse"));
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.print();
    ASSERT_EQ(rig.t.printer.printCount(), 1);
    // The checks above need no external tool and still run without pdftotext; only the reading of
    // the PDF's text is skipped.
    if (!runtime::testing::pdfToTextAvailable())
        GTEST_SKIP() << "pdftotext missing";
    // The PDF's text has the font's ligatures ("ﬃ") where the screen has letters.
    const QString text = rig.t.printer.lastText()
                             .value_or(QString())
                             .replace(QStringLiteral("ﬃ"), QStringLiteral("ffi"))
                             .replace(QStringLiteral("ﬀ"), QStringLiteral("ff"))
                             .simplified();
    // 56.00 is the points of mathematics and 14.80 the average worked out above. "Non évalué"
    // comes from the subjects without a grade.
    for (const char* expected :
         {"République de Côte d'Ivoire", "BULLETIN DE NOTES DU 1ER TRIMESTRE", "Année Scolaire : 2025-2026",
          "KOUAMÉ ÉLOÏSE", "MAT-3F2A9C41", "Mathématiques", "14.00", "56.00", "Bon ensemble", "Non évalué",
          "Total des coefficients : 5", "Total des points obtenus : 74.00", "14.80 / 20", "Visa des Parents :"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // A label from the screen's own controls: the printed page must hold the report alone.
    EXPECT_FALSE(text.contains(QStringLiteral("Période / Trimestre")));

    // The October grades do not count in the second term, so the report still prints, with N/A in
    // place of an average.
    screen.termPicker()->setValue("T2");
    screen.print();
    const QString second = rig.t.printer.lastText().value_or(QString()).simplified();
    EXPECT_TRUE(second.contains(QStringLiteral("BULLETIN DE NOTES DU 2ÈME TRIMESTRE")));
    EXPECT_TRUE(second.contains(QStringLiteral("N/A / 20")));
}

TEST_F(ReportCardTest, AnUnreadableGradeTableLeavesNothingToPrint) {
    // The table is renamed before the screen exists, so the very first read of the grades fails.
    // The console capture has to be in place by then too.
    rig.local.exec("ALTER TABLE grades RENAME TO grades_gone");
    ConsoleCapture console;
    ReportCardScreen screen(rig.ctx);
    EXPECT_FALSE(screen.report().has_value());
    EXPECT_TRUE(console.containsPrefix(QStringLiteral("Erreur chargement notes bulletin:")));
    EXPECT_EQ(screen.banner()->text(), ReportCardScreen::kUnreadable);
    EXPECT_TRUE(screen.printButton()->isHidden());
    // A failed read must not pass for a report without marks: there is no document, and the print
    // button stays hidden.
    EXPECT_EQ(screen.document(), nullptr);
}

TEST_F(ReportCardTest, NoStudentShowsThePlaceholder) {
    rig.addClass("c0", "CP A"); // sorts first, has no student
    ReportCardScreen screen(rig.ctx);
    // The first class is chosen even though it is empty and another one has a student; the screen
    // does not go looking for a class that it can show.
    EXPECT_EQ(screen.classPicker()->value(), QStringLiteral("c0"));
    EXPECT_EQ(screen.placeholderText(), ReportCardScreen::kNoStudent);
    EXPECT_TRUE(screen.printButton()->isHidden());
}

} // namespace
