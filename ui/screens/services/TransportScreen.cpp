#include "ui/screens/services/TransportScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/runtime/AppContext.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/screens/services/RollView.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>

namespace brevaro::screens::services {

TransportScreen::TransportScreen(runtime::AppContext& context, QWidget* parent)
    : kit::Screen(context,
                  {QStringLiteral("🚌 Transport Scolaire & Ramassage"),
                   QStringLiteral("Pointage de la montée et descente des élèves dans les cars scolaires en mode "
                                  "déconnecté."),
                   QStringLiteral("Erreur chargement transport:"), true, false},
                  parent) {
    banner()->setAutoClearAll(true);
    banner()->setAutoClearDelay(2000);
    m_counter = common::cardLine({}, "sectionTitle");
    header()->addAction(m_counter);

    auto* selectors = new kit::Card;
    auto* form = new kit::Form;
    m_line = new kit::Selector(QStringLiteral("Ligne de bus"));
    for (const QString& line : busLines())
        m_line->addOption(line, line);
    m_stop = new QLineEdit(kDefaultStop);
    m_stop->setAccessibleName(QStringLiteral("Arrêt de bus"));
    m_trip = new kit::Selector(QStringLiteral("Trajet"));
    for (const auto& [code, label] : trips())
        m_trip->addOption(label, code);
    m_date = new kit::DateField(QStringLiteral("Date"));
    m_date->setIsoValue(common::today(context));
    form->addRowPair(QStringLiteral("Ligne de bus :"), m_line, false, QStringLiteral("Arrêt de bus :"), m_stop, false);
    form->addRowPair(QStringLiteral("Trajet :"), m_trip, false, QStringLiteral("Date :"), m_date, false);
    selectors->addWidget(form);
    body()->addWidget(selectors);

    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Rechercher un élève pour pointer..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher un élève pour pointer"));
    m_search->setClearButtonEnabled(true);
    body()->addWidget(m_search);

    m_model = new RollModel({QStringLiteral("🚌"), QStringLiteral("à bord"), QStringLiteral("non pointé")}, this);
    m_view = new RollView(m_model);
    m_view->setAccessibleName(QStringLiteral("Élèves de l'établissement"));
    body()->addWidget(m_view, 1);

    // The states shown are those of the trip and date a tap would record.
    connect(m_trip, &kit::Selector::valueChanged, this, &TransportScreen::readRoll);
    connect(m_date, &kit::DateField::isoValueChanged, this, &TransportScreen::readRoll);
    connect(m_search, &QLineEdit::textChanged, m_model, &RollModel::setFilter);
    connect(m_view, &RollView::tapped, this, &TransportScreen::tap);
    reload();
}

QCoro::Task<> TransportScreen::load() {
    m_pupils = readAllPupils(common::localDb(context()));
    readRoll();
    co_return;
}

void TransportScreen::readRoll() {
    try {
        m_model->setRoll(m_pupils, readRides(common::localDb(context()), m_date->isoValue(), m_trip->value()));
    } catch (const std::exception& e) {
        showLoadFailure(QStringLiteral("Erreur chargement transport:"), e);
    }
    updateCounter();
}

void TransportScreen::updateCounter() {
    m_counter->setText(QStringLiteral("%1 élèves montés à bord").arg(m_model->markedCount()));
}

void TransportScreen::tap(const QString& studentId) {
    if (studentId.isEmpty())
        return;
    const bool aboard = !m_model->isMarked(studentId);
    try {
        recordRide(common::syncEngine(context()),
                   {studentId, m_line->value(), m_stop->text(), m_trip->value(), m_date->isoValue(), aboard});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur pointage transport:" << e.what();
        banner()->showError(common::kWriteFailedMessage);
        return;
    }
    m_model->setMarked(studentId, aboard);
    updateCounter();
    banner()->showSuccess(aboard ? QStringLiteral("✅ Montée à bord enregistrée.")
                                 : QStringLiteral("⚪ Pointage transport annulé."));
}

} // namespace brevaro::screens::services
