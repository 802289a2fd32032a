/*
 * Lets the user grant a delegation to an employee and lists the ones already stored. The
 * constructor builds the form and the table, sets the default dates and asks for a load; load()
 * fills the employee choices and the table from the local store. Submitting the form runs grant(),
 * which checks the input, writes the record through the sync engine and reloads, so the new row
 * reaches the table by way of the store and not by a direct insert. Refusals, write failures and
 * successes are all reported on the screen's banner.
 */
#include "ui/screens/organisation/GovernanceScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/Clock.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/Roles.h"

#include <QDateTime>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::organisation {

namespace {

// Delegations last 2160 hours (90 days) unless the direction says otherwise.
constexpr qint64 kDefaultDelegationSeconds = 2160LL * 3600;

// A code with no known label is shown as stored, so the column still says something for it.
QString perimeterText(const GrantedDelegation& d) {
    return shell::delegationLabel(d.typeDelegation).value_or(d.typeDelegation);
}

} // namespace

GovernanceScreen::GovernanceScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(context,
                     {QStringLiteral("🛡️ Gouvernance Équipe & Délégations"),
                      QStringLiteral("Délégation de responsabilités opérationnelles (caisse, recouvrement, "
                                     "négociation) à l'équipe locale."),
                      QStringLiteral("Erreur chargement délégations:")},
                     parent) {
    banner()->setAutoClearDelay(5000);

    auto* formCard = new kit::Card(QStringLiteral("Octroyer une délégation"));
    auto* form = new kit::Form;
    m_employee = new kit::Selector(QStringLiteral("Collaborateur bénéficiaire"));
    // The screen gives its own refusals, so no row is left to the form's check.
    form->addRow(QStringLiteral("Collaborateur bénéficiaire *"), m_employee);
    m_perimeter = new kit::Selector(QStringLiteral("Périmètre délégué"));
    // The label is what the user sees; the code is what grant() stores and perimeterText() later
    // turns back into a label.
    for (const shell::Delegation& d : shell::delegations())
        m_perimeter->addOption(d.label, d.code);
    form->addRow(QStringLiteral("Périmètre délégué *"), m_perimeter);
    m_start = new kit::DateField(QStringLiteral("Date d'effet (Début)"));
    m_end = new kit::DateField(QStringLiteral("Date d'expiration (Fin)"));
    form->addRowPair(QStringLiteral("Date d'effet (Début)"), m_start, false,
                     QStringLiteral("Date d'expiration (Fin)"), m_end, false);
    m_motive = new QLineEdit;
    m_motive->setPlaceholderText(
        QStringLiteral("ex: Remplacement du régisseur principal / Renfort période d'inscriptions"));
    form->addRow(QStringLiteral("Motif / Décision de nomination"), m_motive);
    m_grant = kit::makeButton(QStringLiteral("Octroyer la Délégation"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_grant);
    formCard->addWidget(form);
    body()->addWidget(formCard);

    // Uses the context's clock when there is one, so the proposed dates follow it, and the system
    // time otherwise.
    const QDateTime now = context.clock ? context.clock->now() : QDateTime::currentDateTimeUtc();
    m_start->setIsoValue(common::today(context));
    // Adds the 90 days in UTC and keeps only the date: from 2025-09-15 at 10:00 UTC the field
    // proposes 2025-12-14.
    m_end->setIsoValue(now.toUTC().addSecs(kDefaultDelegationSeconds).date().toString(Qt::ISODate));

    m_listCard = new kit::Card(QStringLiteral("Délégations fonctionnelles actives"));
    // The order of these entries sets the column numbers used below. The model is a child of the
    // screen because a Qt view does not own the model it is given.
    m_model = new kit::RecordsModel<GrantedDelegation>(
        {{QStringLiteral("Collaborateur"), [](const GrantedDelegation& d) { return d.employeeName; }},
         {QStringLiteral("Périmètre"), perimeterText},
         {QStringLiteral("Période"),
          [](const GrantedDelegation& d) {
              return QStringLiteral("Du ") + d.dateDebut + QStringLiteral(" au ") + d.dateFin;
          },
          {},
          kit::ColumnLook::Mono},
         // Every stored delegation reads as active, its end date passed or not.
         {QStringLiteral("Statut"), [](const GrantedDelegation&) { return QStringLiteral("Active"); },
          [](const GrantedDelegation&) { return std::optional(kit::Tone::Green); }},
         {QStringLiteral("Synchro"),
          [](const GrantedDelegation& d) { return kit::RecentRecordsCard::deliveredMark(d.synced); }}},
        this);
    m_table = new kit::RecordsView;
    m_table->setModel(m_model);
    // Column 3 is "Statut", counting from 0; moving a column in the model means changing this
    // number too.
    m_table->setItemDelegateForColumn(3, new kit::PillDelegate(m_table));
    m_table->setFitToRows(true);
    m_table->setColumnStretch(0);
    m_listCard->addWidget(m_table);
    // Starts hidden; load() shows the card once there is at least one delegation to list.
    m_listCard->hide();
    body()->addWidget(m_listCard);
    body()->addStretch(1);

    connect(form, &kit::Form::submitted, this, &GovernanceScreen::grant);
    // Runs after the selector, the model and the card exist, since load() fills all three.
    reload();
}

// Rebuilds both the choices and the table on each run, so a reload after a grant picks up
// employees and delegations together.
QCoro::Task<> GovernanceScreen::load() {
    QList<QPair<QString, QString>> options;
    // The name and role only make up the label; the employee's id is the option's value and is
    // what a grant stores.
    for (const Employee& e : readEmployees(common::localDb(context())))
        options.append({e.fullName() + QStringLiteral(" (") +
                            (e.role.isEmpty() ? QStringLiteral("Personnel") : e.role) + QLatin1Char(')'),
                        e.id});
    m_employee->setOptions(options);
    const QList<GrantedDelegation> delegations = readDelegations(common::localDb(context()));
    m_model->setRows(delegations);
    m_listCard->setVisible(!delegations.isEmpty());
    co_return;
}

// Checks run before the write, and each refusal returns with the form left as it was. The
// perimeter is not checked here and is passed on as selected.
void GovernanceScreen::grant() {
    if (m_employee->value().isEmpty()) {
        banner()->showBriefly(kit::Banner::Kind::Error,
                              QStringLiteral("Veuillez sélectionner un collaborateur."));
        return;
    }
    // ISO dates sort as text in date order, for example "2025-09-30" before "2025-10-01", so no
    // parsing is needed. Equal dates pass, which allows a delegation of one day.
    if (m_end->isoValue() < m_start->isoValue()) {
        banner()->showBriefly(kit::Banner::Kind::Error,
                              QStringLiteral("La date d'expiration ne peut pas précéder la date d'effet."));
        return;
    }
    QString motive = m_motive->text().trimmed();
    // The motive is optional in the form, but the record always gets a text: blanks alone are
    // trimmed away and replaced by this default.
    if (motive.isEmpty())
        motive = QStringLiteral("Délégation fonctionnelle");
    try {
        createDelegation(common::syncEngine(context()), {m_employee->value(), m_perimeter->value(),
                                                         m_start->isoValue(), m_end->isoValue(), motive});
    } catch (const std::exception& e) {
        // The exact cause goes to the log, while the user gets the common message. Returning here
        // keeps the motive typed, so the grant can be tried again.
        qWarning().noquote() << "Erreur octroi délégation:" << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        return;
    }
    banner()->showSuccess(QStringLiteral("✅ Délégation fonctionnelle accordée et enregistrée."));
    // Only the motive is cleared by hand; the dates stay, ready for another grant.
    m_motive->clear();
    reload();
}

} // namespace brevaro::screens::organisation
