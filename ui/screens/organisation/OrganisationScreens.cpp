#include "ui/screens/organisation/OrganisationScreens.h"

#include "ui/screens/organisation/CalendarScreen.h"
#include "ui/screens/organisation/DirectoryScreen.h"
#include "ui/screens/organisation/GovernanceScreen.h"
#include "ui/screens/organisation/NoticeBoardScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::organisation {

using shell::Route;
using shell::ScreenDescriptor;

namespace {

template <typename ScreenType> QWidget* build(runtime::AppContext& context, const Route&) {
    return new ScreenType(context);
}

} // namespace

void registerOrganisationScreens(shell::ScreenRegistry& registry) {
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/agenda"), .title = QStringLiteral("Agenda"), .factory = build<CalendarScreen>},
        {.pattern = QStringLiteral("/annonces"),
         .title = QStringLiteral("Annonces"),
         .factory = build<NoticeBoardScreen>},
        // Granting cash-desk and debt-collection rights is the direction's
        // alone; anyone else lands on their home.
        {.pattern = QStringLiteral("/gouvernance"),
         .title = QStringLiteral("Gouvernance"),
         .access = {shell::RoleGroup::Direction, QStringLiteral("/")},
         .factory = build<GovernanceScreen>},
        {.pattern = QStringLiteral("/annuaire"),
         .title = QStringLiteral("Annuaire du personnel"),
         .factory = build<DirectoryScreen>},
    });
}

} // namespace brevaro::screens::organisation
