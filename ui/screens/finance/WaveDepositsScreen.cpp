/*
 * Records mobile-money deposits and lists the latest ones. write() validates the fields, refuses a
 * reference the local store already holds, and hands the deposit to the store together with the
 * sync engine; it reports the result as an Outcome, either a refusal with its message or a saved
 * record. load() fills the student picker and the history from the same store. References are
 * brought to capitals both while typing and before the duplicate check, so that letter case cannot
 * make two of one.
 */
#include "ui/screens/finance/WaveDepositsScreen.h"

#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QLineEdit>
#include <stdexcept>

namespace brevaro::screens::finance {

QString WaveDepositsScreen::recordedMessage(qint64 amount) {
    return QStringLiteral("✅ Dépôt Wave de %1 F enregistré localement.").arg(runtime::formatNumber(amount));
}

namespace {

using History = HistoryTable<WaveDeposit>;

QList<History::Column> historyColumns() {
    return {
        {.header = QStringLiteral("Référence"),
         .text = [](const WaveDeposit& d) { return d.reference; },
         .look = kit::ColumnLook::Mono},
        {.header = QStringLiteral("Élève"),
         .text = [](const WaveDeposit& d) {
             // The student is optional on the form, so a deposit without a name shows the
             // placeholder text instead of a blank cell.
             return d.studentName.isEmpty() ? WaveDepositsScreen::kNoStudent : d.studentName;
         }},
        {.header = QStringLiteral("Montant"),
         .text = [](const WaveDeposit& d) { return runtime::formatAmount(d.amount, runtime::Suffix::F); },
         .look = kit::ColumnLook::Figure},
        History::syncColumn(),
    };
}

} // namespace

WaveDepositsScreen::WaveDepositsScreen(shell::AppContext& context, QWidget* parent)
    : common::RecordFormScreen(
          context,
          Page{.title = QStringLiteral("🌊 Encaissements & Dépôts Wave (Hors-Ligne)"),
               .subtitle = QStringLiteral(
                   "Enregistrer les paiements effectués par Wave ou Mobile Money même sans connexion internet."),
               .loadFailureLine = QStringLiteral("Erreur chargement dépôts Wave:"),
               .offlineBadge = false},
          Record{.formTitle = QStringLiteral("Nouveau dépôt Wave"),
                 .submitText = QStringLiteral("Enregistrer le Reçu Wave"),
                 .busyText = QStringLiteral("Enregistrement..."),
                 .failureLine = QStringLiteral("Erreur lors de l'enregistrement du dépôt Wave:"),
                 .failureMessage = kFailureMessage},
          parent)
    , m_history(QStringLiteral("Derniers dépôts Wave locaux"), historyColumns(), this) {
    formCard()->setSuccessDelay(5000);
    m_history.table()->setColumnStretch(Student);
    // Index count() - 1 puts the history just ahead of the body's last item: with three items it
    // goes in at index 2 and the last one stays last.
    body()->insertWidget(body()->count() - 1, m_history.card());
    kit::Form* f = form();
    m_reference = newTextField(QStringLiteral("ID Transaction / Réf. Wave"), QStringLiteral("ex: WV-2026-987654"));
    // Shown as it will be stored: in capitals.
    connect(m_reference, &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText() moves the cursor to the end, so its position is kept and put back; without
        // this, typing in the middle of a reference would jump away after each letter. setText()
        // does not emit textEdited, so the handler does not call itself.
        const int cursor = m_reference->cursorPosition();
        m_reference->setText(text.toUpper());
        m_reference->setCursorPosition(cursor);
    });
    f->addRow(QStringLiteral("ID Transaction / Réf. Wave *"), m_reference);
    m_amount = newAmountField(QStringLiteral("Montant Reçu (FCFA)"), QStringLiteral("ex: 50000"));
    f->addRow(QStringLiteral("Montant Reçu (FCFA) *"), m_amount);
    m_student = new kit::StudentPicker;
    m_student->setPlaceholder(QStringLiteral("Sélectionner un élève..."));
    m_student->setAccessibleName(QStringLiteral("Élève concerné (optionnel)"));
    f->addRow(QStringLiteral("Élève concerné (optionnel)"), m_student);
    m_telephone = newTextField(QStringLiteral("N° Téléphone Émetteur"), QStringLiteral("ex: 07 07 12 34 56"));
    m_telephone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    f->addRow(QStringLiteral("N° Téléphone Émetteur"), m_telephone);
    // load() uses the student picker and the history, so it is started only once both exist.
    reload();
}

QCoro::Task<> WaveDepositsScreen::load() {
    const CashOfficeStore store(*context().db);
    QList<kit::StudentChoice> students;
    for (const StudentEntry& s : store.students())
        students.append({s.id, s.firstName, s.lastName});
    m_student->setStudents(students);
    m_history.setRows(store.latestWaveDeposits());
    co_return;
}

QCoro::Task<common::RecordFormScreen::Outcome> WaveDepositsScreen::write() {
    // The amount is checked first: when both the amount and the reference are wrong, the user sees
    // the amount message.
    const std::optional<qint64> amount = typedAmount(m_amount);
    if (!amount)
        co_return Outcome::refused(kInvalidAmount);
    // Normalised again because the field may hold outer spaces: " wv-2026-12 " becomes
    // "WV-2026-12". This one value serves the empty check, the duplicate check and the stored
    // record.
    const QString reference = m_reference->text().trimmed().toUpper();
    if (reference.isEmpty())
        co_return Outcome::refused(kReferenceRequired);
    shell::AppContext& ctx = context();
    // A missing engine leaves as an exception and not as a refusal, before the store is read or
    // written.
    if (!ctx.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    const CashOfficeStore store(*ctx.db);
    // This must come before the write, so that a known reference adds no second record. It looks
    // only in this machine's database.
    if (store.hasWaveReference(reference))
        co_return Outcome::refused(kReferenceKnown);
    const QDate today = utcToday(ctx);
    store.recordWaveDeposit(*ctx.sync, WaveDeposit{.reference = reference,
                                                   .amount = *amount,
                                                   .telephone = m_telephone->text().trimmed(),
                                                   .studentId = m_student->selectedStudentId(),
                                                   .day = today.toString(Qt::ISODate)});
    co_return Outcome::savedWith(recordedMessage(*amount));
}

// Empties all four inputs and leaves the history alone. clear() does not emit textEdited, so the
// capitals handler stays out of it.
void WaveDepositsScreen::clearForm() {
    m_reference->clear();
    m_amount->clear();
    m_student->selectStudent(QString());
    m_telephone->clear();
}

} // namespace brevaro::screens::finance
