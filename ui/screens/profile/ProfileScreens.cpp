/*
 * Adds the single /profil descriptor to the registry; its factory builds the page from the app
 * context alone and ignores the route, as the address carries no parameters.
 */
#include "ui/screens/profile/ProfileScreens.h"

#include "ui/screens/profile/ProfileScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::profile {

void registerProfileScreens(shell::ScreenRegistry& registry) {
    registry.add(QList<shell::ScreenDescriptor>{
        {.pattern = QStringLiteral("/profil"),
         .title = QStringLiteral("Mon profil"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new ProfileScreen(context);
         }},
    });
}

} // namespace brevaro::screens::profile
