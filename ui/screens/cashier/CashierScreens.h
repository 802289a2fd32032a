#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::cashier {

// The cashier's online desk and the local debtor list.
void registerCashierScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::cashier
