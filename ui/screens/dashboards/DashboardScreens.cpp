#include "ui/screens/dashboards/DashboardScreens.h"

#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::dashboards {

using shell::HomeKind;
using shell::ScreenDescriptor;

void registerDashboardScreens(shell::ScreenRegistry& registry) {
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/pilotage"),
         .title = QStringLiteral("Pilotage"),
         .home = HomeKind::PilotageGerant},
        {.pattern = QStringLiteral("/strategie"),
         .title = QStringLiteral("Vue stratégique"),
         .home = HomeKind::StrategieFondateur},
        {.pattern = QStringLiteral("/suivi-pedagogique"),
         .title = QStringLiteral("Suivi pédagogique"),
         .home = HomeKind::SuiviPedagogique},
        {.pattern = QStringLiteral("/caissiere"),
         .title = QStringLiteral("Tableau de bord caisse"),
         .home = HomeKind::CaissiereAccueil},
    });
}

} // namespace brevaro::screens::dashboards
