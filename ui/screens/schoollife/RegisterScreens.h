#pragma once

class QWidget;

namespace brevaro::shell {
struct AppContext;
}

namespace brevaro::screens::schoollife {

// The leave request and the substitution of the staff office.
QWidget* newLeaveScreen(shell::AppContext& context);
QWidget* newSubstitutionScreen(shell::AppContext& context);

// The six registers of the school-life office.
QWidget* newReportScreen(shell::AppContext& context);
QWidget* newJustificationScreen(shell::AppContext& context);
QWidget* newDepartureScreen(shell::AppContext& context);
QWidget* newReadmissionScreen(shell::AppContext& context);
QWidget* newInfirmaryScreen(shell::AppContext& context);
QWidget* newBoardingScreen(shell::AppContext& context);

} // namespace brevaro::screens::schoollife
