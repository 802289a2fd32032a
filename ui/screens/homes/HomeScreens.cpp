/*
 * Registers the two staff home screens, which share one widget class and differ by kind, title and
 * cards. Each descriptor carries a factory, so registering builds no widget.
 */
#include "ui/screens/homes/HomeScreens.h"

#include "ui/screens/homes/StaffHome.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::homes {

namespace {

shell::ScreenDescriptor staffHome(shell::ScreenRegistry& registry, StaffHome::Kind kind, shell::HomeKind home,
                                  const QString& title) {
    shell::ScreenDescriptor d;
    d.title = title;
    d.home = home;
    // The registry outlives every screen its frame builds.
    d.factory = [&registry, kind, home](shell::AppContext& context, const shell::Route&) -> QWidget* {
        // The cards are looked up on each build and not at registration, so they follow the user
        // signed in at that moment and any cards added to the registry since.
        return new StaffHome(kind, context, registry.cardsFor(home, shell::currentUserOf(context)));
    };
    return d;
}

} // namespace

void registerHomeScreens(shell::ScreenRegistry& registry) {
    registry.add(staffHome(registry, StaffHome::Kind::Teacher, shell::HomeKind::Enseignant,
                           QStringLiteral("Accueil enseignant")));
    registry.add(staffHome(registry, StaffHome::Kind::SchoolLife, shell::HomeKind::VieScolaire,
                           QStringLiteral("Accueil vie scolaire")));
}

} // namespace brevaro::screens::homes
