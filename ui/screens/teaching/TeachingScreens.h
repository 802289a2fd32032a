#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::teaching {

// The teaching routes: grades, logbook, report cards, certificates, class
// documents, exams and class councils.
void registerTeachingScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::teaching
