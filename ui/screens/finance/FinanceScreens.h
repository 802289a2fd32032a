#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::finance {

// The cash desk and finance routes.
void registerFinanceScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::finance
