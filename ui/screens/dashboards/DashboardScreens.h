#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::dashboards {

// The direction's and the accountant's dashboards, the calendar, the staff
// directory, the announcements and the governance.
void registerDashboardScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::dashboards
