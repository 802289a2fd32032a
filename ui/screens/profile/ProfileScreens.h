#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::profile {

// /profil, for every signed-in person.
void registerProfileScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::profile
