/*
 * Shows the network state, the outbox backlog and the row counts of the local store, and lets the
 * user force a synchronisation or empty the cache. The figures travel from LocalCache through
 * load() into m_stats, and showStats() copies them to the widgets. A forced run is a coroutine
 * that holds m_busy while it waits for the engine, and m_busy together with the network flag
 * decides whether the button can be pressed. Both actions ask for a reload once they have changed
 * something, so that the figures follow the database.
 */
#include "ui/sync/screens/LocalSettingsScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/Dialogs.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"
#include "ui/sync/screens/LocalCache.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

namespace brevaro::sync {

namespace {

// setBusy() swaps the button between these two texts; the constructor starts with the first.
const QString forceText = QStringLiteral("Forcer la Synchronisation Maintenant");
const QString forceBusyText = QStringLiteral("Synchronisation en cours...");

// Shows 0 until showStats() writes a loaded figure. The name is read as Latin-1, so it should stay
// plain ASCII.
QLabel* figure(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QLatin1String(name));
    label->setProperty("kitRole", QStringLiteral("mono"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// One "label … value" line of a panel.
void addLine(QGridLayout* grid, const QString& text, QWidget* value) {
    // A fresh QGridLayout already reports one row, so the first line lands on row 1, the next on
    // row 2, and so on. The value widget needs its parent before this call, because the label
    // takes the same one.
    const int row = grid->rowCount();
    auto* label = new QLabel(text, value->parentWidget());
    label->setProperty("kitRole", QStringLiteral("secondary"));
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1, Qt::AlignRight);
}

} // namespace

LocalSettingsScreen::LocalSettingsScreen(shell::AppContext& context, QWidget* parent)
    : screens::common::Screen(context,
                  Page{.title = QStringLiteral("⚙️") + QStringLiteral(" Paramètres Locaux (Système)"),
                       .loadFailureLine = QStringLiteral("Erreur chargement stats:"),
                       // The sync panel says the network state itself.
                       .offlineBadge = false},
                  parent) {
    setObjectName(QStringLiteral("localSettingsScreen"));
    auto* panels = new QHBoxLayout();
    panels->setSpacing(16);

    auto* syncPanel = new kit::Card(QStringLiteral("État de la Synchronisation"), this);
    syncPanel->setObjectName(QStringLiteral("settingsSyncPanel"));
    auto* syncGrid = new QGridLayout();
    m_networkBadge = new kit::Badge({}, kit::Tone::Green, syncPanel);
    m_networkBadge->setObjectName(QStringLiteral("settingsNetwork"));
    addLine(syncGrid, QStringLiteral("Statut réseau"), m_networkBadge);
    m_pending = new kit::Badge(QStringLiteral("0"), kit::Tone::Green, syncPanel);
    m_pending->setObjectName(QStringLiteral("settingsPending"));
    addLine(syncGrid, QStringLiteral("Mutations en attente (Push)"), m_pending);
    syncPanel->body()->addLayout(syncGrid);
    auto* forceRow = new QHBoxLayout();
    m_spinner = new kit::Spinner(16, syncPanel);
    m_spinner->setObjectName(QStringLiteral("settingsSpinner"));
    // Hidden until setBusy(true); the button beside it takes the remaining width.
    m_spinner->setVisible(false);
    m_force = kit::makeButton(forceText, kit::ButtonKind::Primary, QStringLiteral("refresh"), syncPanel);
    m_force->setObjectName(QStringLiteral("settingsForce"));
    m_force->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    forceRow->addWidget(m_spinner);
    forceRow->addWidget(m_force, 1);
    syncPanel->body()->addLayout(forceRow);
    syncPanel->body()->addStretch(1);
    panels->addWidget(syncPanel, 1);

    auto* storagePanel = new kit::Card(QStringLiteral("Stockage Local (SQLite)"), this);
    storagePanel->setObjectName(QStringLiteral("settingsStoragePanel"));
    auto* storageGrid = new QGridLayout();
    m_students = figure(storagePanel, "settingsStudents");
    m_employees = figure(storagePanel, "settingsEmployees");
    m_payments = figure(storagePanel, "settingsPayments");
    m_attendances = figure(storagePanel, "settingsAttendances");
    addLine(storageGrid, QStringLiteral("Élèves (Cache)"), m_students);
    addLine(storageGrid, QStringLiteral("Employés (RH)"), m_employees);
    addLine(storageGrid, QStringLiteral("Paiements Locaux"), m_payments);
    addLine(storageGrid, QStringLiteral("Appels (Présences)"), m_attendances);
    storagePanel->body()->addLayout(storageGrid);
    m_empty =
        kit::makeButton(QStringLiteral("Vider le Cache Local"), kit::ButtonKind::Danger, {}, storagePanel);
    m_empty->setObjectName(QStringLiteral("settingsEmptyCache"));
    storagePanel->body()->addWidget(m_empty);
    storagePanel->body()->addStretch(1);
    panels->addWidget(storagePanel, 1);

    body()->addLayout(panels);
    body()->addStretch(1);

    connect(m_force, &QPushButton::clicked, this, &LocalSettingsScreen::forceSync);
    connect(m_empty, &QPushButton::clicked, this, &LocalSettingsScreen::emptyCache);
    // Both calls come after the widgets are built: updateNetwork() writes to the badge and the
    // button without a null check, and the badge has no text until then.
    updateNetwork();
    reload();
}

LocalSettingsScreen::~LocalSettingsScreen() = default;

void LocalSettingsScreen::networkChanged(bool) {
    updateNetwork();
}

void LocalSettingsScreen::updateNetwork() {
    // Without a network flag in the context the screen counts as online, so the button stays
    // usable.
    const bool online = context().network ? context().network->isOnline() : true;
    m_networkBadge->setText(online ? QStringLiteral("CONNECTÉ") : QStringLiteral("DÉCONNECTÉ"));
    m_networkBadge->setTone(online ? kit::Tone::Green : kit::Tone::Red);
    // Two conditions meet here, which is why setBusy() also ends in this method. If the network
    // returns during a run, the button stays disabled until the run is over.
    m_force->setEnabled(online && !m_busy);
}

QCoro::Task<> LocalSettingsScreen::load() {
    if (!context().db)
        co_return;
    const LocalCache cache(*context().db);
    // The counts are gathered in a local value and copied to m_stats after the last one succeeds.
    // If the fourth count throws, neither m_stats nor a label has changed, so figures of two
    // different loads are not mixed.
    Stats stats;
    stats.pending = cache.pendingCount();
    stats.students = cache.rowCount(QStringLiteral("students"));
    stats.payments = cache.rowCount(QStringLiteral("offline_payments"));
    stats.attendances = cache.rowCount(QStringLiteral("attendances"));
    stats.employees = cache.rowCount(QStringLiteral("employees"));
    m_stats = stats;
    showStats();
    co_return;
}

void LocalSettingsScreen::showStats() {
    m_pending->setText(QString::number(m_stats.pending));
    // Gold from one waiting change upwards, green at 0.
    m_pending->setTone(m_stats.pending > 0 ? kit::Tone::Gold : kit::Tone::Green);
    m_students->setText(QString::number(m_stats.students));
    m_employees->setText(QString::number(m_stats.employees));
    m_payments->setText(QString::number(m_stats.payments));
    m_attendances->setText(QString::number(m_stats.attendances));
}

void LocalSettingsScreen::setBusy(bool busy) {
    m_busy = busy;
    m_force->setText(busy ? forceBusyText : forceText);
    m_spinner->setVisible(busy);
    // Recomputes the button's state from the new m_busy. Enabling the button directly here would
    // ignore a connection lost during the run.
    updateNetwork();
}

void LocalSettingsScreen::forceSync() {
    if (m_busy)
        return;
    // The returned task is not kept: a QCoro task starts at once and runs on after its handle is
    // gone. It reaches setBusy(true) before its first co_await, so a second click during the run
    // is stopped by the test above.
    runForcedSync();
}

QCoro::Task<void> LocalSettingsScreen::runForcedSync() {
    QPointer<LocalSettingsScreen> self(this);
    runtime::Dialogs* dialogs = context().dialogs;
    // Tested before setBusy(true), so this early return has no busy state to undo and emits no
    // forcedRunFinished().
    if (!isOnline() && context().network) {
        if (dialogs)
            dialogs->alert(QStringLiteral("La synchronisation nécessite une connexion Internet."));
        co_return;
    }
    setBusy(true);
    // This value stands when the context has no sync engine, and the user then gets the error
    // message rather than a false success.
    SyncResult result = SyncResult::failed(QString());
    if (context().sync) {
        const std::optional<SyncResult> answer = co_await guard(context().sync->triggerSync());
        // An empty answer means there is no result to show, so the coroutine ends without touching
        // the screen again.
        if (!answer)
            co_return;
        result = *answer;
    }
    // Asked for after every result, success or not, and before the dialogs, so the figures do not
    // wait for the user to close one.
    reload();
    if (result.status == SyncResult::Status::Synced) {
        if (dialogs)
            dialogs->alert(QStringLiteral("Synchronisation terminée avec succès !"));
    } else {
        // Offline, unauthenticated and failed runs share one message on screen; the log line is
        // what tells them apart.
        qWarning().noquote() << "Synchronisation forcée :" << result.statusText() << result.message;
        if (dialogs)
            dialogs->alert(QStringLiteral("Erreur lors de la synchronisation."));
    }
    // The screen may be deleted while a dialog is open. The pointer is then null, and setBusy()
    // would work on a destroyed object.
    if (!self)
        co_return;
    // Cleared before the signal, so a slot that reads isBusy() gets false and may start another
    // run.
    setBusy(false);
    emit forcedRunFinished();
}

void LocalSettingsScreen::emptyCache() {
    runtime::Dialogs* dialogs = context().dialogs;
    // Without dialogs there is no way to ask for confirmation, so nothing is deleted.
    if (!context().db || !dialogs)
        return;
    const QString pendingWarning = QStringLiteral("Attention : Vous avez des données non synchronisées ! "
                                                  "Veuillez d'abord vous connecter pour les pousser vers "
                                                  "le serveur.");
    LocalCache cache(*context().db);
    // The outbox is itself one of the tables to empty, so changes the server has not received
    // would be lost with it. That is why a single pending row stops the action.
    try {
        // Counted afresh: the figure shown may be older than the outbox.
        if (cache.pendingCount() > 0) {
            dialogs->alert(pendingWarning);
            return;
        }
        QPointer<LocalSettingsScreen> self(this);
        if (!dialogs->confirm(
                QStringLiteral("Voulez-vous vraiment vider la base de données locale (cache) ? Cela "
                               "vous obligera à refaire un Pull complet.")))
            return;
        // The screen was deleted while the question was open, so the action is dropped even though
        // the user agreed.
        if (!self)
            return;
        // The dialog let other work run: look once more before deleting.
        if (cache.pendingCount() > 0) {
            dialogs->alert(pendingWarning);
            return;
        }
        cache.empty();
    } catch (const std::exception& error) {
        // The text is read as UTF-8 so that accented French messages survive. The promise below
        // that nothing was deleted holds for every step of the try block: the counts only read,
        // and the deletion is one transaction.
        const QString message = QString::fromUtf8(error.what());
        qWarning().noquote() << "Erreur vidage cache local:" << message;
        dialogs->alert(QStringLiteral("Impossible de vider le cache local : ") + message +
                       QStringLiteral(". Aucune donnée n'a été supprimée."));
        return;
    }
    // Reached only after the deletion has succeeded; the other paths return earlier.
    reload();
    dialogs->alert(QStringLiteral("Base de données locale vidée."));
}

} // namespace brevaro::sync
