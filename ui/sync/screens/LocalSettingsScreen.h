#pragma once

#include "ui/screens/common/Screen.h"

class QLabel;
class QPushButton;

namespace brevaro::runtime {
struct AppContext;
}
namespace brevaro::kit {
class Badge;
class Spinner;
} // namespace brevaro::kit

namespace brevaro::sync {

// Route /parametres: a summary of the local store, a button that forces a
// run and the action that empties the local cache.
class LocalSettingsScreen final : public screens::common::Screen {
    Q_OBJECT
public:
    struct Stats {
        qint64 pending = 0;
        qint64 students = 0;
        qint64 employees = 0;
        qint64 payments = 0;
        qint64 attendances = 0;
    };

    explicit LocalSettingsScreen(shell::AppContext& context, QWidget* parent = nullptr);
    ~LocalSettingsScreen() override;

    void forceSync();
    void emptyCache();

    const Stats& stats() const { return m_stats; }
    bool isBusy() const { return m_busy; }

signals:
    void forcedRunFinished();

protected:
    // The six numbers; a failure leaves the previous ones.
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    QCoro::Task<void> runForcedSync();
    void setBusy(bool busy);
    void updateNetwork();
    void showStats();

    Stats m_stats;
    bool m_busy = false;

    kit::Badge* m_networkBadge = nullptr;
    kit::Badge* m_pending = nullptr;
    QPushButton* m_force = nullptr;
    kit::Spinner* m_spinner = nullptr;
    QLabel* m_students = nullptr;
    QLabel* m_employees = nullptr;
    QLabel* m_payments = nullptr;
    QLabel* m_attendances = nullptr;
    QPushButton* m_empty = nullptr;
};

} // namespace brevaro::sync
