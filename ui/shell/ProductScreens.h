#pragma once

namespace brevaro::shell {

class ScreenRegistry;

// Every screen of the product, each feature folder registering its own.
void registerProductScreens(ScreenRegistry& registry);

} // namespace brevaro::shell
