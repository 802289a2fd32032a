/*
 * Lets staff pick a class and a meal date, then tap students to record or cancel a meal. The
 * constructor hands RollScreen its wording, builds the selectors and places the roll under them.
 * load() fills the class list and calls readRoll(), which comes back to readCurrent() for the
 * students and their states. A tap handled by RollScreen ends in recordTap(), which writes the
 * date and menu shown at that moment.
 */
#include "ui/screens/services/CanteenScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"

#include <QLabel>
#include <QLineEdit>

namespace brevaro::screens::services {

CanteenScreen::CanteenScreen(shell::AppContext& context, QWidget* parent)
    : RollScreen(
          context,
          {QStringLiteral("🍽️ Cantine & Restauration Scolaire"),
           QStringLiteral("Pointage en temps réel des élèves au réfectoire et suivi des repas hors-ligne."),
           QStringLiteral("Erreur chargement cantine:"), true, false},
          {{QStringLiteral("✅"), QStringLiteral("repas servi"), QStringLiteral("repas non pointé")},
           QStringLiteral("%1 repas servis aujourd'hui"),
           QStringLiteral("✅ Repas validé pour cet élève."),
           QStringLiteral("⚪ Pointage repas annulé."),
           QStringLiteral("Erreur pointage cantine:"),
           QStringLiteral("Erreur chargement cantine:")},
          parent) {
    auto* selectors = new kit::Card;
    auto* form = new kit::Form;
    m_class = new kit::Selector(QStringLiteral("Classe"));
    m_date = new kit::DateField(QStringLiteral("Date du repas"));
    // Set before the signals are connected below, so this first value starts no readRoll() of its
    // own.
    m_date->setIsoValue(common::today(context));
    m_menu = new QLineEdit(kDefaultMenu);
    m_menu->setAccessibleName(QStringLiteral("Menu servi"));
    form->addRowPair(QStringLiteral("Classe :"), m_class, false, QStringLiteral("Date du repas :"), m_date,
                     false);
    form->addRow(QStringLiteral("Menu servi :"), m_menu);
    selectors->addWidget(form);
    body()->addWidget(selectors);
    body()->addWidget(
        common::cardLine(QStringLiteral("Cliquez sur un élève pour pointer son repas :"), "secondary"));
    placeRoll(QStringLiteral("Élèves de la classe"));

    // The roll follows the class and the date: a tap always starts from the
    // state of the meal it records.
    connect(m_class, &kit::Selector::valueChanged, this, &CanteenScreen::readRoll);
    connect(m_date, &kit::DateField::isoValueChanged, this, &CanteenScreen::readRoll);
    // Called here and not in RollScreen's constructor because load() is virtual: while the base is
    // being built, this class's override cannot be reached.
    reload();
}

QCoro::Task<> CanteenScreen::load() {
    QList<QPair<QString, QString>> options;
    for (const SchoolClass& c : readClasses(common::localDb(context())))
        options.append({c.name, c.id});
    {
        // Without the blocker, a value change while the options are replaced would run readRoll()
        // here and again just below.
        const QSignalBlocker quiet(m_class);
        m_class->setOptions(options);
    }
    readRoll();
    co_return;
}

std::pair<QList<Pupil>, RollState> CanteenScreen::readCurrent() {
    const store::DbService& db = common::localDb(context());
    const QString classId = m_class->value();
    // With no class chosen the card list is empty, but the meals are still read, so the counter
    // keeps the school's total for the date.
    return {classId.isEmpty() ? QList<Pupil>{} : readPupilsOfClass(db, classId),
            readMeals(db, m_date->isoValue())};
}

void CanteenScreen::recordTap(const QString& studentId, bool marked) {
    recordMeal(common::syncEngine(context()), {studentId, m_date->isoValue(), m_menu->text(), marked});
}

} // namespace brevaro::screens::services
