#include "ui/screens/students/StudentsScreens.h"

#include "ui/screens/students/StudentRecordsScreen.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::students {

void registerStudentScreens(shell::ScreenRegistry& registry) {
    // Every signed-in user may look a pupil up: no access rule.
    registry.add({.pattern = QStringLiteral("/dossiers"),
                  .title = QStringLiteral("Dossiers élèves"),
                  .home = shell::HomeKind::Dossiers,
                  .factory = [](shell::AppContext& context, const shell::Route&) -> QWidget* {
                      return new StudentRecordsScreen(context);
                  }});
}

} // namespace brevaro::screens::students
