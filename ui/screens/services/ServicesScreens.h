#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::services {

// The pupil services: canteen, transport, library and supplies.
void registerServicesScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::services
