/*
 * Checks the figures on the class sheet: class size, average, absences, fees and the table of
 * students. The fixture seeds two classes with different data, and the tests build the screen on
 * top of it and read the tiles and the table's model. The data is chosen so that a figure computed
 * over joined grades and attendances would come out visibly wrong. The second class covers the
 * sheet when grades, fees and finally students are lacking.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/teaching/ClassSheetScreen.h"

#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::ScreenRig;

namespace {

// Class c1 has fees, grades and attendance marks; class c2 has one student and none of these.
// Every test gets its own rig, so deleting rows in one test does not affect another.
struct ClassSheetTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "4e A");
        rig.addClass("c2", "5e B");
        rig.local.exec("UPDATE classes SET frais_inscription = 25000, scolarite_annuelle = 150000 WHERE id = 'c1'");
        rig.addStudent("a", "Awa", "Diop", "c1");
        rig.addStudent("b", "Moussa", "Ba", "c1");
        rig.addStudent("z", "Ali", "Sow", "c2");
        // Awa has two grades and three absences. A query joining both tables would give 2 x 3 = 6
        // rows for her and double the absences. The uneven number of grades per student also keeps
        // the average over grades (34 / 3) apart from the average over students.
        rig.local.exec("INSERT INTO grades (id, student_id, subject, score, date) VALUES "
                       "('g1', 'a', 'MATHEMATIQUES', 10, '2025-09-10'), ('g2', 'a', 'ANGLAIS', 20, '2025-09-11'), "
                       "('g3', 'b', 'ANGLAIS', 4, '2025-09-11')");
        // A mark from the roll call in lower case, pulled ones in capitals; a late mark is no absence.
        rig.local.exec("INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status) VALUES "
                       "('m1', 'a', 'c1', 'journee', '2025-09-10', 'absent'), "
                       "('m2', 'a', 'c1', 'journee', '2025-09-11', 'ABSENT'), "
                       "('m3', 'a', 'c1', 'journee', '2025-09-12', 'Absent'), "
                       "('m4', 'b', 'c1', 'journee', '2025-09-12', 'retard')");
    }
    // Reads the text the model offers for display, so the comparisons include the formatting, such
    // as two decimals and the "abs" suffix.
    static QString cell(ClassSheetScreen& s, int row, int column) {
        return s.table()->model()->index(row, column).data().toString();
    }
};

TEST_F(ClassSheetTest, FiguresComeFromSeparateAggregates) {
    ClassSheetScreen screen(rig.ctx);
    EXPECT_EQ(screen.header()->title(), QStringLiteral("📊 Fiche Pédagogique de Classe (360°)"));
    // Nothing has been picked yet: the sheet opens on c1 by itself, and the figures below rely on
    // that.
    EXPECT_EQ(screen.classPicker()->value(), QStringLiteral("c1"));
    EXPECT_EQ(screen.sizeTile()->value(), QStringLiteral("2"));
    EXPECT_EQ(screen.sizeTile()->caption(), QStringLiteral("Élèves inscrits dans 4e A"));
    // Over all three grades (34 / 3), not the mean of the two students' means (9.50).
    EXPECT_EQ(screen.averageTile()->value(), QStringLiteral("11.33 / 20"));
    EXPECT_EQ(screen.averageTile()->tone(), kit::Tone::Green);
    // Each absence once, whatever its case, however many grades the student has.
    EXPECT_EQ(screen.absencesTile()->value(), QStringLiteral("3"));
    // Registration fee, yearly tuition and their sum: 25000 + 150000 = 175000.
    EXPECT_EQ(screen.feeTexts(), (QStringList{runtime::formatAmount(25000, runtime::Suffix::F),
                                              runtime::formatAmount(150000, runtime::Suffix::F),
                                              runtime::formatAmount(175000, runtime::Suffix::F)}));
    EXPECT_EQ(screen.listCard()->title(), QStringLiteral("Liste des élèves de 4e A (2)"));
    ASSERT_EQ(screen.table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(screen, 0, 0), QStringLiteral("1"));
    // Rows are ordered by family name, so Ba comes before Diop although Awa Diop was inserted
    // first. The number in column 0 follows this order.
    EXPECT_EQ(cell(screen, 0, 1), QStringLiteral("Ba Moussa"));
    EXPECT_EQ(cell(screen, 0, 2), QStringLiteral("4.00 / 20"));
    // Moussa's only mark is "retard", which must not count as an absence.
    EXPECT_EQ(cell(screen, 0, 3), QStringLiteral("0 abs"));
    // Awa's own average is (10 + 20) / 2 = 15, while Moussa's single grade stays at 4.
    EXPECT_EQ(cell(screen, 1, 2), QStringLiteral("15.00 / 20"));
    EXPECT_EQ(cell(screen, 1, 3), QStringLiteral("3 abs"));
    EXPECT_EQ(screen.table()->model()->index(1, 3).data(kit::RecordsModelBase::ToneRole).toInt(),
              int(kit::Tone::Red));
}

TEST_F(ClassSheetTest, AClassWithoutGradesShowsNotAvailable) {
    ClassSheetScreen screen(rig.ctx);
    screen.classPicker()->setValue("c2");
    // Picking another class can start a load, so the figures are read only once it has ended.
    // Otherwise they could still be those of 4e A.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 5000));
    EXPECT_EQ(screen.averageTile()->value(), QStringLiteral("N/A"));
    EXPECT_EQ(screen.averageTile()->tone(), kit::Tone::Amber);
    EXPECT_EQ(screen.absencesTile()->value(), QStringLiteral("0"));
    // A missing average is a dash in the table but "N/A" on the tile; neither may appear as 0.00,
    // which would look like a real result.
    EXPECT_EQ(cell(screen, 0, 2), QStringLiteral("-"));
    // The last fee text is the total. With no fees set for c2 it is a formatted zero, not an empty
    // text.
    EXPECT_EQ(screen.feeTexts().last(), runtime::formatAmount(0, runtime::Suffix::F));

    rig.local.exec("DELETE FROM students WHERE class_id = 'c2'");
    // The checks follow without a wait, so they need the table and the title to be up to date when
    // reload() returns.
    screen.reload();
    EXPECT_EQ(screen.table()->model()->rowCount(), 0);
    EXPECT_EQ(screen.listCard()->title(), QStringLiteral("Liste des élèves de 5e B (0)"));
}

} // namespace
