#pragma once

class QWidget;

namespace brevaro::runtime {
struct AppContext;
}

namespace brevaro::screens::schoollife {

// The leave request and the substitution of the staff office.
QWidget* newLeaveScreen(runtime::AppContext& context);
QWidget* newSubstitutionScreen(runtime::AppContext& context);

// The six registers of the school-life office.
QWidget* newReportScreen(runtime::AppContext& context);
QWidget* newJustificationScreen(runtime::AppContext& context);
QWidget* newDepartureScreen(runtime::AppContext& context);
QWidget* newReadmissionScreen(runtime::AppContext& context);
QWidget* newInfirmaryScreen(runtime::AppContext& context);
QWidget* newBoardingScreen(runtime::AppContext& context);

} // namespace brevaro::screens::schoollife
