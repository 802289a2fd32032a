#include "ui/app/ProductScreens.h"

#include "ui/screens/dashboards/DashboardScreens.h"
#include "ui/screens/enrolment/EnrolmentScreens.h"
#include "ui/screens/finance/FinanceScreens.h"
#include "ui/screens/school/SchoolScreens.h"
#include "ui/screens/timetable/TimetableScreens.h"
#include "ui/shell/frame/ShellScreens.h"
#include "ui/sync/screens/SyncScreens.h"

namespace brevaro::app {

void registerProductScreens(shell::ScreenRegistry& registry) {
    shell::registerShellScreens(registry);
    sync::registerSyncScreens(registry);
    screens::dashboards::registerDashboardScreens(registry);
    screens::school::registerSchoolScreens(registry);
    screens::timetable::registerTimetableScreens(registry);
    screens::finance::registerFinanceScreens(registry);
    screens::enrolment::registerEnrolmentScreens(registry);
}

} // namespace brevaro::app
