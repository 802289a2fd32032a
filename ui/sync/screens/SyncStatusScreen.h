#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"

#include <QList>
#include <QStringList>

class QGridLayout;
class QLabel;
class QPushButton;

namespace brevaro::kit {
class Badge;
class Counter;
class RecordsView;
} // namespace brevaro::kit

namespace brevaro::sync {

// Route /sync-status: the network state, the changes waiting in the outbox,
// the volumes of the main local tables, and a button that forces a run.
class SyncStatusScreen final : public screens::common::Screen {
    Q_OBJECT
public:
    // The outbox rows listed at most.
    static constexpr int pendingListLimit = 30;
    // How long the message of a completed run stays.
    static constexpr int messageClearMs = 4000;

    // The counted tables, in display order.
    static const QStringList& countedTables();

    explicit SyncStatusScreen(shell::AppContext& context, QWidget* parent = nullptr);
    ~SyncStatusScreen() override;

    void forceSync();

    // The message line: a forced run's outcome, or a load failure.
    QString message() const;
    bool isBusy() const { return m_busy; }
    struct TableCount {
        QString table;
        qint64 count = 0;
    };
    const QList<TableCount>& tableCounts() const { return m_counts; }
    // One pending change of the outbox, as the list shows it.
    struct PendingChange {
        QString action;
        QString entityType;
        QString createdAt; // as stored
    };
    const QList<PendingChange>& pendingRows() const { return m_pending->rows(); }

signals:
    // A forced run has ended and its message is shown.
    void forcedRunFinished();

protected:
    // The outbox and the counts; a failure of the outbox leaves what was shown.
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    QCoro::Task<void> runForcedSync();
    void setBusy(bool busy);
    void updateNetwork();
    void showData();

    kit::RecordsModel<PendingChange>* m_pending = nullptr;
    QList<TableCount> m_counts;
    bool m_busy = false;

    QPushButton* m_force = nullptr;
    kit::Badge* m_networkBadge = nullptr;
    kit::Counter* m_pendingCard = nullptr;
    kit::Counter* m_tablesCard = nullptr;
    QLabel* m_allSynced = nullptr;
    kit::RecordsView* m_outbox = nullptr;
    QWidget* m_volumes = nullptr;
    QGridLayout* m_volumesGrid = nullptr;
};

} // namespace brevaro::sync
