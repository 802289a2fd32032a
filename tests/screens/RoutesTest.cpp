#include "tests/screens/ScreenFixture.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/screens/finance/FinanceScreens.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/shell/frame/Frame.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::shell;
using brevaro::screens::testing::ScreenRig;

namespace {

QCoro::Task<sync::SyncResult> noSync() {
    co_return sync::SyncResult::offline();
}
QCoro::Task<NavigationLoad> emptyMenu(bool) {
    co_return NavigationLoad{QJsonDocument::fromJson(R"({"sections": []})").object(), {}};
}

// The real frame with the feature screens registered, offline so that "/"
// is a native home and never the web portal.
struct RoutesTest : ::testing::Test {
    ScreenRig rig;
    ScreenRegistry registry;
    std::unique_ptr<Frame> frame;

    void SetUp() override {
        screens::school::registerSchoolScreens(registry);
        screens::finance::registerFinanceScreens(registry);
        rig.addClass("c1", "6e A");
        rig.addClass("c 2/é", "5e B");
        rig.addStudent("s1", "Awa", "Diop", "c1");
    }
    void open(const QString& first = QStringLiteral("/dossiers")) {
        FrameServices services = frameServicesFor(rig.ctx);
        services.triggerSync = noSync;
        services.loadNavigation = emptyMenu;
        frame = std::make_unique<Frame>(rig.ctx, QString(), services, &registry, first);
        frame->resize(1200, 800);
        frame->show();
        settle();
    }
    void go(const QString& address) {
        frame->router().navigate(address);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    template <typename T> T* screen() const { return qobject_cast<T*>(frame->currentScreen()); }
};

TEST_F(RoutesTest, TheFourRoutesOpenTheirScreens) {
    open();
    go("/appel");
    EXPECT_NE(screen<screens::school::RollCallChooser>(), nullptr);
    go("/appel/feuille?classe=c1&date=2025-09-01");
    ASSERT_NE(screen<screens::school::RollCallSheet>(), nullptr);
    EXPECT_EQ(screen<screens::school::RollCallSheet>()->date(), QStringLiteral("2025-09-01"));
    go("/finances");
    EXPECT_NE(screen<screens::finance::CashDeskScreen>(), nullptr);
    go("/duplicatas");
    EXPECT_NE(screen<screens::finance::DuplicatesScreen>(), nullptr);
}

TEST_F(RoutesTest, OutsideTheSchoolStaffBothStepsReplaceTheEntryWithHome) {
    for (const QString role : {"enseignant", "caissiere", "parent", ""}) {
        rig.setRole(role);
        for (const QString address : {"/appel", "/appel/feuille?classe=c1&date=2025-09-15"}) {
            open();
            go(address);
            EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/")) << role.toStdString();
            EXPECT_EQ(frame->router().entries(), (QStringList{"/dossiers", "/"})) << role.toStdString();
            EXPECT_EQ(screen<screens::school::RollCallSheet>(), nullptr);
            EXPECT_TRUE(rig.outbox().isEmpty());
        }
    }
    for (const QString role : {"super_admin", "fondateur", "directeur", "directeur_adjoint", "gestionnaire",
                               "secretaire", "educateur"}) {
        rig.setRole(role);
        open();
        go("/appel");
        EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/appel")) << role.toStdString();
    }
}

TEST_F(RoutesTest, SheetWithoutClassGoesBackToTheChoiceAndWithoutDateOpensToday) {
    open();
    for (const QString address : {"/appel/feuille", "/appel/feuille?classe=&date=2025-09-15"}) {
        go("/dossiers");
        go(address);
        EXPECT_EQ(frame->router().current().address(), QStringLiteral("/appel"));
        EXPECT_EQ(frame->router().entries().last(), QStringLiteral("/appel"));
        EXPECT_FALSE(frame->router().entries().contains(address));
        EXPECT_NE(screen<screens::school::RollCallChooser>(), nullptr);
    }
    go("/appel/feuille?classe=c1");
    auto* sheet = screen<screens::school::RollCallSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->date(), rig.t.clock.today());
    EXPECT_EQ(sheet->table()->rowCount(), 1);
}

TEST_F(RoutesTest, TheTwoStepsLeadToEachOtherWithTheClassIdEncoded) {
    rig.addClass("c0", "4e C");
    open();
    go("/appel");
    auto* chooser = screen<screens::school::RollCallChooser>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->classPicker()->setValue("c 2/é"));
    chooser->dateField()->setIsoValue("2025-10-01");
    chooser->openButton()->click();
    settle();
    auto* sheet = screen<screens::school::RollCallSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->classId(), QStringLiteral("c 2/é"));
    EXPECT_EQ(sheet->date(), QStringLiteral("2025-10-01"));
    EXPECT_EQ(sheet->header()->title(), QStringLiteral("Feuille d'appel — 5e B"));

    sheet->backLink()->click();
    settle();
    chooser = screen<screens::school::RollCallChooser>();
    ASSERT_NE(chooser, nullptr);
    // A fresh start: the first class and today.
    EXPECT_EQ(chooser->classPicker()->value(), QStringLiteral("c0"));
    EXPECT_EQ(chooser->dateField()->isoValue(), rig.t.clock.today());
}

} // namespace
