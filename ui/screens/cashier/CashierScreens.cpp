#include "ui/screens/cashier/CashierScreens.h"

#include "ui/screens/cashier/DebtorsScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::cashier {

using shell::ScreenDescriptor;

void registerCashierScreens(shell::ScreenRegistry& registry) {
    // Who reaches these screens is the menu's and the server's decision: no access rule.
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/debiteurs"),
         .title = QStringLiteral("Débiteurs"),
         .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
             return new DebtorsScreen(context);
         }},
    });
}

} // namespace brevaro::screens::cashier
