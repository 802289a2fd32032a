/*
 * Links four routes to the screens that serve them by adding one descriptor for each to the
 * registry. A descriptor carries the path, the title and a factory made by buildScreen for the
 * screen's class, so registering a route does not build its screen. Only the governance route sets
 * an access rule; the others keep the descriptor's default.
 */
#include "ui/screens/organisation/OrganisationScreens.h"

#include "ui/screens/common/ScreenFactory.h"
#include "ui/screens/organisation/CalendarScreen.h"
#include "ui/screens/organisation/DirectoryScreen.h"
#include "ui/screens/organisation/GovernanceScreen.h"
#include "ui/screens/organisation/NoticeBoardScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::organisation {

using shell::ScreenDescriptor;

void registerOrganisationScreens(shell::ScreenRegistry& registry) {
    // A new screen of this group needs its header above and one entry in this list.
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/agenda"),
         .title = QStringLiteral("Agenda"),
         .factory = common::buildScreen<CalendarScreen>},
        {.pattern = QStringLiteral("/annonces"),
         .title = QStringLiteral("Annonces"),
         .factory = common::buildScreen<NoticeBoardScreen>},
        // Granting cash-desk and debt-collection rights is the direction's
        // alone; anyone else lands on their home.
        {.pattern = QStringLiteral("/gouvernance"),
         .title = QStringLiteral("Gouvernance"),
         .access = {shell::RoleGroup::Direction, QStringLiteral("/")},
         .factory = common::buildScreen<GovernanceScreen>},
        {.pattern = QStringLiteral("/annuaire"),
         .title = QStringLiteral("Annuaire du personnel"),
         .factory = common::buildScreen<DirectoryScreen>},
    });
}

} // namespace brevaro::screens::organisation
