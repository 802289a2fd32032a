#include "ui/sync/screens/SyncStatusScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/DataTable.h"
#include "ui/kit/PageHeader.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/runtime/Timers.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtDebug>

namespace brevaro::sync {

namespace {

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
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("syncStatusScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(18);

    auto* header = new kit::PageHeader(
        QStringLiteral("⚡") + QStringLiteral(" Centre de Diagnostic & Moteur de Synchronisation"),
        QStringLiteral(
            "Supervision de la file d'attente Outbox, métriques SQLite et état de liaison serveur."),
        page);
    m_force = kit::makeButton(forceText, kit::ButtonKind::Primary, {}, header);
    m_force->setObjectName(QStringLiteral("syncStatusForce"));
    connect(m_force, &QPushButton::clicked, this, &SyncStatusScreen::forceSync);
    header->addAction(m_force);
    layout->addWidget(header);

    m_message = new kit::Banner(page);
    m_message->setObjectName(QStringLiteral("syncStatusMessage"));
    // The screen clears its own messages on its timers.
    m_message->setAutoClearDelay(24 * 3600 * 1000);
    layout->addWidget(m_message);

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

    auto* outboxPanel = new kit::Card({}, page);
    outboxPanel->addWidget(
        panelTitle(QStringLiteral("File d'attente Outbox (Modifications non synchronisées) :"), outboxPanel));
    m_allSynced = new QLabel(
        QStringLiteral("Toutes les modifications locales ont été synchronisées avec succès."), outboxPanel);
    m_allSynced->setObjectName(QStringLiteral("syncStatusAllSynced"));
    m_allSynced->setProperty("kitRole", QStringLiteral("secondary"));
    m_allSynced->setWordWrap(true);
    outboxPanel->addWidget(m_allSynced);
    m_outbox = new kit::DataTable({QStringLiteral("Action"), QStringLiteral("Entité"),
                                   QStringLiteral("Date création"), QStringLiteral("Tentatives")},
                                  outboxPanel);
    m_outbox->setObjectName(QStringLiteral("syncStatusOutbox"));
    m_outbox->setColumnMono(2);
    m_outbox->setColumnMono(3, true);
    m_outbox->setColumnStretch(1);
    m_outbox->setFitToRows(true);
    outboxPanel->addWidget(m_outbox);
    layout->addWidget(outboxPanel);

    auto* volumesPanel = new kit::Card({}, page);
    volumesPanel->addWidget(
        panelTitle(QStringLiteral("Volumes de données locaux (Enregistrements SQLite) :"), volumesPanel));
    m_volumes = new QWidget(volumesPanel);
    m_volumes->setObjectName(QStringLiteral("syncStatusVolumes"));
    m_volumesGrid = new QGridLayout(m_volumes);
    m_volumesGrid->setContentsMargins(0, 0, 0, 0);
    m_volumesGrid->setSpacing(10);
    volumesPanel->addWidget(m_volumes);
    layout->addWidget(volumesPanel);
    layout->addStretch(1);

    if (m_context.network)
        connect(m_context.network, &runtime::NetworkFlag::onlineChanged, this,
                &SyncStatusScreen::updateNetwork);
    updateNetwork();
    reload();
}

SyncStatusScreen::~SyncStatusScreen() = default;

QString SyncStatusScreen::message() const {
    return m_message->text();
}

void SyncStatusScreen::updateNetwork() {
    const bool online = m_context.network ? m_context.network->isOnline() : true;
    m_networkBadge->setText(online ? QStringLiteral("Connecté (En ligne)")
                                   : QStringLiteral("Autonome (Hors-ligne)"));
    m_networkBadge->setTone(online ? kit::Tone::Green : kit::Tone::Red);
    m_networkBadge->setPulsing(!online);
}

void SyncStatusScreen::reload() {
    if (!m_context.db)
        return;
    QList<QJsonObject> pending;
    try {
        pending = m_context.db->select(
            QStringLiteral(
                "SELECT id, client_mutation_id, entity_type, entity_id, action, created_at, status "
                "FROM offline_mutations WHERE status = $1 ORDER BY created_at DESC, id DESC LIMIT $2"),
            QJsonArray{QStringLiteral("PENDING"), pendingListLimit});
    } catch (const std::exception& error) {
        qWarning().noquote() << "Erreur diagnostic sync:" << QString::fromUtf8(error.what());
        return;
    }
    QList<TableCount> counts;
    for (const QString& table : countedTables()) {
        try {
            // The names come from the fixed list above, never from outside.
            const auto rows =
                m_context.db->select(QStringLiteral("SELECT COUNT(*) AS count FROM %1").arg(table));
            counts.append(
                {table, rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).toInteger()});
        } catch (const std::exception&) {
            // A table that cannot be counted is left out.
        }
    }
    m_pending = pending;
    m_counts = counts;
    showData();
}

void SyncStatusScreen::showData() {
    m_pendingCard->setCount(m_pending.size());
    m_tablesCard->setCount(m_counts.size());

    m_allSynced->setVisible(m_pending.isEmpty());
    m_outbox->setVisible(!m_pending.isEmpty());
    QList<QStringList> rows;
    for (const auto& row : m_pending) {
        const QJsonValue created = row.value(QStringLiteral("created_at"));
        rows.append({row.value(QStringLiteral("action")).toString(),
                     row.value(QStringLiteral("entity_type")).toString(),
                     created.isString() ? created.toString() : created.toVariant().toString(),
                     // The outbox keeps no attempt count.
                     QStringLiteral("0")});
    }
    m_outbox->setRows(rows);

    while (QLayoutItem* item = m_volumesGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    constexpr int columns = 4;
    for (int i = 0; i < m_counts.size(); ++i) {
        auto* cell = new QFrame(m_volumes);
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
        m_volumesGrid->addWidget(cell, i / columns, i % columns);
    }
}

void SyncStatusScreen::setBusy(bool busy) {
    m_busy = busy;
    m_force->setEnabled(!busy);
    m_force->setText(busy ? forceBusyText : forceText);
}

void SyncStatusScreen::forceSync() {
    if (m_busy)
        return;
    runForcedSync();
}

QCoro::Task<void> SyncStatusScreen::runForcedSync() {
    QPointer<SyncStatusScreen> self(this);
    setBusy(true);
    SyncResult result = SyncResult::failed(QString());
    if (m_context.sync)
        result = co_await m_context.sync->triggerSync();
    if (!self)
        co_return;

    const int generation = ++m_messageGeneration;
    using Status = SyncResult::Status;
    switch (result.status) {
    case Status::Failed:
        m_message->showError(
            QStringLiteral("⚠️ Échec de synchronisation : ") +
            (result.message.isEmpty() ? QStringLiteral("Serveur distant injoignable") : result.message));
        break;
    case Status::Offline:
        m_message->showInfo(QStringLiteral("ℹ️ Hors-ligne : données locales conservées."));
        break;
    case Status::Unauthenticated:
        m_message->showWarning(QStringLiteral("⚠️ Session absente. Reconnectez-vous."));
        break;
    case Status::Synced:
        m_message->showSuccess(QStringLiteral("✅ Synchronisation immédiate effectuée."));
        break;
    }
    if (result.status != Status::Failed) {
        // Only this run's message goes: a later run's message is its own.
        if (m_context.timers) {
            m_context.timers->singleShot(messageClearMs, this, [this, generation] {
                if (generation == m_messageGeneration)
                    m_message->clear();
            });
        }
        reload();
    }
    setBusy(false);
    emit forcedRunFinished();
}

} // namespace brevaro::sync
