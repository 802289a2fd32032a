/*
 * Ties the addresses of the enrolment, pre-enrolment, school intake and class confirmation screens
 * to the functions that create them. A single registration call hands the registry a list of
 * descriptors, and a screen is built later, when its factory is called with the context and the
 * route. Small factory functions adapt the differing constructors to that one signature.
 */
#include "ui/screens/enrolment/EnrolmentScreens.h"

#include "ui/screens/enrolment/EnrolmentWizard.h"
#include "ui/screens/enrolment/IntakeScreens.h"
#include "ui/screens/enrolment/PreEnrolmentSubmission.h"
#include "ui/screens/enrolment/PreEnrolmentWizard.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::enrolment {

using shell::Route;
using shell::ScreenDescriptor;

namespace {

// Serves the screens that need nothing from the address, which is why the route has no name. Each
// instantiation is an ordinary function that fits the factory field. The widget is created without
// a parent, so the caller must give it an owner.
template <typename S> QWidget* build(shell::AppContext& context, const Route&) {
    return new S(context);
}

// Turns the query into the constructor's flag. The match is exact: "pending=1" gives true, while
// "pending=true" or no value at all gives false.
QWidget* followUp(shell::AppContext& context, const Route& route) {
    return new PreEnrolmentFollowUp(context,
                                    route.queryValue(QStringLiteral("pending")) == QStringLiteral("1"));
}

// Serves the screens about one record. The name "id" must match the ":id" segment in the pattern:
// for "/educateur/rentree/42" the screen receives "42", as text. A pattern that names its segment
// differently would not supply this value.
template <typename S> QWidget* buildFor(shell::AppContext& context, const Route& route) {
    return new S(context, route.param(QStringLiteral("id")));
}

} // namespace

// Must run before a route to one of these screens is opened, since the registry learns their
// addresses here.
void registerEnrolmentScreens(shell::ScreenRegistry& registry) {
    // Both wizards are for the school staff; anyone else goes home.
    const shell::Access schoolStaff{shell::RoleGroup::SchoolStaff, QStringLiteral("/")};
    // The steps of one wizard share a title, so the name stays the same while the user moves from
    // step to step.
    const QString enrolment = QStringLiteral("Inscription");
    const QString preEnrolment = QStringLiteral("Préinscription");
    // The fields are named, so an omitted one keeps its default; that is how the last five entries
    // go without an access rule. Named initializers must follow the order in which the descriptor
    // declares its fields. When adding a wizard step, set the access explicitly, because leaving
    // it out compiles without complaint.
    registry.add(QList<ScreenDescriptor>{
        {.pattern = kIdentityAddress,
         .title = enrolment,
         .access = schoolStaff,
         .factory = build<IdentityStep>},
        {.pattern = kClassAddress,
         .title = enrolment,
         .access = schoolStaff,
         .factory = build<ClassContactStep>},
        {.pattern = kConfirmationAddress,
         .title = enrolment,
         .access = schoolStaff,
         .factory = build<ConfirmationStep>},
        {.pattern = QStringLiteral("/preinscriptions"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyIdentityStep>},
        {.pattern = QStringLiteral("/preinscriptions/origine"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyOriginStep>},
        {.pattern = QStringLiteral("/preinscriptions/niveau"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyLevelStep>},
        {.pattern = QStringLiteral("/preinscriptions/statut"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyStatusStep>},
        {.pattern = QStringLiteral("/preinscriptions/tuteur"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyGuardianStep>},
        {.pattern = QStringLiteral("/preinscriptions/complements"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyExtrasStep>},
        {.pattern = QStringLiteral("/preinscriptions/acces"),
         .title = preEnrolment,
         .access = schoolStaff,
         .factory = build<FamilyAccessStep>},
        {.pattern = kFollowUpAddress,
         .title = QStringLiteral("Suivi préinscription"),
         .access = schoolStaff,
         .factory = followUp},
        // The intake and the confirmation leave the access to the menu and the server.
        {.pattern = intake::kListAddress, .title = QStringLiteral("Rentrée"), .factory = build<IntakeListScreen>},
        {.pattern = intake::kNewFileAddress,
         .title = QStringLiteral("Nouvelle fiche de rentrée"),
         .factory = build<NewFileScreen>},
        {.pattern = QStringLiteral("/educateur/rentree/:id"),
         .title = QStringLiteral("Fiche de rentrée"),
         .factory = buildFor<FileScreen>},
        {.pattern = intake::kConfirmListAddress,
         .title = QStringLiteral("Classes à confirmer"),
         .factory = build<ConfirmationListScreen>},
        {.pattern = QStringLiteral("/director/classes-a-confirmer/:id"),
         .title = QStringLiteral("Confirmation de classe"),
         .factory = buildFor<ConfirmClassScreen>},
    });
}

} // namespace brevaro::screens::enrolment
