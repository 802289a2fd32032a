/*
 * Shows the state of the outbox, the network and the local tables, and lets the user force a
 * synchronisation. load() reads the pending changes and the row counts, stores them in m_pending
 * and m_counts, and showData() rebuilds the visible part from those two. A forced run waits for
 * the engine, turns its status into a banner message, and reloads unless the run failed. The
 * network badge is updated separately and does not wait for a load.
 */
#include "ui/sync/screens/SyncStatusScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"
#include "ui/sync/screens/LocalCache.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

using namespace Qt::StringLiterals;

namespace brevaro::sync {

namespace {

// setBusy() swaps the button between these two texts.
const QString forceText = QStringLiteral("🔄 Forcer la Synchronisation");
const QString forceBusyText = QStringLiteral("⏳ Synchronisation...");

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("kitRole", QStringLiteral("tertiary"));
    label->setWordWrap(true);
    return label;
}

QLabel* panelTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("kitRole", QStringLiteral("sectionTitle"));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The order here is the order of the cells on the page. Each name goes unquoted into the SQL of
// LocalCache::rowCount(), so an added one must be a plain identifier.
const QStringList& SyncStatusScreen::countedTables() {
    // grades and attendances belong with the other volumes: they are the
    // records teachers and school-life staff write most.
    static const QStringList tables{
        QStringLiteral("students"),
        QStringLiteral("classes"),
        QStringLiteral("employees"),
        QStringLiteral("attendances"),
        QStringLiteral("grades"),
        QStringLiteral("student_balances"),
        QStringLiteral("offline_payments"),
        QStringLiteral("offline_signalements"),
        QStringLiteral("offline_conges"),
        QStringLiteral("offline_exam_results"),
        QStringLiteral("schedules"),
        QStringLiteral("offline_cash_movements"),
        QStringLiteral("payment_deadlines"),
        QStringLiteral("school_events"),
        QStringLiteral("offline_wave_deposits"),
        QStringLiteral("school_supplies"),
        QStringLiteral("offline_cahier_texte"),
        QStringLiteral("offline_book_loans"),
        QStringLiteral("offline_internat_pointages"),
    };
    return tables;
}

SyncStatusScreen::SyncStatusScreen(shell::AppContext& context, QWidget* parent)
    : screens::common::Screen(
          context,
          Page{.title = QStringLiteral("⚡") + QStringLiteral(" Centre de Diagnostic & Moteur de Synchronisation"),
               .subtitle = QStringLiteral(
                   "Supervision de la file d'attente Outbox, métriques SQLite et état de liaison serveur."),
               .loadFailureLine = QStringLiteral("Erreur diagnostic sync:"),
               // The network card says the network state itself.
               .offlineBadge = false},
          parent) {
    setObjectName(QStringLiteral("syncStatusScreen"));
    m_force = kit::makeButton(forceText, kit::ButtonKind::Primary);
    m_force->setObjectName(QStringLiteral("syncStatusForce"));
    connect(m_force, &QPushButton::clicked, this, &SyncStatusScreen::forceSync);
    header()->addAction(m_force);
    banner()->setObjectName(QStringLiteral("syncStatusMessage"));
    // The delay applies to the messages shown with showBriefly(); the failure message uses
    // showError() instead.
    banner()->setAutoClearDelay(messageClearMs);
    // The widget that carries the body layout becomes the parent of the cards and panels, so they
    // are deleted with the page.
    QWidget* page = body()->parentWidget();
    QVBoxLayout* layout = body();

    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    auto* network = new kit::Card(QStringLiteral("Statut Réseau"), page);
    network->setObjectName(QStringLiteral("syncStatusNetworkCard"));
    m_networkBadge = new kit::Badge({}, kit::Tone::Green, network);
    m_networkBadge->setObjectName(QStringLiteral("syncStatusNetwork"));
    m_networkBadge->setDot(true);
    network->addWidget(m_networkBadge);
    network->addWidget(caption(QStringLiteral("Détection automatique réseau"), network));
    cards->addWidget(network, 1);

    m_pendingCard = new kit::Counter(QStringLiteral("Mutations Outbox en attente"), 0, page);
    m_pendingCard->setObjectName(QStringLiteral("syncStatusPendingCard"));
    m_pendingCard->setCaption(QStringLiteral("Prêtes à être envoyées au serveur"));
    cards->addWidget(m_pendingCard, 1);

    m_tablesCard = new kit::Counter(QStringLiteral("Tables SQLite Actives"), 0, page);
    m_tablesCard->setObjectName(QStringLiteral("syncStatusTablesCard"));
    m_tablesCard->setCaption(QStringLiteral("Moteur local opérationnel"));
    cards->addWidget(m_tablesCard, 1);
    layout->addLayout(cards);

    // The card gets an empty title of its own; panelTitle() supplies one that can wrap over
    // several lines.
    auto* outboxPanel = new kit::Card({}, page);
    outboxPanel->addWidget(
        panelTitle(QStringLiteral("File d'attente Outbox (Modifications non synchronisées) :"), outboxPanel));
    // Shares the panel with the outbox table; showData() makes one of the two visible and hides
    // the other.
    m_allSynced = new QLabel(
        QStringLiteral("Toutes les modifications locales ont été synchronisées avec succès."), outboxPanel);
    m_allSynced->setObjectName(QStringLiteral("syncStatusAllSynced"));
    m_allSynced->setProperty("kitRole", QStringLiteral("secondary"));
    m_allSynced->setWordWrap(true);
    outboxPanel->addWidget(m_allSynced);
    // Each column reads its text through a pointer to a PendingChange member, so load() has to put
    // display-ready text in those members. The model belongs to the screen, not to the view that
    // shows it.
    m_pending = new kit::RecordsModel<PendingChange>(
        {{QStringLiteral("Action"), &PendingChange::action},
         {QStringLiteral("Entité"), &PendingChange::entityType},
         {QStringLiteral("Date création"), &PendingChange::createdAt, nullptr, kit::ColumnLook::Mono},
         // The outbox keeps no attempt count.
         {QStringLiteral("Tentatives"), [](const PendingChange&) { return QStringLiteral("0"); }, nullptr,
          kit::ColumnLook::Figure}},
        this);
    m_outbox = new kit::RecordsView(outboxPanel);
    m_outbox->setObjectName(QStringLiteral("syncStatusOutbox"));
    m_outbox->setAccessibleName(QStringLiteral("File d'attente Outbox"));
    m_outbox->setModel(m_pending);
    m_outbox->setColumnStretch(1);
    m_outbox->setFitToRows(true);
    outboxPanel->addWidget(m_outbox);
    layout->addWidget(outboxPanel);

    auto* volumesPanel = new kit::Card({}, page);
    volumesPanel->addWidget(
        panelTitle(QStringLiteral("Volumes de données locaux (Enregistrements SQLite) :"), volumesPanel));
    // Stays empty until showData() fills the grid with one cell per counted table.
    m_volumes = new QWidget(volumesPanel);
    m_volumes->setObjectName(QStringLiteral("syncStatusVolumes"));
    m_volumesGrid = new QGridLayout(m_volumes);
    m_volumesGrid->setContentsMargins(0, 0, 0, 0);
    m_volumesGrid->setSpacing(10);
    volumesPanel->addWidget(m_volumes);
    layout->addWidget(volumesPanel);
    layout->addStretch(1);

    // These come last because updateNetwork() writes to the badge, and the data shown after a load
    // needs the counters, the model and the grid.
    updateNetwork();
    reload();
}

SyncStatusScreen::~SyncStatusScreen() = default;

QString SyncStatusScreen::message() const {
    return banner()->text();
}

void SyncStatusScreen::networkChanged(bool) {
    updateNetwork();
}

void SyncStatusScreen::updateNetwork() {
    // Without a network flag in the context, the screen reports itself as online.
    const bool online = context().network ? context().network->isOnline() : true;
    m_networkBadge->setText(online ? QStringLiteral("Connecté (En ligne)")
                                   : QStringLiteral("Autonome (Hors-ligne)"));
    m_networkBadge->setTone(online ? kit::Tone::Green : kit::Tone::Red);
    // The badge pulses while offline. The force button is left alone here: an offline run is
    // allowed, and its answer is explained in the banner.
    m_networkBadge->setPulsing(!online);
}

QCoro::Task<> SyncStatusScreen::load() {
    if (!context().db)
        co_return;
    const store::DbService& db = *context().db;
    // Newest first, with the id settling the order of changes that carry the same time. This read
    // stands outside the try block below, so if it throws, load() ends before m_pending or
    // m_counts is replaced and the page keeps its earlier content.
    const host::RowSet rows = db.read(
        QStringLiteral("SELECT id, client_mutation_id, entity_type, entity_id, action, created_at, status "
                       "FROM offline_mutations WHERE status = $1 ORDER BY created_at DESC, id DESC LIMIT $2"),
        QJsonArray{QStringLiteral("PENDING"), pendingListLimit});
    const LocalCache cache(*context().db);
    QList<TableCount> counts;
    // The try block is inside the loop so that one missing table costs its own cell and no other.
    // If 2 of the 19 tables cannot be counted, m_counts ends up with 17 entries.
    for (const QString& table : countedTables()) {
        try {
            // The names come from the fixed list above, never from outside.
            counts.append({table, cache.rowCount(table)});
        } catch (const std::exception&) {
            // A table that cannot be counted is left out.
        }
    }
    // The positions are looked up by name once, before the loop, so the column order of the SELECT
    // can change freely.
    const int action = rows.column("action"_L1), entityType = rows.column("entity_type"_L1),
              createdAt = rows.column("created_at"_L1);
    QList<PendingChange> pending;
    for (const auto row : rows) {
        // A time stored as a number is shown as its figure.
        const QJsonValue created = host::RowSet::jsonValue(row.value(createdAt));
        pending.append({row.text(action), row.text(entityType),
                        created.isString() ? created.toString() : created.toVariant().toString()});
    }
    // Model and counts are replaced together, after all reads are done, so showData() does not mix
    // an old list with new volumes.
    m_pending->setRows(pending);
    m_counts = counts;
    showData();
    co_return;
}

void SyncStatusScreen::showData() {
    const bool nothingPending = m_pending->rowCount() == 0;
    m_pendingCard->setCount(m_pending->rowCount());
    // Counts the tables that could be read, not the names in countedTables().
    m_tablesCard->setCount(m_counts.size());

    m_allSynced->setVisible(nothingPending);
    m_outbox->setVisible(!nothingPending);

    // takeAt() removes an item from the layout but deletes neither the item nor its widget, so
    // both are deleted here. Without this, each reload would leave the old cells behind. The loop
    // ends when takeAt(0) returns null on an empty grid.
    while (QLayoutItem* item = m_volumesGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    constexpr int columns = 4;
    for (int i = 0; i < m_counts.size(); ++i) {
        auto* cell = new QFrame(m_volumes);
        // The object name carries the table name, for example volume_students, so a single cell
        // can be found by it. The labels inside have the same names in each cell.
        cell->setObjectName(QStringLiteral("volume_") + m_counts.at(i).table);
        cell->setProperty("kitRole", QStringLiteral("sunken"));
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(12, 10, 12, 10);
        auto* name = new QLabel(m_counts.at(i).table, cell);
        name->setObjectName(QStringLiteral("volumeName"));
        name->setProperty("kitRole", QStringLiteral("tertiary"));
        auto* count = new QLabel(QString::number(m_counts.at(i).count), cell);
        count->setObjectName(QStringLiteral("volumeCount"));
        count->setProperty("kitRole", QStringLiteral("mono"));
        cellLayout->addWidget(name);
        cellLayout->addWidget(count);
        // Fills the rows from left to right: index 5 goes to row 1, column 1, and with all 19
        // tables the last index, 18, goes to row 4, column 2.
        m_volumesGrid->addWidget(cell, i / columns, i % columns);
    }
}

void SyncStatusScreen::setBusy(bool busy) {
    m_busy = busy;
    // Depends on the run alone, not on the network, unlike the button of LocalSettingsScreen.
    m_force->setEnabled(!busy);
    m_force->setText(busy ? forceBusyText : forceText);
}

void SyncStatusScreen::forceSync() {
    if (m_busy)
        return;
    // The task is not kept, as QCoro starts it at once and lets it finish without its handle.
    // setBusy(true) is its first step, so a second call returns at the test above.
    runForcedSync();
}

QCoro::Task<void> SyncStatusScreen::runForcedSync() {
    setBusy(true);
    // Kept when the context has no sync engine. The switch then takes the Failed case and, the
    // message being empty, shows its fixed wording.
    SyncResult result = SyncResult::failed(QString());
    if (context().sync) {
        // triggerSync() joins a run that is already in progress, so the button may stay busy for a
        // run that was started elsewhere.
        const std::optional<SyncResult> answer = co_await guard(context().sync->triggerSync());
        // No result came back, so the coroutine stops here without using the banner or the button.
        if (!answer)
            co_return;
        result = *answer;
    }

    using Status = SyncResult::Status;
    using Kind = kit::Banner::Kind;
    // There is no default label, so a compiler can warn when a new Status value has no message.
    switch (result.status) {
    case Status::Failed:
        // Stays until another forced run ends.
        banner()->showError(
            QStringLiteral("⚠️ Échec de synchronisation : ") +
            (result.message.isEmpty() ? QStringLiteral("Serveur distant injoignable") : result.message));
        break;
    case Status::Offline:
        banner()->showBriefly(Kind::Info, QStringLiteral("ℹ️ Hors-ligne : données locales conservées."));
        break;
    case Status::Unauthenticated:
        banner()->showBriefly(Kind::Warning, QStringLiteral("⚠️ Session absente. Reconnectez-vous."));
        break;
    case Status::Synced:
        banner()->showBriefly(Kind::Success, QStringLiteral("✅ Synchronisation immédiate effectuée."));
        break;
    }
    // After a failed run the list and the counts stay as they were; the three other results
    // refresh them.
    if (result.status != Status::Failed)
        reload();
    // Comes before the signal, so a slot connected to forcedRunFinished() finds isBusy() false and
    // can force another run.
    setBusy(false);
    emit forcedRunFinished();
}

} // namespace brevaro::sync
