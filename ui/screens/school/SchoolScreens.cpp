/*
 * Describes the school routes to the shell: each address gets a title and, where needed, an access
 * rule, a builder, a redirect or home cards. The registry receives the whole list in one call, and
 * the helpers above that call are plain functions stored in the descriptors, so they run later,
 * when a route is opened. State passes from one page to the next through the query part of the
 * address, which the builder reads back and completes with defaults. The redirect and the builder
 * of the daily sheet therefore have to agree on the name "classe".
 */
#include "ui/screens/school/SchoolScreens.h"

#include "ui/runtime/Clock.h"
#include "ui/screens/school/RollCallScreens.h"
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

// An access rule pairs a role group with the address a user outside that group is sent to, here
// the root.
const Access schoolStaff{RoleGroup::SchoolStaff, QStringLiteral("/")};
// Narrower than schoolStaff: the slot roll call looks lessons up by teacher id, so its routes ask
// for a teacher with a profile.
const Access teacherWithProfile{RoleGroup::TeacherWithProfile, QStringLiteral("/")};
// The timetable's editing screens: anyone outside the direction lands on the grid.
const Access direction{RoleGroup::Direction, QStringLiteral("/emploi-du-temps/grille")};

// The route is left unnamed because the chooser takes nothing from the address; the parameter
// stays so that the function fits the same factory member as rollCallSheet.
QWidget* rollCallChooser(shell::AppContext& context, const Route&) {
    // No parent is passed here, so the caller has to take charge of the returned widget.
    return new RollCallChooser(context);
}

// Reads the class and the day from the query. With "classe=c1" and no date, the sheet opens for
// class c1 on today's date.
QWidget* rollCallSheet(shell::AppContext& context, const Route& route) {
    // A missing class becomes an empty string here; sheetNeedsClass, set on the same route, is
    // what turns such an address away.
    const QString classe = route.queryValue(QStringLiteral("classe")).value_or(QString());
    QString date = route.queryValue(QStringLiteral("date")).value_or(QString());
    // Tests for emptiness after value_or, so that "date=" and no date at all both fall back to
    // today. The application clock comes first, and the system date serves when the context has
    // none.
    if (date.isEmpty())
        date = context.clock ? context.clock->today() : QDate::currentDate().toString(Qt::ISODate);
    return new RollCallSheet(context, classe, date);
}

// A sheet without a class has nothing to call: back to the choice.
std::optional<QString> sheetNeedsClass(const Route& route) {
    // "/appel/feuille" and "/appel/feuille?classe=" are treated alike: both lead back to the
    // chooser.
    if (route.queryValue(QStringLiteral("classe")).value_or(QString()).isEmpty())
        return QStringLiteral("/appel");
    // No value means no redirect, and the sheet opens at the address asked for.
    return std::nullopt;
}

// The place orders the card among those of its own kind, whatever its position in the list below:
// the teacher cards appear there as 1, 4, 2, 3. A new card needs a number not yet used for that
// kind. The texts hold accented letters, hence fromUtf8.
HomeCard teacherCard(int place, const char* title, const char* text, const QString& icon) {
    return {HomeKind::Enseignant, place, QString::fromUtf8(title), QString::fromUtf8(text), icon};
}
// Numbered separately from the teacher cards, so place 1 exists once in each kind.
HomeCard schoolLifeCard(int place, const char* title, const char* text, const QString& icon) {
    return {HomeKind::VieScolaire, place, QString::fromUtf8(title), QString::fromUtf8(text), icon};
}

} // namespace

