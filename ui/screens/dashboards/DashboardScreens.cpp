/*
 * Connects four dashboard addresses to the screens that serve them, giving each a title and a home
 * kind. Registration builds no screen: each entry holds a factory that creates a new one from the
 * application context when it is called. The factories ignore the route, so nothing in the address
 * changes what these screens show.
 */
#include "ui/screens/dashboards/DashboardScreens.h"

#include "ui/screens/cashier/AccountingDashboardScreen.h"
#include "ui/screens/dashboards/PedagogieScreen.h"
#include "ui/screens/dashboards/PilotageScreen.h"
#include "ui/screens/dashboards/StrategieScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::dashboards {

using shell::HomeKind;
using shell::ScreenDescriptor;

void registerDashboardScreens(shell::ScreenRegistry& registry) {
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/pilotage"),
         .title = QStringLiteral("Pilotage"),
         .home = HomeKind::PilotageGerant,
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // No parent is passed, here or in the other factories, so the caller has to place the
             // returned widget in a parent or delete it.
             return new PilotageScreen(context);
         }},
        {.pattern = QStringLiteral("/strategie"),
         .title = QStringLiteral("Vue stratégique"),
         .home = HomeKind::StrategieFondateur,
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new StrategieScreen(context);
         }},
        {.pattern = QStringLiteral("/suivi-pedagogique"),
         .title = QStringLiteral("Suivi pédagogique"),
         .home = HomeKind::SuiviPedagogique,
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new PedagogieScreen(context);
         }},
        {.pattern = QStringLiteral("/caissiere"),
         .title = QStringLiteral("Tableau de bord caisse"),
         .home = HomeKind::CaissiereAccueil,
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             // This screen comes from the cashier namespace; only its registration sits with the
             // direction's dashboards.
             return new cashier::AccountingDashboardScreen(context);
         }},
    });
}

} // namespace brevaro::screens::dashboards
