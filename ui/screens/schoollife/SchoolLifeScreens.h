#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::schoollife {

// The staff routes (clock-in, leave, substitutions) and the six school-life
// registers.
void registerSchoolLifeScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::schoollife
