#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::school {

// The attendance, teaching and pupil-service routes.
void registerSchoolScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::school
