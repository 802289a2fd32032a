/*
 * Removes one table before building a screen, then checks the logged line, the error banner and
 * the state the screen is left in. Each block has its own rig, so a dropped table does not affect
 * the next one. The console capture is always created before the screen, since the failing read
 * starts with construction.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Fields.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using brevaro::screens::testing::ConsoleCapture;
using brevaro::screens::testing::ScreenRig;

namespace {

// A table the screen reads is gone: the screen logs its own line and keeps
// what it had read before.
TEST(LoadFailure, EachScreenLogsItsLineAndKeepsWhatItRead) {
    {
        ScreenRig rig;
        rig.local.exec("DROP TABLE classes");
        ConsoleCapture console;
        screens::school::RollCallChooser chooser(rig.ctx);
        EXPECT_TRUE(console.containsPrefix("Erreur chargement classes:"));
        EXPECT_EQ(chooser.banner()->text(), screens::common::Screen::kLoadFailedMessage);
        // With no class read there is nothing to choose, so the button that opens the sheet must
        // stay disabled.
        EXPECT_EQ(chooser.classPicker()->optionCount(), 0);
        EXPECT_FALSE(chooser.openButton()->isEnabled());
    }
    {
        ScreenRig rig;
        rig.addClass("c1", "6e A");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.local.exec("DROP TABLE attendances");
        ConsoleCapture console;
        // The students come from a table that is still there; only the attendance read fails.
        screens::school::RollCallSheet sheet(rig.ctx, "c1", "2025-09-15");
        EXPECT_TRUE(console.containsPrefix("Erreur chargement feuille:"));
        EXPECT_EQ(sheet.banner()->text(), screens::common::Screen::kLoadFailedMessage);
        EXPECT_EQ(sheet.table()->rowCount(), 1); // the students read before the failure stay
        EXPECT_EQ(sheet.table()->cellText(0, 0), QStringLiteral("Diop Awa"));
    }
    {
        ScreenRig rig;
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.setBalance("s1", -100);
        rig.local.exec("DROP TABLE offline_payments");
        ConsoleCapture console;
        screens::finance::CashDeskScreen desk(rig.ctx);
        // This screen finishes loading later, unlike the others here, which are checked right
        // after construction. A timeout ends the whole test, including the block below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.isLoading(); }, 10000));
        EXPECT_TRUE(console.containsPrefix("Erreur de chargement local :"));
        EXPECT_EQ(desk.banner()->text(), screens::common::Screen::kLoadFailedMessage); // shown, not only logged
        // The student list was filled despite the failure, while the book stays without a value
        // instead of showing an empty one.
        EXPECT_EQ(desk.studentField()->optionCount(), 1);
        EXPECT_FALSE(desk.book().has_value());
    }
    {
        ScreenRig rig;
        rig.local.exec("DROP TABLE offline_payments");
        ConsoleCapture console;
        screens::finance::DuplicatesScreen screen(rig.ctx);
        EXPECT_TRUE(console.containsPrefix("Erreur chargement paiements:"));
        EXPECT_EQ(screen.banner()->text(), screens::common::Screen::kLoadFailedMessage);
        EXPECT_TRUE(screen.receipts().isEmpty());
        // With no receipts read, the no-match notice appears along with the error banner.
        EXPECT_TRUE(screen.isNoMatchShown());
    }
}

} // namespace
