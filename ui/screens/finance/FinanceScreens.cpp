#include "ui/screens/finance/FinanceScreens.h"

#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::finance {

void registerFinanceScreens(shell::ScreenRegistry& registry) {
    // Who reaches the cash desk is the menu's decision: no role check here.
    registry.add(QStringLiteral("/finances"),
                 [](runtime::AppContext& context, const shell::Route&) -> QWidget* {
                     return new CashDeskScreen(context);
                 });
    registry.add(QStringLiteral("/duplicatas"),
                 [](runtime::AppContext& context, const shell::Route&) -> QWidget* {
                     return new DuplicatesScreen(context);
                 });
}

} // namespace brevaro::screens::finance
