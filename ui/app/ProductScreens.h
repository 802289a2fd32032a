#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::app {

// Every screen of the product, each feature folder registering its own.
void registerProductScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::app
