/*
 * Compares the money counted by hand with the day's payments in the local store and records the
 * result as a closure. Each change in a count field runs showTotals(), which recomputes the
 * declared total and the gap for the three cards; write() derives the same figures again from the
 * fields when it stores them. Cards, refusal test and stored gap share one system total, read by
 * load(). Once a closure is stored, m_justSaved keeps readyToSave() false for a double-click
 * interval.
 */
#include "ui/screens/finance/CashClosingScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Timers.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <stdexcept>

namespace brevaro::screens::finance {

namespace {

// "+2 000 F" for a surplus, "-250 F" for a deficit.
QString signedAmount(qint64 amount) {
    // Only the plus is added here: a minus comes with the formatted number, and zero carries no
    // sign.
    return (amount > 0 ? QStringLiteral("+") : QString()) + runtime::formatAmount(amount, runtime::Suffix::F);
}

using History = HistoryTable<CashClosure>;

QList<History::Column> historyColumns() {
    return {
        {.header = QStringLiteral("Date"),
         .text = [](const CashClosure& c) { return runtime::formatShortDate(QDate::fromString(c.day, Qt::ISODate)); }},
        {.header = QStringLiteral("Système"),
         .text = [](const CashClosure& c) { return runtime::formatAmount(c.systemTotal, runtime::Suffix::F); },
         .look = kit::ColumnLook::Figure},
        {.header = QStringLiteral("Déclaré"),
         .text = [](const CashClosure& c) { return runtime::formatAmount(c.declaredTotal, runtime::Suffix::F); },
         .look = kit::ColumnLook::Figure},
        // Any gap stands out in the history, a surplus as much as a deficit.
        {.header = QStringLiteral("Écart"),
         .text = [](const CashClosure& c) { return signedAmount(c.gap); },
         .look = kit::ColumnLook::Figure,
         .ink = [](const CashClosure& c) { return std::optional(c.gap == 0 ? kit::Tone::Green : kit::Tone::Red); }},
        History::syncColumn(),
    };
}

} // namespace

// The order matters: entry i labels and weighs the field m_counts[i]. The constructor and
// declaredTotal() index both arrays together, so their sizes must change together.
const std::array<CashClosingScreen::Denomination, 6>& CashClosingScreen::denominations() {
    static const std::array<Denomination, 6> all{{
        {QStringLiteral("Billets de 10 000 F"), 10000},
        {QStringLiteral("Billets de 5 000 F"), 5000},
        {QStringLiteral("Billets de 2 000 F"), 2000},
        {QStringLiteral("Billets de 1 000 F"), 1000},
        {QStringLiteral("Billets de 500 F"), 500},
        {QStringLiteral("Total Pièces (Montant global)"), 0},
    }};
    return all;
}

CashClosingScreen::CashClosingScreen(shell::AppContext& context, QWidget* parent)
    : common::RecordFormScreen(
          context,
          Page{.title = QStringLiteral("🔒 Clôture de Caisse Journalière"),
               .loadFailureLine = QStringLiteral("Erreur chargement clôture de caisse:"),
               .offlineBadge = false},
          Record{.formTitle = QStringLiteral("Décompte des Billets & Pièces"),
                 .submitText = QStringLiteral("Valider la Clôture Journalière"),
                 .busyText = QStringLiteral("Enregistrement..."),
                 .failureLine = QStringLiteral("Erreur lors de l'enregistrement de la clôture:"),
                 .failureMessage = kFailureMessage},
          parent)
    , m_day(utcToday(context))
    , m_history(QStringLiteral("Historique des clôtures locales"), historyColumns(), this) {
    // Goes in just before the last item of the body's layout, not at the very end.
    body()->insertWidget(body()->count() - 1, m_history.card());
    header()->setSubtitle(QStringLiteral("Arrêté de caisse physique du jour (") + runtime::formatShortDate(m_day) +
                          QStringLiteral(") et calcul d'écart."));
    formCard()->setSuccessDelay(5000);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_systemCard = new kit::StatTile(QStringLiteral("Encaissements Système"));
    m_systemCard->setCaption(QStringLiteral("Total encaissé aujourd'hui"));
    m_declaredCard = new kit::StatTile(QStringLiteral("Total Compté (Physique)"));
    m_declaredCard->setCaption(QStringLiteral("D'après le décompte ci-dessous"));
    m_gapCard = new kit::StatTile(QStringLiteral("Écart de Caisse"));
    for (kit::StatTile* card : {m_systemCard, m_declaredCard, m_gapCard})
        cards->addWidget(card);
    body()->insertLayout(0, cards);

    kit::Form* f = form();
    // Counts are whole numbers of at most nine digits: a sign, a separator
    // or a letter cannot be typed.
    const QRegularExpression digits(QStringLiteral("\\d{0,9}"));
    for (size_t i = 0; i < m_counts.size(); ++i) {
        const Denomination& d = denominations()[i];
        auto* edit = new QLineEdit;
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
        edit->setPlaceholderText(d.unit ? QStringLiteral("Nb") : QStringLiteral("Montant F"));
        edit->setAccessibleName(d.label);
        // declaredTotal() dereferences all six entries of m_counts, so no field may be given text
        // before this loop has filled the array.
        connect(edit, &QLineEdit::textChanged, this, &CashClosingScreen::showTotals);
        f->addRow(d.label, edit);
        m_counts[i] = edit;
    }
    m_comment = new kit::TextArea(QStringLiteral("Commentaire / Justification de l'écart"), 3);
    m_comment->setPlaceholderText(QStringLiteral("Si un écart existe, précisez la raison..."));
    f->addRow(QStringLiteral("Commentaire / Justification de l'écart"), m_comment);
    // Fills the cards before anything is loaded; systemTotal() reads as 0 until load() has set it.
    showTotals();
    // Stays last, because load() needs the cards, the count fields and the history built above.
    reload();
}

// Notes are multiplied by their unit and the coins added as they stand: 3 notes of 10 000, 4 of
// 500 and 750 in coins give 30 000 + 2 000 + 750 = 32 750.
qint64 CashClosingScreen::declaredTotal() const {
    qint64 total = 0;
    for (size_t i = 0; i < m_counts.size(); ++i) {
        // With at most nine digits typed, the largest product is 999 999 999 × 10 000 = 9 999 999
        // 990 000, far below the qint64 limit.
        const qint64 count = m_counts[i]->text().toLongLong(); // empty counts as 0
        const qint64 unit = denominations()[i].unit;
        total += unit ? count * unit : count;
    }
    return total;
}

void CashClosingScreen::showTotals() {
    const qint64 declared = declaredTotal();
    const qint64 gap = declared - systemTotal();
    m_systemCard->setValue(runtime::formatAmount(systemTotal(), runtime::Suffix::F));
    m_declaredCard->setValue(runtime::formatAmount(declared, runtime::Suffix::F));
    m_gapCard->setValue(signedAmount(gap));
    // Only a deficit is red here, while the history also marks a surplus red. A count of 32 750
    // against 35 000 gives -2 250, red, "Déficit".
    m_gapCard->setTone(gap < 0 ? kit::Tone::Red : kit::Tone::Green);
    m_gapCard->setCaption(gap == 0  ? QStringLiteral("Parfait (Zéro écart)")
                          : gap > 0 ? QStringLiteral("Surplus")
                                    : QStringLiteral("Déficit"));
}

QCoro::Task<> CashClosingScreen::load() {
    const CashOfficeStore store(*context().db);
    // The system total is the day's as it stood when the screen opened.
    if (!m_systemTotal) {
        // The test is for an unset total, not for zero: a day without payments is kept as 0 and
        // not read again. If the read throws, the total stays unset and the next load() tries
        // again.
        m_systemTotal = store.paymentsOn(m_day);
        showTotals();
    }
    m_history.setRows(store.latestClosures());
    // Nothing is awaited above; this statement is what makes the function a coroutine.
    co_return;
}

QCoro::Task<common::RecordFormScreen::Outcome> CashClosingScreen::write() {
    const qint64 declared = declaredTotal();
    // Trimmed first, so a comment of spaces counts as none. The refusal below needs all three
    // conditions: nothing counted, payments recorded and no comment. A partial shortfall, such as
    // 32 750 against 35 000, is stored without one.
    const QString comment = m_comment->text().trimmed();
    if (declared == 0 && systemTotal() > 0 && comment.isEmpty())
        co_return Outcome::refused(kCommentRequired);
    // The sync engine is checked before recordClosure(), so when it is absent the exception leaves
    // nothing stored.
    shell::AppContext& ctx = context();
    if (!ctx.sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    CashOfficeStore(*ctx.db).recordClosure(*ctx.sync, CashClosure{.day = m_day.toString(Qt::ISODate),
                                                                  .systemTotal = systemTotal(),
                                                                  .declaredTotal = declared,
                                                                  .gap = declared - systemTotal(),
                                                                  .comment = comment});
    // Set only after recordClosure() has returned: if it throws, presses are not held back and the
    // user can retry at once.
    m_justSaved = true;
    ctx.timers->singleShot(QApplication::doubleClickInterval(), this, [this] { m_justSaved = false; });
    co_return Outcome::savedWith(kRecorded);
}

void CashClosingScreen::report(const Outcome& outcome) {
    if (outcome.saved)
        formCard()->showSuccess(outcome.message);
    else
        formCard()->banner()->showWarning(outcome.message);
}

void CashClosingScreen::reportFailure(const QString& message) {
    formCard()->banner()->showWarning(message);
}

} // namespace brevaro::screens::finance
