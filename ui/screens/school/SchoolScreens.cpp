#include "ui/screens/school/SchoolScreens.h"

#include "ui/runtime/Clock.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/screens/school/SlotRollCallScreens.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/FrameIcons.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QDate>

namespace brevaro::screens::school {

using shell::Access;
using shell::HomeCard;
using shell::HomeKind;
using shell::RoleGroup;
using shell::Route;
using shell::ScreenDescriptor;

namespace {

const Access schoolStaff{RoleGroup::SchoolStaff, QStringLiteral("/")};
const Access teacherWithProfile{RoleGroup::TeacherWithProfile, QStringLiteral("/")};

QWidget* rollCallChooser(shell::AppContext& context, const Route&) {
    return new RollCallChooser(context);
}

QString query(const Route& route, const char* key) {
    return route.queryValue(QString::fromLatin1(key)).value_or(QString());
}

// A missing date is today's roll call.
QString dateOf(shell::AppContext& context, const Route& route) {
    const QString date = query(route, "date");
    if (!date.isEmpty())
        return date;
    return context.clock ? context.clock->today() : QDate::currentDate().toString(Qt::ISODate);
}

QWidget* rollCallSheet(shell::AppContext& context, const Route& route) {
    return new RollCallSheet(context, query(route, "classe"), dateOf(context, route));
}

QWidget* slotRollCallChooser(shell::AppContext& context, const Route&) {
    return new SlotRollCallChooser(context);
}

QWidget* slotRollCallList(shell::AppContext& context, const Route& route) {
    return new SlotRollCallList(context, query(route, "classe"), dateOf(context, route));
}

QWidget* slotRollCallSheet(shell::AppContext& context, const Route& route) {
    return makeSlotRollCallSheet(context, query(route, "classe"), dateOf(context, route),
                                 query(route, "creneau"));
}

// A later step without what it needs has nothing to show: back to the choice.
std::optional<QString> sheetNeedsClass(const Route& route) {
    if (query(route, "classe").isEmpty())
        return QStringLiteral("/appel");
    return std::nullopt;
}
std::optional<QString> slotListNeedsClass(const Route& route) {
    if (query(route, "classe").isEmpty())
        return QStringLiteral("/appel-creneau");
    return std::nullopt;
}
std::optional<QString> slotSheetNeedsClassAndSlot(const Route& route) {
    if (query(route, "classe").isEmpty() || query(route, "creneau").isEmpty())
        return QStringLiteral("/appel-creneau");
    return std::nullopt;
}

HomeCard teacherCard(int place, const char* title, const char* text, const QString& icon) {
    return {HomeKind::Enseignant, place, QString::fromUtf8(title), QString::fromUtf8(text), icon};
}
HomeCard schoolLifeCard(int place, const char* title, const char* text, const QString& icon) {
    return {HomeKind::VieScolaire, place, QString::fromUtf8(title), QString::fromUtf8(text), icon};
}

} // namespace

void registerSchoolScreens(shell::ScreenRegistry& registry) {
    namespace icons = shell::icons;
    registry.add(QList<ScreenDescriptor>{
        // Daily roll call.
        {.pattern = QStringLiteral("/appel"),
         .title = QStringLiteral("Appel journalier"),
         .access = schoolStaff,
         .factory = rollCallChooser,
         .cards = {schoolLifeCard(1, "Appel journalier", "Marquer les présences par classe",
                                  icons::clipboardCheck)}},
        {.pattern = QStringLiteral("/appel/feuille"),
         .title = QStringLiteral("Feuille d'appel"),
         .access = schoolStaff,
         .factory = rollCallSheet,
         .redirect = sheetNeedsClass},
        // Roll call by time slot.
        {.pattern = QStringLiteral("/appel-creneau"),
         .title = QStringLiteral("Appel par créneau"),
         .access = teacherWithProfile,
         .factory = slotRollCallChooser,
         .cards = {teacherCard(1, "Appel par créneau", "Faire l’appel de votre séance",
                               icons::clipboardCheck)}},
        {.pattern = QStringLiteral("/appel-creneau/liste"),
         .title = QStringLiteral("Séances du jour"),
         .access = teacherWithProfile,
         .factory = slotRollCallList,
         .redirect = slotListNeedsClass},
        {.pattern = QStringLiteral("/appel-creneau/feuille"),
         .title = QStringLiteral("Feuille d'appel de la séance"),
         .access = teacherWithProfile,
         .factory = slotRollCallSheet,
         .redirect = slotSheetNeedsClassAndSlot},
    });
}

} // namespace brevaro::screens::school
