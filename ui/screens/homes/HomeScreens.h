#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::homes {

// The two staff homes, under their home kinds.
void registerHomeScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::homes
