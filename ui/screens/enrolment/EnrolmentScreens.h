#pragma once

namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::enrolment {

// The enrolment and pre-enrolment wizards, the pre-enrolment follow-up, the
// back-to-school intake and the class confirmation.
void registerEnrolmentScreens(shell::ScreenRegistry& registry);

} // namespace brevaro::screens::enrolment
