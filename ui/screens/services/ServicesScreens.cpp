/*
 * Links four routes to their titles and to the functions that build their screens. Nothing is
 * built here: the registry receives common::buildScreen instantiated for each screen class.
 */
#include "ui/screens/services/ServicesScreens.h"

#include "ui/screens/common/ScreenFactory.h"
#include "ui/screens/services/CanteenScreen.h"
#include "ui/screens/services/LibraryScreen.h"
#include "ui/screens/services/SuppliesScreen.h"
#include "ui/screens/services/TransportScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::services {

using shell::ScreenDescriptor;

void registerServicesScreens(shell::ScreenRegistry& registry) {
    // Designated initializers must follow the order in which ScreenDescriptor declares its
    // members. A new service page needs its own entry here.
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/cantine"),
         .title = QStringLiteral("Cantine"),
         .factory = common::buildScreen<CanteenScreen>},
        {.pattern = QStringLiteral("/transport"),
         .title = QStringLiteral("Transport"),
         .factory = common::buildScreen<TransportScreen>},
        {.pattern = QStringLiteral("/bibliotheque"),
         .title = QStringLiteral("Bibliothèque"),
         .factory = common::buildScreen<LibraryScreen>},
        {.pattern = QStringLiteral("/fournitures"),
         .title = QStringLiteral("Fournitures scolaires"),
         .factory = common::buildScreen<SuppliesScreen>},
    });
}

} // namespace brevaro::screens::services
