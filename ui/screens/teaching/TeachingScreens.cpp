/*
 * Fills the screen registry with the teaching routes, each made of a path, a French title and a
 * factory that creates the screen. The factories are instances of one template, so a screen has to
 * be constructible from the application context alone. Two routes, the logbook and the grade grid,
 * also bring a home card of the Enseignant kind.
 */
#include "ui/screens/teaching/TeachingScreens.h"

#include "ui/screens/teaching/CertificateScreen.h"
#include "ui/screens/teaching/ClassSheetScreen.h"
#include "ui/screens/teaching/CouncilScreen.h"
#include "ui/screens/teaching/ExamScreen.h"
#include "ui/screens/teaching/GradeGridScreen.h"
#include "ui/screens/teaching/IdentityCardScreen.h"
#include "ui/screens/teaching/LogbookScreen.h"
#include "ui/screens/teaching/ReportCardScreen.h"
#include "ui/screens/teaching/SeatingScreen.h"
#include "ui/screens/teaching/SignInSheetScreen.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/FrameIcons.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::teaching {

using shell::HomeCard;
using shell::HomeKind;
using shell::Route;
using shell::ScreenDescriptor;

namespace {

// The unnamed Route is there to fit the factory's signature; these screens take nothing from it.
// No parent is passed to the new widget, so whoever calls the factory has to take charge of it.
template <typename S> QWidget* build(shell::AppContext& context, const Route&) {
    return new S(context);
}

// The texts come as plain char literals and are decoded as UTF-8 here, which keeps accents such as
// the ç of "leçons" intact.
HomeCard teacherCard(int place, const char* title, const char* text, const QString& icon) {
    return {HomeKind::Enseignant, place, QString::fromUtf8(title), QString::fromUtf8(text), icon};
}

} // namespace

// Designated initialisers must follow the field order of ScreenDescriptor: pattern, title,
// factory, then cards. A route that names no cards leaves that field at its default and is
// registered all the same.
void registerTeachingScreens(shell::ScreenRegistry& registry) {
    namespace icons = shell::icons;
    // None of these checks the role: the menus decide who is offered them.
    registry.add(QList<ScreenDescriptor>{
        // Grades and teaching records.
        {.pattern = QStringLiteral("/cahier-texte"),
         .title = QStringLiteral("Cahier de textes"),
         .factory = build<LogbookScreen>,
         .cards = {teacherCard(4, "Cahier de textes", "Publier devoirs et leçons", icons::bookmarkBook)}},
        {.pattern = QStringLiteral("/pedagogie"),
         .title = QStringLiteral("Grille de notes"),
         .factory = build<GradeGridScreen>,
         .cards = {teacherCard(2, "Grille de notes", "Saisir ou corriger des notes", icons::penLine)}},
        {.pattern = QStringLiteral("/bulletins"),
         .title = QStringLiteral("Bulletins"),
         .factory = build<ReportCardScreen>},
        {.pattern = QStringLiteral("/certificats"),
         .title = QStringLiteral("Certificats"),
         .factory = build<CertificateScreen>},
        // Class documents.
        {.pattern = QStringLiteral("/cartes-scolaires"),
         .title = QStringLiteral("Cartes scolaires"),
         .factory = build<IdentityCardScreen>},
        {.pattern = QStringLiteral("/fiche-classe"),
         .title = QStringLiteral("Fiche de classe"),
         .factory = build<ClassSheetScreen>},
        {.pattern = QStringLiteral("/plan-classe"),
         .title = QStringLiteral("Plan de classe"),
         .factory = build<SeatingScreen>},
        {.pattern = QStringLiteral("/emargement"),
         .title = QStringLiteral("Feuille d'émargement"),
         .factory = build<SignInSheetScreen>},
        // Exams and class councils.
        {.pattern = QStringLiteral("/examens"), .title = QStringLiteral("Examens"), .factory = build<ExamScreen>},
        {.pattern = QStringLiteral("/conseils-classe"),
         .title = QStringLiteral("Conseils de classe"),
         .factory = build<CouncilScreen>},
    });
}

} // namespace brevaro::screens::teaching
