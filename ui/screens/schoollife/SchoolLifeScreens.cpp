/*
 * Puts the staff and school-life screens into the application's screen registry.
 * registerSchoolLifeScreens hands over one list of descriptors, each tying a path and a title to a
 * factory, and some adding a card for the home page. The factories are instances of one template
 * that turns a plain "make this screen" function into the signature the registry calls. Nothing is
 * built at registration: a widget comes into being when its factory is called with the context.
 */
#include "ui/screens/schoollife/SchoolLifeScreens.h"

#include "ui/screens/schoollife/ClockInScreen.h"
#include "ui/screens/schoollife/RegisterScreens.h"
#include "ui/shell/frame/FrameIcons.h"
#include "ui/shell/frame/ScreenRegistry.h"

namespace brevaro::screens::schoollife {

using shell::HomeCard;
using shell::HomeKind;
using shell::Route;
using shell::ScreenDescriptor;

namespace {

// Fixes the group, so a caller gives just the place within it. The texts hold accented letters and
// come as plain char literals, hence fromUtf8.
HomeCard schoolLifeCard(int place, const char* title, const char* text, const QString& icon) {
    return {HomeKind::VieScolaire, place, QString::fromUtf8(title), QString::fromUtf8(text), icon};
}

// The routes take no parameters.
template <QWidget* (*make)(shell::AppContext&)>
QWidget* screen(shell::AppContext& context, const Route&) {
    // make is a template argument, so each screen gets its own plain function and no capturing
    // lambda is needed.
    return make(context);
}

// A constructor's address can't be taken, so this function gives the template something to point
// at.
QWidget* newClockInScreen(shell::AppContext& context) {
    return new ClockInScreen(context);
}

} // namespace

// Open to every signed-in user: the server's menu decides who is offered them.
void registerSchoolLifeScreens(shell::ScreenRegistry& registry) {
    namespace icons = shell::icons;
    // Designated initializers must follow the order in which ScreenDescriptor declares its fields.
    // An entry without .cards has no home card from here.
    registry.add(QList<ScreenDescriptor>{
        {.pattern = QStringLiteral("/pointage"),
         .title = QStringLiteral("Pointage du personnel"),
         .factory = screen<newClockInScreen>},
        {.pattern = QStringLiteral("/conges"),
         .title = QStringLiteral("Congés"),
         .factory = screen<newLeaveScreen>},
        {.pattern = QStringLiteral("/suppleances"),
         .title = QStringLiteral("Suppléances"),
         .factory = screen<newSubstitutionScreen>},
        {.pattern = QStringLiteral("/justifications"),
         .title = QStringLiteral("Justifications d'absence"),
         .factory = screen<newJustificationScreen>,
         .cards = {schoolLifeCard(2, "Justifier une absence", "Enregistrer un motif d’absence",
                                  icons::fileCheck)}},
        {.pattern = QStringLiteral("/billets-reprise"),
         .title = QStringLiteral("Billets de reprise"),
         .factory = screen<newReadmissionScreen>},
        {.pattern = QStringLiteral("/sorties-anticipees"),
         .title = QStringLiteral("Sorties anticipées"),
         .factory = screen<newDepartureScreen>,
         .cards = {schoolLifeCard(3, "Sorties anticipées", "Autoriser une sortie exceptionnelle",
                                  icons::doorOpen)}},
        {.pattern = QStringLiteral("/infirmerie"),
         .title = QStringLiteral("Infirmerie"),
         .factory = screen<newInfirmaryScreen>,
         .cards = {schoolLifeCard(4, "Infirmerie", "Saisir une visite ou un soin", icons::heartPulse)}},
        {.pattern = QStringLiteral("/internat"),
         .title = QStringLiteral("Internat"),
         .factory = screen<newBoardingScreen>},
        {.pattern = QStringLiteral("/signalement"),
         .title = QStringLiteral("Signalement"),
         .factory = screen<newReportScreen>},
    });
}

} // namespace brevaro::screens::schoollife
