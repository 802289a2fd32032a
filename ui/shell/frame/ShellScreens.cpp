#include "ui/shell/frame/ShellScreens.h"

#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::shell {

void registerShellScreens(ScreenRegistry& registry) {
    // "/" shows the screen of the user's home kind, or leaves for the portal.
    registry.add({.pattern = QStringLiteral("/"), .title = QStringLiteral("Accueil")});
    registry.add({.pattern = QStringLiteral("/profil"), .title = QStringLiteral("Mon profil")});
}

} // namespace brevaro::shell
