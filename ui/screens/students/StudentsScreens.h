#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::students {

// The student records "/dossiers", also the home of those without a staff home.
void registerStudentScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::students
