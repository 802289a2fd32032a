#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QPushButton;

namespace brevaro::shell {
struct AppContext;
}
namespace brevaro::kit {
class Badge;
class Banner;
class Counter;
class DataTable;
} // namespace brevaro::kit

namespace brevaro::sync {

// Route /sync-status: the network state, the changes waiting in the outbox,
// the volumes of the main local tables, and a button that forces a run.
class SyncStatusScreen final : public QWidget {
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

    // Reads the outbox and the counts again.
    void reload();
    void forceSync();

    QString message() const;
    bool isBusy() const { return m_busy; }
    struct TableCount {
        QString table;
        qint64 count = 0;
    };
    const QList<TableCount>& tableCounts() const { return m_counts; }
    const QList<QJsonObject>& pendingRows() const { return m_pending; }

signals:
    // A forced run has ended and its message is shown.
    void forcedRunFinished();

private:
    QCoro::Task<void> runForcedSync();
    void setBusy(bool busy);
    void updateNetwork();
    void showData();

    shell::AppContext& m_context;
    QList<QJsonObject> m_pending;
    QList<TableCount> m_counts;
    bool m_busy = false;
    int m_messageGeneration = 0;

    QPushButton* m_force = nullptr;
    kit::Banner* m_message = nullptr;
    kit::Badge* m_networkBadge = nullptr;
    kit::Counter* m_pendingCard = nullptr;
    kit::Counter* m_tablesCard = nullptr;
    QLabel* m_allSynced = nullptr;
    kit::DataTable* m_outbox = nullptr;
    QWidget* m_volumes = nullptr;
    QGridLayout* m_volumesGrid = nullptr;
};

} // namespace brevaro::sync
