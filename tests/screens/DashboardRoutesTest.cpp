/*
 * Checks where the dashboards' links lead when the screens run inside the real frame. SetUp
 * registers the product screens and scripts the server's answers; open() builds a frame at an
 * address and waits until its dashboard has data; press() reaches a link with the keyboard and
 * activates it through its accessible interface. A test must call open() before press(), which
 * searches the current frame, and then compares the router's address with the expected one.
 */
#include "tests/screens/DashboardFixture.h"
#include "tests/support/Accessibility.h"
#include "tests/support/FrameDoubles.h"
#include "ui/app/ProductScreens.h"
#include "ui/screens/cashier/AccountingDashboardScreen.h"
#include "ui/screens/dashboards/PedagogieScreen.h"
#include "ui/screens/dashboards/PilotageScreen.h"
#include "ui/screens/dashboards/StrategieScreen.h"
#include "ui/shell/frame/Frame.h"

#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::testing;
using namespace brevaro::shell;

namespace {

// Finishes at once with an offline result, so a sync triggered by the frame sends nothing to the
// scripted server.
QCoro::Task<sync::SyncResult> noSync() {
    co_return sync::SyncResult::offline();
}

// The dashboards in the real frame: each route opens its screen, and their
// links are reached with Tab and pressed by assistive technologies.
struct DashboardRoutesTest : ::testing::Test {
    // Declared before the frame and so destroyed after it: the frame is built on this rig's
    // context and on the registry's address.
    DashboardRig d;
    ScreenRegistry registry;
    std::unique_ptr<Frame> frame;

    void SetUp() override {
        app::registerProductScreens(registry);
        d.rig.setRole(QStringLiteral("directeur"));
        d.answer("/director/dashboard/pilotage", 200,
                 {{"data", QJsonDocument::fromJson(R"({"recouvrement":{"total_en_retard":5000},
                     "actions_a_traiter":[{"key":"x","count":2,"label":"Impayés","mobile_screen":"impayes"}]})")
                               .object()}});
        d.answer("/director/dashboard/strategique", 200,
                 {{"data", QJsonDocument::fromJson(R"({"recouvrement":{"echeances_en_retard":{"nombre":3}}})").object()}});
        d.answer("/director/dashboard/pedagogie-suivi", 200, {{"data", QJsonObject{}}});
        // The single item is what puts the 1 in the tile's link name, "Instructions des bureaux :
        // 1 — ouvrir Mes tâches".
        d.answer("/me/today", 200, {{"data", QJsonDocument::fromJson(R"({"items":[{"item_key":"a"}]})").object()}});
    }
    void open(const QString& address) {
        FrameServices services = frameServicesFor(d.rig.ctx);
        services.triggerSync = noSync;
        services.loadNavigation = support::emptyMenu;
        frame = std::make_unique<Frame>(d.rig.ctx, QString(), services, &registry, address);
        frame->resize(1200, 800);
        frame->show();
        ASSERT_TRUE(support::activate(frame.get()));
        // The cast gives null for a screen that is not a DashboardScreen, so a wrong route ends as
        // a timeout here.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* screen = qobject_cast<screens::dashboards::DashboardScreen*>(frame->currentScreen());
                return screen && screen->hasData();
            },
            10000));
        QTest::qWait(50); // the tasks tile
    }
    // Tabs to the link and presses it as a screen reader would.
    void press(const QString& name) {
        ASSERT_TRUE(support::tabTo(name)) << name.toStdString();
        QAccessibleInterface* link = support::findAccessible(frame.get(), name);
        ASSERT_NE(link, nullptr) << name.toStdString();
        const QString before = frame->router().current().address();
        ASSERT_TRUE(support::pressAccessible(link));
        // The button animates its click: the address changes a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->router().current().address() != before; }, 2000));
    }
};

TEST_F(DashboardRoutesTest, PilotageLinksOpenTheirScreens) {
    open("/pilotage");
    EXPECT_NE(qobject_cast<screens::dashboards::PilotageScreen*>(frame->currentScreen()), nullptr);
    press(QStringLiteral("Ouvrir : Impayés"));
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/debiteurs"));
    // Both links lead to /debiteurs, and press() waits for the address to change, so the second
    // press has to start from the dashboard again.
    frame->router().navigate(QStringLiteral("/pilotage"));
    open("/pilotage");
    press(QStringLiteral("Voir toutes les échéances en retard"));
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/debiteurs"));
}

TEST_F(DashboardRoutesTest, StrategicBandAndTheTasksTileOpenTheirScreens) {
    open("/strategie");
    EXPECT_NE(qobject_cast<screens::dashboards::StrategieScreen*>(frame->currentScreen()), nullptr);
    press(QStringLiteral("Voir les échéances en retard"));
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/debiteurs"));

    open("/suivi-pedagogique");
    EXPECT_NE(qobject_cast<screens::dashboards::PedagogieScreen*>(frame->currentScreen()), nullptr);
    press(QStringLiteral("Instructions des bureaux : 1 — ouvrir Mes tâches"));
    // The whole address is compared because the target sits in the query: %2Ftoday is "/today",
    // and t%C3%A2ches is "tâches" in UTF-8.
    EXPECT_EQ(frame->router().current().address(), QStringLiteral("/page-web?path=%2Ftoday&label=Mes%20t%C3%A2ches"));
}

TEST_F(DashboardRoutesTest, TheCashDeskHomeOpensTheCashierScreens) {
    d.rig.setRole(QStringLiteral("caissiere"));
    // SetUp scripts nothing for this path, and the rig answers 404 to unscripted ones, while
    // open() waits for data.
    d.answer("/comptable/dashboard", 200, {{"data", QJsonObject{{"kpis", QJsonObject{{"encaissements_jour", 5000}}}}}});
    for (const auto& [name, address] :
         {std::pair{"Ouvrir les paiements en attente", "/caissiere/inscriptions"},
          std::pair{"Ouvrir les absents débiteurs", "/caissiere/debiteurs"},
          std::pair{"Ouvrir les dépôts Wave", "/caissiere/depots-wave"}}) {
        // Each link gets a new frame, as the previous press left the old one on another screen.
        open("/caissiere");
        EXPECT_NE(qobject_cast<screens::cashier::AccountingDashboardScreen*>(frame->currentScreen()), nullptr);
        press(QString::fromUtf8(name));
        EXPECT_EQ(frame->router().currentPath(), QString::fromLatin1(address));
        // The screen opened asks the server: its answer comes before the frame goes.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Cast to the common Screen base, because the pages reached here need not be
                // dashboards.
                auto* screen = qobject_cast<screens::common::Screen*>(frame->currentScreen());
                return screen && !screen->isLoading();
            },
            5000));
    }
}

} // namespace
