/*
 * Fills the local cash journal: a table of receipts with two amount tiles above it, kept fresh by
 * a timer. The constructor builds the widgets and the table model, starts the timer and asks for a
 * first load. From then on load() compares the store's current JournalState with the one kept in
 * m_shown and chooses between doing nothing, adding rows on top and replacing the rows. The
 * offline badge goes its own way: it is set once from isOnline() and then follows
 * networkChanged().
 */
#include "ui/screens/finance/CashJournalScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Spinner.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Timers.h"
#include "ui/shell/AppContext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace brevaro::screens::finance {

namespace {

QString statusText(const Receipt& r) {
    return r.isDelivered() ? QStringLiteral("Synchronisé") : QStringLiteral("En attente (Local)");
}

} // namespace

// The shared offline badge is turned off in the Page because the screen puts a badge of its own in
// the header, with its own wording.
CashJournalScreen::CashJournalScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(context,
                     Page{.title = QStringLiteral("🗄️ Journal de Caisse Local"),
                          .loadFailureLine = QStringLiteral("Erreur chargement du journal:"),
                          .offlineBadge = false},
                     parent) {
    m_offline = new kit::Badge(QStringLiteral("Mode Hors-Ligne"), kit::Tone::Amber);
    header()->setBadge(m_offline);
    m_offline->setVisible(!isOnline());

    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_total = new kit::StatTile(QStringLiteral("Total Encaissé (Local)"));
    m_total->setCaption(QStringLiteral("Depuis ce poste"));
    cards->addWidget(m_total, 1);
    auto* pendingBox = new QWidget;
    auto* pendingLayout = new QHBoxLayout(pendingBox);
    pendingLayout->setContentsMargins(0, 0, 0, 0);
    m_pending = new kit::StatTile(QStringLiteral("En Attente de Synchro"));
    m_pending->setCaption(QStringLiteral("Sera poussé dès le retour réseau"));
    m_pending->setTone(kit::Tone::Amber);
    m_spinner = new kit::Spinner;
    m_spinner->setAccessibleName(QStringLiteral("En attente de synchronisation"));
    m_spinner->start();
    pendingLayout->addWidget(m_pending, 1);
    pendingLayout->addWidget(m_spinner);
    cards->addWidget(pendingBox, 1);
    body()->addLayout(cards);

    using Model = kit::RecordsModel<Receipt>;
    m_model = new Model(
        {
            {QStringLiteral("N° Reçu (Carnet)"), [](const Receipt& r) { return QStringLiteral("#") + r.number; }, {},
             kit::ColumnLook::Mono},
            {QStringLiteral("Élève"),
             [](const Receipt& r) {
                 // The student id stands in when both names are empty, so the row can still be
                 // traced to someone. The class goes on a second line of the same cell.
                 const QString name = r.lastName.isEmpty() && r.firstName.isEmpty() ? r.studentId : r.studentName();
                 return name + QLatin1Char('\n') + (r.className.isEmpty() ? kNoClass : r.className);
             }},
            {QStringLiteral("Montant"), [](const Receipt& r) { return runtime::formatAmount(r.amount); }, {},
             kit::ColumnLook::Figure},
            {QStringLiteral("Moyen"), [](const Receipt& r) { return r.method; }, {}, kit::ColumnLook::Mono},
            {QStringLiteral("Date Heure"),
             [](const Receipt& r) { return runtime::formatDateTime(r.issuedAt(), runtime::TimePrecision::Seconds); }},
            {QStringLiteral("Statut PUSH"), statusText,
             [](const Receipt& r) -> std::optional<kit::Tone> {
                 // Tests the same isDelivered() as statusText(), so the colour and the words of a
                 // row cannot disagree.
                 return r.isDelivered() ? kit::Tone::Green : kit::Tone::Amber;
             }},
        },
        this);
    m_model->setRowTitle(
        [](const Receipt& r) { return QStringLiteral("Reçu #") + r.number + QStringLiteral(" — ") + r.studentName(); });
    auto* history = new kit::Card(QStringLiteral("Historique des reçus émis hors-ligne"));
    m_table = new kit::RecordsView;
    m_table->setModel(m_model);
    m_table->setEmptyText(kEmptyText);
    m_table->setAccessibleName(QStringLiteral("Historique des reçus émis hors-ligne"));
    // Columns count from 0, so 1 is "Élève"; adding a column before it means changing this number.
    m_table->setColumnStretch(1);
    history->addWidget(m_table, 1);
    body()->addWidget(history, 1);

    // The callback uses this, so the timer is held by a member and goes when the screen does. The
    // reload() below must stay after the widgets are made: load() writes to the model and to both
    // tiles.
    m_refresh = context.timers->repeating(kRefreshMs, [this] { reload(); });
    reload();
}

// Defined here and not in the header, where runtime::Timer is only declared: unique_ptr needs the
// complete type to delete it.
CashJournalScreen::~CashJournalScreen() = default;

QCoro::Task<> CashJournalScreen::load() {
    // Every 5 seconds the journal asks first whether anything changed: most
    // refreshes find nothing and leave the table as it is. New receipts are
    // put on top of it; anything else (a push marked rows delivered, the
    // purge of a revoked terminal) reads the journal again. The names and
    // classes shown are those of the opening and of the receipts' arrival.
    const FinanceStore store(*context().db);
    const JournalState now = store.journalState();
    if (m_shown && now == *m_shown)
        co_return;
    QList<Receipt> added;
    // Without a previous state nothing is asked for here, so the first load falls through to the
    // full read. With 40 shown as the last id and 42 now, the receipts after 40 are fetched.
    if (m_shown && now.lastId > m_shown->lastId)
        added = store.journalReceiptsAfter(m_shown->lastId);
    // grewBy() has to look at the added receipts before they are moved into the model. When it
    // says no, the full read below replaces the rows.
    if (m_shown && !added.isEmpty() && now.grewBy(*m_shown, added))
        m_model->insertRecords(0, std::move(added));
    else
        m_model->setRows(store.journalReceipts());
    // Remembered after the model has changed, so a read that throws leaves the old state in place
    // and the next refresh tries again.
    m_shown = now;
    m_total->setValue(runtime::formatAmount(now.total));
    m_pending->setValue(runtime::formatAmount(now.pending));
    co_return;
}

void CashJournalScreen::networkChanged(bool online) {
    m_offline->setVisible(!online);
}

} // namespace brevaro::screens::finance