// The refusal address of the direction rule, the timetable grid, is registered here without an
// access rule of its own. Giving it the direction rule would send refused users back to the page
// that refuses them.
void registerSchoolScreens(shell::ScreenRegistry& registry) {
    namespace icons = shell::icons;
    // Designated initializers must follow the order in which ScreenDescriptor declares its
    // members, and a member left out keeps its default. "seance/nouvelle" also has the shape of
    // "seance/:id", so the literal address is listed before the pattern; keep that order unless
    // the registry is known to prefer literals.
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
         .cards = {teacherCard(1, "Appel par créneau", "Faire l’appel de votre séance",
                               icons::clipboardCheck)}},
        {.pattern = QStringLiteral("/appel-creneau/liste"),
         .title = QStringLiteral("Séances du jour"),
         .access = teacherWithProfile},
        {.pattern = QStringLiteral("/appel-creneau/feuille"),
         .title = QStringLiteral("Feuille d'appel de la séance"),
         .access = teacherWithProfile},
        // Grades and teaching records.
        {.pattern = QStringLiteral("/cahier-texte"),
         .title = QStringLiteral("Cahier de textes"),
         .cards = {teacherCard(4, "Cahier de textes", "Publier devoirs et leçons", icons::bookmarkBook)}},
        {.pattern = QStringLiteral("/pedagogie"),
         .title = QStringLiteral("Grille de notes"),
         .cards = {teacherCard(2, "Grille de notes", "Saisir ou corriger des notes", icons::penLine)}},
        {.pattern = QStringLiteral("/bulletins"), .title = QStringLiteral("Bulletins")},
        {.pattern = QStringLiteral("/certificats"), .title = QStringLiteral("Certificats")},
        // Timetable.
        {.pattern = QStringLiteral("/emploi-du-temps"),
         .title = QStringLiteral("Emploi du temps"),
         .cards = {teacherCard(3, "Emploi du temps", "Consulter votre EDT", icons::calendarDays)}},
        {.pattern = QStringLiteral("/emploi-du-temps/grille"), .title = QStringLiteral("Grille par classe")},
        {.pattern = QStringLiteral("/emploi-du-temps/seance/nouvelle"),
         .title = QStringLiteral("Nouvelle séance"),
         .access = direction},
        {.pattern = QStringLiteral("/emploi-du-temps/seance/:id"),
         .title = QStringLiteral("Modifier la séance"),
         .access = direction},
        {.pattern = QStringLiteral("/emploi-du-temps/creneaux"),
         .title = QStringLiteral("Créneaux horaires"),
         .access = direction},
        {.pattern = QStringLiteral("/emploi-du-temps/salles"),
         .title = QStringLiteral("Salles"),
         .access = direction},
        {.pattern = QStringLiteral("/emploi-du-temps/plages"),
         .title = QStringLiteral("Plages par classe"),
         .access = direction},
        // Staff clock-in, leave and substitutions.
        {.pattern = QStringLiteral("/pointage"), .title = QStringLiteral("Pointage du personnel")},
        {.pattern = QStringLiteral("/conges"), .title = QStringLiteral("Congés")},
        {.pattern = QStringLiteral("/suppleances"), .title = QStringLiteral("Suppléances")},
        // School-life records.
        {.pattern = QStringLiteral("/justifications"),
         .title = QStringLiteral("Justifications d'absence"),
         .cards = {schoolLifeCard(2, "Justifier une absence", "Enregistrer un motif d’absence",
                                  icons::fileCheck)}},
        {.pattern = QStringLiteral("/billets-reprise"), .title = QStringLiteral("Billets de reprise")},
        {.pattern = QStringLiteral("/sorties-anticipees"),
         .title = QStringLiteral("Sorties anticipées"),
         .cards = {schoolLifeCard(3, "Sorties anticipées", "Autoriser une sortie exceptionnelle",
                                  icons::doorOpen)}},
        {.pattern = QStringLiteral("/infirmerie"),
         .title = QStringLiteral("Infirmerie"),
         .cards = {schoolLifeCard(4, "Infirmerie", "Saisir une visite ou un soin", icons::heartPulse)}},
        {.pattern = QStringLiteral("/internat"), .title = QStringLiteral("Internat")},
        {.pattern = QStringLiteral("/signalement"), .title = QStringLiteral("Signalement")},
        // Class documents.
        {.pattern = QStringLiteral("/cartes-scolaires"), .title = QStringLiteral("Cartes scolaires")},
        {.pattern = QStringLiteral("/fiche-classe"), .title = QStringLiteral("Fiche de classe")},
        {.pattern = QStringLiteral("/plan-classe"), .title = QStringLiteral("Plan de classe")},
        {.pattern = QStringLiteral("/emargement"), .title = QStringLiteral("Feuille d'émargement")},
        // Exams and class councils.
        {.pattern = QStringLiteral("/examens"), .title = QStringLiteral("Examens")},
        {.pattern = QStringLiteral("/conseils-classe"), .title = QStringLiteral("Conseils de classe")},
    });
}

} // namespace brevaro::screens::school
