/*
 * Records withdrawals and top-ups of the till and shows the latest ones under two totals. load()
 * fetches a single list of movements and uses it for both the totals and the history, so the cards
 * and the table agree. write() validates the amount and the reason, then passes a CashMovement and
 * the sync engine to CashOfficeStore. The movement's type, rather than the sign of its amount,
 * decides the direction everywhere: in the totals, the history and the success message.
 */
#include "ui/screens/finance/PettyCashScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <stdexcept>

namespace brevaro::screens::finance {

namespace {

using History = HistoryTable<CashMovement>;

// The order must match HistoryColumn in the header: the constructor sets delegates and the stretch
// through Type and Reason, and a column moved here alone would get the wrong drawing.
QList<History::Column> historyColumns() {
    return {
        {.header = QStringLiteral("Date"),
         .text =
             [](const CashMovement& m) {
                 // Converted to local time before the date is taken, so the day is the one on the
                 // desk's own calendar. A stamp of 23:30 UTC shows as the next day on a machine
                 // one hour ahead of UTC.
                 return runtime::formatShortDate(runtime::parseStoredTimestamp(m.createdAt).toLocalTime().date());
             }},
        {.header = QStringLiteral("Type"),
         .text = [](const CashMovement& m) { return m.isWithdrawal() ? QStringLiteral("Sortie") : QStringLiteral("Entrée"); },
         .tone = [](const CashMovement& m) { return std::optional(m.isWithdrawal() ? kit::Tone::Red : kit::Tone::Green); }},
        {.header = QStringLiteral("Motif & Bénéficiaire"),
         .text =
             [](const CashMovement& m) {
                 // The reason is the first line and the beneficiary, if there is one, the second;
                 // the column's LeadLineDelegate draws this text. Without a beneficiary the cell
                 // stays on one line.
                 return m.beneficiaire.isEmpty() ? m.motif : m.motif + QStringLiteral("\nPour : ") + m.beneficiaire;
             }},
        {.header = QStringLiteral("Montant"),
         .text =
             [](const CashMovement& m) {
                 // The sign is added from the type and the amount is formatted as stored, so an
                 // amount of 15000 gets a minus as a withdrawal and a plus as a top-up.
                 return (m.isWithdrawal() ? QStringLiteral("-") : QStringLiteral("+")) +
                        runtime::formatAmount(m.amount, runtime::Suffix::F);
             },
         .look = kit::ColumnLook::Figure},
        History::syncColumn(),
    };
}

} // namespace

// Any type other than kWithdrawal is worded as a top-up. The amount goes through formatNumber()
// because the template already carries the F.
QString PettyCashScreen::recordedMessage(const QString& type, qint64 amount) {
    return QStringLiteral("✅ Mouvement de caisse (%1) de %2 F enregistré.")
        .arg(type == CashMovement::kWithdrawal ? QStringLiteral("Décaissement") : QStringLiteral("Apport"),
             runtime::formatNumber(amount));
}

// Adds the history card, the totals and the form rows, then calls reload() last, since load() uses
// both tiles and the history without null checks.
PettyCashScreen::PettyCashScreen(shell::AppContext& context, QWidget* parent)
    : common::RecordFormScreen(
          context,
          Page{.title = QStringLiteral("💸 Petite Caisse & Mouvements de Fonds"),
               .subtitle = QStringLiteral("Enregistrer les menues dépenses (achats fournitures, avances) et apports "
                                          "de monnaie hors-ligne."),
               .loadFailureLine = QStringLiteral("Erreur chargement mouvements de caisse:"),
               .offlineBadge = false},
          Record{.formTitle = QStringLiteral("Nouveau mouvement de caisse"),
                 .submitText = QStringLiteral("Enregistrer le Mouvement de Caisse"),
                 .busyText = QStringLiteral("Enregistrement..."),
                 .failureLine = QStringLiteral("Erreur lors de l'enregistrement du mouvement de caisse:"),
                 .failureMessage = kFailureMessage},
          parent)
    , m_history(QStringLiteral("Derniers mouvements enregistrés"), historyColumns(), this) {
    formCard()->setSuccessDelay(5000);
    // A Qt view does not take ownership of its delegates, so each one gets the table as parent and
    // is destroyed with it.
    m_history.table()->setItemDelegateForColumn(Type, new kit::PillDelegate(m_history.table()));
    m_history.table()->setItemDelegateForColumn(Reason, new kit::LeadLineDelegate(m_history.table()));
    m_history.table()->setColumnStretch(Reason);
    body()->insertWidget(body()->count() - 1, m_history.card());
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_withdrawals = new kit::StatTile(QStringLiteral("Décaissements locaux récents"));
    m_topUps = new kit::StatTile(QStringLiteral("Apports de fonds locaux récents"));
    cards->addWidget(m_withdrawals);
    cards->addWidget(m_topUps);
    // Index 0 puts the two totals above everything already in the body, and insertLayout() gives
    // the parentless row its owner.
    body()->insertLayout(0, cards);

    kit::Form* f = form();
    m_type = new kit::Selector(QStringLiteral("Type d'opération"));
    m_type->addOption(QStringLiteral("Décaissement (Dépense / Achat / Sortie)"), CashMovement::kWithdrawal);
    m_type->addOption(QStringLiteral("Apport de fond (Alimentation caisse)"), CashMovement::kTopUp);
    m_type->setValue(CashMovement::kWithdrawal);
    f->addRow(QStringLiteral("Type d'opération *"), m_type);
    m_amount = newAmountField(QStringLiteral("Montant (FCFA)"), QStringLiteral("ex: 15000"));
    f->addRow(QStringLiteral("Montant (FCFA) *"), m_amount);
    m_reason = newTextField(QStringLiteral("Motif / Justification"), QStringLiteral("ex: Achat boîtes de craie blanche"));
    f->addRow(QStringLiteral("Motif / Justification *"), m_reason);
    m_beneficiary = newTextField(QStringLiteral("Bénéficiaire / Demandeur"),
                              QStringLiteral("ex: M. Kouassi (Agent d'entretien)"));
    f->addRow(QStringLiteral("Bénéficiaire / Demandeur"), m_beneficiary);
    reload();
}

// Both totals start at zero and each movement is added to exactly one of them. With withdrawals of
// 2000 and 500 and a top-up of 10000, out ends at 2500 and in at 10000. The signs are put in front
// only for display.
QCoro::Task<> PettyCashScreen::load() {
    const QList<CashMovement> movements = CashOfficeStore(*context().db).latestMovements();
    qint64 out = 0;
    qint64 in = 0;
    for (const CashMovement& m : movements)
        (m.isWithdrawal() ? out : in) += m.amount;
    m_withdrawals->setValue(QStringLiteral("-") + runtime::formatAmount(out, runtime::Suffix::F));
    m_topUps->setValue(QStringLiteral("+") + runtime::formatAmount(in, runtime::Suffix::F));
    m_history.setRows(movements);
    co_return;
}

// Checks run in the order amount, reason, engine, and the first failure ends the attempt before
// anything is written. The first two return a refusal with its message; a missing engine throws.
QCoro::Task<common::RecordFormScreen::Outcome> PettyCashScreen::write() {
    const std::optional<qint64> amount = typedAmount(m_amount);
    if (!amount)
        co_return Outcome::refused(kInvalidAmount);
    const QString reason = m_reason->text().trimmed();
    // Counted after trimming, so padding does not help: "Craie" has five characters and passes,
    // while " abc " is cut to three and is refused.
    if (reason.size() < 5)
        co_return Outcome::refused(kReasonTooShort);
    shell::AppContext& ctx = context();
    if (!ctx.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    // Read once, so the stored movement and the success message name the same type.
    const QString type = m_type->value();
    CashOfficeStore(*ctx.db).recordMovement(*ctx.sync, CashMovement{.type = type,
                                                                   .amount = *amount,
                                                                   .motif = reason,
                                                                   .beneficiaire = m_beneficiary->text().trimmed()});
    co_return Outcome::savedWith(recordedMessage(type, *amount));
}

// The type is kept so that several movements of one kind can be entered in a row.
void PettyCashScreen::clearForm() {
    // The type keeps its choice.
    m_amount->clear();
    m_reason->clear();
    m_beneficiary->clear();
}

} // namespace brevaro::screens::finance
