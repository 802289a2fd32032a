#pragma once

namespace brevaro::shell {

class ScreenRegistry;

// The screens of the shell: the home "/", the two staff homes (whose cards
// the registry gathers from the other screens) and the profile.
void registerShellScreens(ScreenRegistry& registry);

} // namespace brevaro::shell
