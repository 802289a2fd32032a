/*
 * Takes a payment from a pupil who owes money and records it locally under a receipt number.
 * load() fills the debtor list and the latest receipts, then waits for the receipt book that
 * write() requires. Holding a book only opens the way: the number itself comes from
 * recordPayment(), which may still return none. Results and failures are both shown as alerts.
 */
#include "ui/screens/finance/CashDeskScreen.h"

#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/Dialogs.h"
#include "ui/sync/SyncEngine.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <stdexcept>

namespace brevaro::screens::finance {

namespace {

// The cash desk alone writes amounts, dates and times in the system's locale.
QString localAmount(qint64 amount) {
    return QLocale::system().toString(amount);
}

// The plus is fixed text, and the grouping follows the system: 25000 reads "+25,000 FCFA" under a
// US English locale.
kit::RecentRecord recentOf(const Receipt& r) {
    return kit::RecentRecord{
        .title = QStringLiteral("Reçu #") + r.numberText(),
        .detail = QLocale::system().toString(r.issuedAt(), QLocale::ShortFormat) + QStringLiteral(" • ") + r.method,
        .figure = QStringLiteral("+") + localAmount(r.amount) + QStringLiteral(" FCFA"),
        .delivered = r.isDelivered(),
        .status = r.status,
    };
}

} // namespace

// %1 rather than %L1 keeps the number ungrouped: receipt 1250 reads "#1250" in any locale.
QString CashDeskScreen::recordedMessage(qint64 number) {
    return QStringLiteral(
               "Paiement enregistré hors-ligne (Reçu #%1). Il sera synchronisé dès le retour d'Internet.")
        .arg(number);
}

CashDeskScreen::CashDeskScreen(shell::AppContext& context, QWidget* parent)
    : common::RecordFormScreen(context,
                            Page{.title = QStringLiteral("💰 Caisse & Encaissements (Mode Résilient)"),
                                 .loadFailureLine = QStringLiteral("Erreur de chargement local :"),
                                 .offlineBadge = false},
                            Record{.formTitle = QStringLiteral("Nouvel Encaissement"),
                                   .submitText = QStringLiteral("Encaisser & Imprimer"),
                                   .busyText = QStringLiteral("Enregistrement..."),
                                   .recentTitle = QStringLiteral("Derniers reçus (Local)"),
                                   .recentEmptyText = kEmptyList,
                                   .failureLine = QStringLiteral("Erreur lors de l'encaissement :"),
                                   .failureMessage = kFailureMessage},
                            parent) {
    kit::Form* f = form();
    m_student = new kit::Selector(QStringLiteral("Élève (Débiteurs uniquement)"));
    m_student->setPlaceholder(QStringLiteral("Sélectionnez un élève"));
    f->addRow(QStringLiteral("Élève (Débiteurs uniquement)"), m_student, true);
    m_amount = new kit::AmountField(QStringLiteral("Montant (FCFA)"));
    m_amount->setMinimum(1);
    m_amountRow = f->addRow(QStringLiteral("Montant (FCFA)"), m_amount, true);
    m_method = new kit::Selector(QStringLiteral("Moyen de paiement"));
    for (const PaymentMethod& m : paymentMethods())
        m_method->addOption(m.label, m.code);
    // Preselects the first method, as readyToSave() does not check for one. The list must not be
    // empty, since first() requires an element.
    m_method->setValue(paymentMethods().first().code);
    f->addRow(QStringLiteral("Moyen de paiement"), m_method);
    // Names the payment the button takes for assistive technologies.
    const auto nameSubmit = [this] {
        const QString student = m_student->value().isEmpty() ? QString() : m_student->currentText();
        submitButton()->setAccessibleName(student.isEmpty() ? QStringLiteral("Encaisser le paiement")
                                                            : QStringLiteral("Encaisser le paiement de ") + student);
    };
    connect(m_student, &kit::Selector::valueChanged, this, nameSubmit);
    // Run once by hand, because no selection has changed yet and the button needs its general name
    // from the start.
    nameSubmit();
    auto* note = new QLabel(QStringLiteral("Opération garantie même en l'absence totale de réseau."));
    note->setProperty("kitRole", QStringLiteral("tertiary"));
    note->setWordWrap(true);
    f->addUnderSubmit(note);
    reload();
}

QCoro::Task<> CashDeskScreen::load() {
    const FinanceStore store(*context().db);
    // Both lists are filled from the local store before the co_await below, so they do not wait
    // for the receipt book.
    showDebtors(store.debtors());
    showLatest(store.latestReceipts());
    const std::optional<std::optional<ReceiptBook>> book =
        co_await guard(loadReceiptBook(context().db, context().sync, context().network));
    // Two levels of optional: an empty outer one leaves m_book as it was, while a filled outer one
    // with nothing inside clears it, and write() then refuses.
    if (book)
        m_book = *book;
}

// The id is the option's value and the text is for display only, so two pupils with the same name
// and debt remain distinct in write().
void CashDeskScreen::showDebtors(const QList<Debtor>& debtors) {
    QList<QPair<QString, QString>> options;
    for (const Debtor& d : debtors)
        options.append({d.firstName + QLatin1Char(' ') + d.lastName + QStringLiteral(" (Reste : ") +
                            localAmount(d.owed) + QStringLiteral(" FCFA)"),
                        d.id});
    m_student->setOptions(options);
}

void CashDeskScreen::showLatest(const QList<Receipt>& receipts) {
    QList<kit::RecentRecord> records;
    for (const Receipt& r : receipts)
        records.append(recentOf(r));
    recentCard()->setRecords(records);
}

// write() dereferences the amount without testing it again, so it must run only when this holds. A
// missing book is not tested here; write() answers that with a message.
bool CashDeskScreen::readyToSave() const {
    return !m_student->value().isEmpty() && m_amount->amount().has_value();
}

QCoro::Task<common::RecordFormScreen::Outcome> CashDeskScreen::write() {
    if (!m_book)
        co_return Outcome::refused(kBlockedMessage);
    shell::AppContext& ctx = context();
    if (!ctx.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    const QDateTime now = ctx.clock ? ctx.clock->now() : QDateTime::currentDateTimeUtc();
    // The number is settled here, at the moment of writing, and not when the book was loaded.
    const std::optional<qint64> number = FinanceStore(*ctx.db).recordPayment(
        *ctx.sync, Payment{m_student->value(), *m_amount->amount(), m_method->value()}, now);
    if (!number) {
        // The stored book ran out under the held copy: nothing was written.
        m_book.reset();
        // With m_book now empty, further attempts stop at the top of write() until load() brings a
        // book again.
        co_return Outcome::refused(kBlockedMessage);
    }
    co_return Outcome::savedWith(recordedMessage(*number));
}

// Without a pupil or an amount readyToSave() is false, so another press does not take the same
// payment twice.
void CashDeskScreen::clearForm() {
    // The method keeps its choice.
    m_student->setValue(QString());
    m_amount->clear();
}

// Saved and refused outcomes look alike here; only the message tells them apart.
void CashDeskScreen::report(const Outcome& outcome) {
    context().dialogs->alert(outcome.message);
}

void CashDeskScreen::reportFailure(const QString& message) {
    context().dialogs->alert(message);
}

} // namespace brevaro::screens::finance
