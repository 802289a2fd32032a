#include "ui/screens/services/CanteenScreen.h"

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

CanteenScreen::CanteenScreen(runtime::AppContext& context, QWidget* parent)
    : kit::Screen(context,
                  {QStringLiteral("🍽️ Cantine & Restauration Scolaire"),
                   QStringLiteral("Pointage en temps réel des élèves au réfectoire et suivi des repas hors-ligne."),
                   QStringLiteral("Erreur chargement cantine:"), true, false},
                  parent) {
    banner()->setAutoClearAll(true);
    banner()->setAutoClearDelay(2000);
    m_counter = common::cardLine({}, "sectionTitle");
    header()->addAction(m_counter);

    auto* selectors = new kit::Card;
    auto* form = new kit::Form;
    m_class = new kit::Selector(QStringLiteral("Classe"));
    m_date = new kit::DateField(QStringLiteral("Date du repas"));
    m_date->setIsoValue(common::today(context));
    m_menu = new QLineEdit(kDefaultMenu);
    m_menu->setAccessibleName(QStringLiteral("Menu servi"));
    form->addRowPair(QStringLiteral("Classe :"), m_class, false, QStringLiteral("Date du repas :"), m_date, false);
    form->addRow(QStringLiteral("Menu servi :"), m_menu);
    selectors->addWidget(form);
    body()->addWidget(selectors);

    body()->addWidget(common::cardLine(QStringLiteral("Cliquez sur un élève pour pointer son repas :"), "secondary"));
    m_model = new RollModel({QStringLiteral("✅"), QStringLiteral("repas servi"), QStringLiteral("repas non pointé")},
                            this);
    m_view = new RollView(m_model);
    m_view->setAccessibleName(QStringLiteral("Élèves de la classe"));
    body()->addWidget(m_view, 1);

    // The roll follows the class and the date: a tap always starts from the
    // state of the meal it records.
    connect(m_class, &kit::Selector::valueChanged, this, &CanteenScreen::readRoll);
    connect(m_date, &kit::DateField::isoValueChanged, this, &CanteenScreen::readRoll);
    connect(m_view, &RollView::tapped, this, &CanteenScreen::tap);
    reload();
}

QCoro::Task<> CanteenScreen::load() {
    QList<QPair<QString, QString>> options;
    for (const SchoolClass& c : readClasses(common::localDb(context())))
        options.append({c.name, c.id});
    {
        const QSignalBlocker quiet(m_class);
        m_class->setOptions(options);
    }
    readRoll();
    co_return;
}

void CanteenScreen::readRoll() {
    const QString classId = m_class->value();
    try {
        const store::DbService& db = common::localDb(context());
        m_model->setRoll(classId.isEmpty() ? QList<Pupil>{} : readPupilsOfClass(db, classId),
                         readMeals(db, m_date->isoValue()));
    } catch (const std::exception& e) {
        showLoadFailure(QStringLiteral("Erreur chargement cantine:"), e);
    }
    updateCounter();
}

void CanteenScreen::updateCounter() {
    m_counter->setText(QStringLiteral("%1 repas servis aujourd'hui").arg(m_model->markedCount()));
}

void CanteenScreen::tap(const QString& studentId) {
    if (studentId.isEmpty())
        return;
    const bool served = !m_model->isMarked(studentId);
    try {
        recordMeal(common::syncEngine(context()), {studentId, m_date->isoValue(), m_menu->text(), served});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur pointage cantine:" << e.what();
        banner()->showError(common::kWriteFailedMessage);
        return;
    }
    m_model->setMarked(studentId, served);
    updateCounter();
    banner()->showSuccess(served ? QStringLiteral("✅ Repas validé pour cet élève.")
                                 : QStringLiteral("⚪ Pointage repas annulé."));
}

} // namespace brevaro::screens::services
