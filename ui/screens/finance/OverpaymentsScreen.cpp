/*
 * Lists the students in credit, fills in the amount for the chosen one and hands the settlement to
 * the store. load() reads the credits into m_credits, which feeds the student selector and is
 * searched again by presetAmount() whenever the selection changes. write() checks the fields, then
 * passes one Settlement and the sync engine to CashOfficeStore. The same load() switches between
 * the form and the empty note and refills the history table, so both follow what the database
 * holds at that moment.
 */
#include "ui/screens/finance/OverpaymentsScreen.h"

#include "ui/kit/EmptyState.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <stdexcept>

namespace brevaro::screens::finance {

namespace {

// Pairs of label and code, in selector order. The code goes into Settlement::mode and modeLabel()
// turns it back into the label for the history, so changing a code here makes rows saved under the
// old one show as bare codes. kDefaultMode must stay equal to one of these codes.
const QList<QPair<QString, QString>>& modes() {
    static const QList<QPair<QString, QString>> all{
        {QStringLiteral("Remboursement direct en espèces"), QStringLiteral("remboursement_especes")},
        {QStringLiteral("Report en avoir / Année suivante (N+1)"), QStringLiteral("report_annee_suivante")},
        {QStringLiteral("Transfert vers compte Cantine / Transport"), QStringLiteral("avoir_cantine")},
    };
    return all;
}

using History = HistoryTable<Settlement>;

// The order must match HistoryColumn in the header, since the constructor addresses the table by
// those indices. A row without a student name falls back to the id, and the last text cell puts
// the reason on the first line and the day on the second.
QList<History::Column> historyColumns() {
    return {
        {.header = QStringLiteral("Élève"),
         .text = [](const Settlement& s) { return s.studentName.isEmpty() ? s.studentId : s.studentName; }},
        {.header = QStringLiteral("Montant"),
         .text = [](const Settlement& s) { return runtime::formatAmount(s.amount, runtime::Suffix::F); },
         .look = kit::ColumnLook::Figure},
        {.header = QStringLiteral("Action"),
         .text = [](const Settlement& s) { return OverpaymentsScreen::modeLabel(s.mode); }},
        {.header = QStringLiteral("Date / Motif"),
         .text = [](const Settlement& s) { return s.reason + QLatin1Char('\n') + s.day; }},
        History::syncColumn(),
    };
}

} // namespace

QString OverpaymentsScreen::modeLabel(const QString& code) {
    for (const auto& [label, value] : modes()) {
        if (value == code)
            return label;
    }
    return code;
}

// The plus sign is written here and is not derived from the balance, so the label suits credits
// alone.
QString OverpaymentsScreen::creditLabel(const Credit& c) {
    return c.student.name() + QStringLiteral(" (") + c.student.className + QStringLiteral(") — +") +
           runtime::formatAmount(c.balance, runtime::Suffix::F);
}

// Builds the history, the note and the fields, then calls reload() last, because load() uses the
// selector, the note and the history without null checks.
OverpaymentsScreen::OverpaymentsScreen(shell::AppContext& context, QWidget* parent)
    : common::RecordFormScreen(
          context,
          Page{.title = QStringLiteral("⚖️ Trop-Perçus & Régularisations de Soldes"),
               .subtitle = QStringLiteral(
                   "Traitement des soldes créditeurs, remboursements et reports d'avoirs hors-ligne."),
               .loadFailureLine = QStringLiteral("Erreur chargement trop-perçus:"),
               .offlineBadge = false},
          Record{.formTitle = QStringLiteral("Régularisation d'un solde créditeur"),
                 .submitText = QStringLiteral("Enregistrer la Régularisation de Solde"),
                 .busyText = QStringLiteral("Enregistrement..."),
                 .failureLine = QStringLiteral("Erreur lors de l'enregistrement de la régularisation:"),
                 .failureMessage = kFailureMessage},
          parent)
    , m_history(QStringLiteral("Historique des régularisations"), historyColumns(), this) {
    formCard()->setSuccessDelay(5000);
    m_history.table()->setColumnStretch(DateAndReason);
    // Inserting at count() - 1 keeps the item that is last in the body layout below the history
    // card.
    body()->insertWidget(body()->count() - 1, m_history.card());
    m_noCredit = new kit::EmptyState(QStringLiteral("check-circle"), QStringLiteral("Aucun trop-perçu détecté actuellement."),
                                     QStringLiteral("Tous les soldes élèves sont équilibrés ou débiteurs."));
    // Hidden until load() knows whether there is a credit, so the note does not show beside the
    // form in the meantime.
    m_noCredit->hide();
    body()->insertWidget(0, m_noCredit);

    kit::Form* f = form();
    m_student = new kit::Selector(QStringLiteral("Élève avec solde créditeur"));
    f->addRow(QStringLiteral("Élève avec solde créditeur *"), m_student);
    connect(m_student, &kit::Selector::valueChanged, this, &OverpaymentsScreen::presetAmount);
    m_amount = newAmountField(QStringLiteral("Montant à régulariser (FCFA)"), QString());
    f->addRow(QStringLiteral("Montant à régulariser (FCFA) *"), m_amount);
    m_mode = new kit::Selector(QStringLiteral("Nature de la régularisation"));
    m_mode->setOptions(modes());
    m_mode->setValue(kDefaultMode);
    f->addRow(QStringLiteral("Nature de la régularisation *"), m_mode);
    m_reason = newTextField(QStringLiteral("Motif / Justificatif"),
                            QStringLiteral("ex: Double versement Wave / Réclamation parent approuvée"));
    f->addRow(QStringLiteral("Motif / Justificatif"), m_reason);
    reload();
}

// Copies the balance of the selected student into the amount field as plain digits: a balance of
// 12500 becomes "12500", without the grouping or suffix used in labels. When no credit matches the
// selected id, the field keeps its text.
void OverpaymentsScreen::presetAmount() {
    for (const Credit& c : std::as_const(m_credits)) {
        if (c.student.id == m_student->value()) {
            m_amount->setText(QString::number(c.balance));
            return;
        }
    }
}

// m_credits is replaced before the selector changes, because valueChanged leads to presetAmount(),
// which must search the new list.
QCoro::Task<> OverpaymentsScreen::load() {
    const CashOfficeStore store(*context().db);
    m_credits = store.credits();
    QList<QPair<QString, QString>> options;
    for (const Credit& c : std::as_const(m_credits))
        options.append({creditLabel(c), c.student.id});
    m_student->setOptions(options);
    // The largest credit is offered first, its balance as the amount.
    if (!options.isEmpty()) {
        m_student->setValue(options.first().second);
        // Called directly so the amount is refreshed even if setting the value emits no change,
        // for instance when the same student is still first but the balance has moved.
        presetAmount();
    }
    // The form card and the note get opposite conditions, so exactly one of them is set visible
    // after a load.
    formCard()->setVisible(!options.isEmpty());
    m_noCredit->setVisible(options.isEmpty());

    m_history.setRows(store.settlements());
    co_return;
}

// A missing student or an unreadable amount is refused before the engine is looked at, so the user
// gets the field message first. A missing engine throws instead of returning a refusal, and
// nothing has been written at that point.
QCoro::Task<common::RecordFormScreen::Outcome> OverpaymentsScreen::write() {
    const QString student = m_student->value();
    const std::optional<qint64> amount = typedAmount(m_amount);
    if (student.isEmpty() || !amount)
        co_return Outcome::refused(kInvalid);
    shell::AppContext& ctx = context();
    if (!ctx.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    // Trimmed first, so a reason made of spaces counts as empty and is stored as kDefaultReason.
    const QString reason = m_reason->text().trimmed();
    const QDate today = utcToday(ctx);
    CashOfficeStore(*ctx.db).recordSettlement(*ctx.sync, Settlement{.studentId = student,
                                                                    .amount = *amount,
                                                                    .mode = m_mode->value(),
                                                                    .reason = reason.isEmpty() ? kDefaultReason : reason,
                                                                    .day = today.toString(Qt::ISODate)});
    co_return Outcome::savedWith(kRecorded);
}

// Empties the reason alone; the student, the mode and the amount are left to the selector, the
// user and load().
void OverpaymentsScreen::clearForm() {
    m_reason->clear();
}

} // namespace brevaro::screens::finance
