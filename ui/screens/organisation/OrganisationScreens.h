#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::organisation {

// The calendar, the staff directory, the notice board and governance.
void registerOrganisationScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::organisation
