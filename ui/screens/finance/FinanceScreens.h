#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::finance {

// Adds "/finances" and "/duplicatas" to the registry.
void registerFinanceScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::finance
