#include "ui/screens/services/ServicesScreens.h"

#include "ui/screens/services/CanteenScreen.h"
#include "ui/screens/services/LibraryScreen.h"
#include "ui/screens/services/SuppliesScreen.h"
#include "ui/screens/services/TransportScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::services {

using shell::Route;
using shell::ScreenDescriptor;

namespace {

template <typename ScreenType> QWidget* build(runtime::AppContext& context, const Route&) {
    return new ScreenType(context);
}

} // namespace

void registerServicesScreens(shell::ScreenRegistry& registry) {
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/cantine"), .title = QStringLiteral("Cantine"), .factory = build<CanteenScreen>},
        {.pattern = QStringLiteral("/transport"),
         .title = QStringLiteral("Transport"),
         .factory = build<TransportScreen>},
        {.pattern = QStringLiteral("/bibliotheque"),
         .title = QStringLiteral("Bibliothèque"),
         .factory = build<LibraryScreen>},
        {.pattern = QStringLiteral("/fournitures"),
         .title = QStringLiteral("Fournitures scolaires"),
         .factory = build<SuppliesScreen>},
    });
}

} // namespace brevaro::screens::services
