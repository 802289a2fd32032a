#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::sync {

// The synchronisation diagnostic and the local settings, open to every user.
void registerSyncScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::sync
