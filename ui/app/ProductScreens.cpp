/*
 * Fills the screen registry by passing it in turn to the register functions of the shell, of sync
 * and of the feature folders, and keeps no state of its own.
 */
#include "ui/app/ProductScreens.h"

#include "ui/screens/cashier/CashierScreens.h"
#include "ui/screens/dashboards/DashboardScreens.h"
#include "ui/screens/enrolment/EnrolmentScreens.h"
#include "ui/screens/finance/FinanceScreens.h"
#include "ui/screens/homes/HomeScreens.h"
#include "ui/screens/organisation/OrganisationScreens.h"
#include "ui/screens/school/SchoolScreens.h"
#include "ui/screens/timetable/TimetableScreens.h"
#include "ui/screens/services/ServicesScreens.h"
#include "ui/screens/students/StudentsScreens.h"
#include "ui/screens/schoollife/SchoolLifeScreens.h"
#include "ui/screens/teaching/TeachingScreens.h"
#include "ui/shell/frame/ShellScreens.h"
#include "ui/sync/screens/SyncScreens.h"

namespace brevaro::app {

// Application calls this in its constructor before it creates the gate, whose frames receive the
// registry, so registration is over before a frame can look for a screen. A new feature folder
// needs its include above and a call here; without the call this function leaves its screens out.
void registerProductScreens(shell::ScreenRegistry& registry) {
    shell::registerShellScreens(registry);
    sync::registerSyncScreens(registry);
    screens::dashboards::registerDashboardScreens(registry);
    screens::organisation::registerOrganisationScreens(registry);
    screens::school::registerSchoolScreens(registry);
    screens::timetable::registerTimetableScreens(registry);
    screens::services::registerServicesScreens(registry);
    screens::schoollife::registerSchoolLifeScreens(registry);
    screens::teaching::registerTeachingScreens(registry);
    screens::finance::registerFinanceScreens(registry);
    screens::homes::registerHomeScreens(registry);
    screens::enrolment::registerEnrolmentScreens(registry);
    screens::cashier::registerCashierScreens(registry);
    screens::students::registerStudentScreens(registry);
}

} // namespace brevaro::app
