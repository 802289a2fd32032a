#include "ui/shell/frame/ShellScreens.h"

#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/shell/frame/StaffHome.h"

namespace brevaro::shell {

namespace {

ScreenDescriptor staffHome(ScreenRegistry& registry, StaffHome::Kind kind, HomeKind home,
                           const QString& title) {
    ScreenDescriptor d;
    d.title = title;
    d.home = home;
    // The registry outlives every screen its frame builds.
    d.factory = [&registry, kind, home](AppContext& context, const Route&) -> QWidget* {
        return new StaffHome(kind, context, registry.cardsFor(home, currentUserOf(context)));
    };
    return d;
}

} // namespace

void registerShellScreens(ScreenRegistry& registry) {
    // "/" shows the screen of the user's home kind, or leaves for the portal.
    registry.add({.pattern = QStringLiteral("/"), .title = QStringLiteral("Accueil")});
    registry.add({.pattern = QStringLiteral("/dossiers"),
                  .title = QStringLiteral("Dossiers élèves"),
                  .home = HomeKind::Dossiers});
    registry.add({.pattern = QStringLiteral("/profil"), .title = QStringLiteral("Mon profil")});
    registry.add(staffHome(registry, StaffHome::Kind::Teacher, HomeKind::Enseignant,
                           QStringLiteral("Accueil enseignant")));
    registry.add(staffHome(registry, StaffHome::Kind::SchoolLife, HomeKind::VieScolaire,
                           QStringLiteral("Accueil vie scolaire")));
}

} // namespace brevaro::shell
