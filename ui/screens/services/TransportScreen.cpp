/*
 * Supplies the transport side of a roll of students: the fields that describe a ride, the pupils
 * to list and the write for a tap. load() reads the whole school once into m_pupils; readCurrent()
 * then pairs that list with the ride states of the selected date and trip. recordTap() takes the
 * field values at the moment of the tap, so changing a field affects later taps only.
 */
#include "ui/screens/services/TransportScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"

#include <QLineEdit>

namespace brevaro::screens::services {

TransportScreen::TransportScreen(shell::AppContext& context, QWidget* parent)
    : RollScreen(
          context,
          {QStringLiteral("🚌 Transport Scolaire & Ramassage"),
           QStringLiteral("Pointage de la montée et descente des élèves dans les cars scolaires en mode "
                          "déconnecté."),
           QStringLiteral("Erreur chargement transport:"), true, false},
          {{QStringLiteral("🚌"), QStringLiteral("à bord"), QStringLiteral("non pointé")},
           QStringLiteral("%1 élèves montés à bord"),
           QStringLiteral("✅ Montée à bord enregistrée."),
           QStringLiteral("⚪ Pointage transport annulé."),
           QStringLiteral("Erreur pointage transport:"),
           QStringLiteral("Erreur chargement transport:")},
          parent) {
    auto* selectors = new kit::Card;
    auto* form = new kit::Form;
    m_line = new kit::Selector(QStringLiteral("Ligne de bus"));
    for (const QString& line : busLines())
        m_line->addOption(line, line);
    // The stop is free text with a starting value, and recordTap() passes it on as typed, without
    // trimming.
    m_stop = new QLineEdit(kDefaultStop);
    m_stop->setAccessibleName(QStringLiteral("Arrêt de bus"));
    m_trip = new kit::Selector(QStringLiteral("Trajet"));
    for (const auto& [code, label] : trips())
        m_trip->addOption(label, code);
    // The date is set before its signal is connected, so this first value does not trigger a read
    // of the roll.
    m_date = new kit::DateField(QStringLiteral("Date"));
    m_date->setIsoValue(common::today(context));
    form->addRowPair(QStringLiteral("Ligne de bus :"), m_line, false, QStringLiteral("Arrêt de bus :"),
                     m_stop, false);
    form->addRowPair(QStringLiteral("Trajet :"), m_trip, false, QStringLiteral("Date :"), m_date, false);
    selectors->addWidget(form);
    body()->addWidget(selectors);

    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Rechercher un élève pour pointer..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher un élève pour pointer"));
    m_search->setClearButtonEnabled(true);
    body()->addWidget(m_search);
    placeRoll(QStringLiteral("Élèves de l'établissement"));

    // The states shown are those of the trip and date a tap would record.
    connect(m_trip, &kit::Selector::valueChanged, this, &TransportScreen::readRoll);
    // Line and stop have no such connection, because readRides() takes only the date and trip:
    // changing the bus line leaves the displayed states as they are.
    connect(m_date, &kit::DateField::isoValueChanged, this, &TransportScreen::readRoll);
    // Searching only filters the model and does not go back to the database.
    connect(m_search, &QLineEdit::textChanged, rollModel(), &RollModel::setFilter);
    reload();
}

QCoro::Task<> TransportScreen::load() {
    // Must come before readRoll(), since readCurrent() hands out m_pupils as it stands. Later
    // changes of trip or date reuse this list and read only the rides.
    m_pupils = readAllPupils(common::localDb(context()));
    readRoll();
    co_return;
}

std::pair<QList<Pupil>, RollState> TransportScreen::readCurrent() {
    return {m_pupils, readRides(common::localDb(context()), m_date->isoValue(), m_trip->value())};
}

// Cancelling also writes a new row, with estPresent false, rather than removing the earlier one;
// the latest row decides the state. A failed write throws out of here to the caller.
void TransportScreen::recordTap(const QString& studentId, bool marked) {
    recordRide(common::syncEngine(context()),
               {studentId, m_line->value(), m_stop->text(), m_trip->value(), m_date->isoValue(), marked});
}

} // namespace brevaro::screens::services
