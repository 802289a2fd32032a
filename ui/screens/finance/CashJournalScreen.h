#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/finance/FinanceStore.h"

#include <memory>
#include <optional>

namespace brevaro::kit {
class Badge;
class RecordsView;
class Spinner;
class StatTile;
} // namespace brevaro::kit
namespace brevaro::runtime {
class Timer;
}

namespace brevaro::screens::finance {

// "/journal-caisse": every receipt issued on this machine with its push
// status and two running totals, read again every 5 seconds while open.
class CashJournalScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kEmptyText = QStringLiteral("Aucun paiement encaissé sur cette machine locale.");
    inline static const QString kNoClass = QStringLiteral("Classe non assignée");
    static constexpr int kRefreshMs = 5000;

    explicit CashJournalScreen(shell::AppContext& context, QWidget* parent = nullptr);
    ~CashJournalScreen() override;

    kit::Badge* offlineBadge() const { return m_offline; }
    kit::StatTile* totalCard() const { return m_total; }
    kit::StatTile* pendingCard() const { return m_pending; }
    kit::Spinner* pendingSpinner() const { return m_spinner; }
    kit::RecordsView* table() const { return m_table; }

protected:
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    kit::Badge* m_offline = nullptr;
    kit::StatTile* m_total = nullptr;
    kit::StatTile* m_pending = nullptr;
    kit::Spinner* m_spinner = nullptr;
    kit::RecordsModel<Receipt>* m_model = nullptr;
    kit::RecordsView* m_table = nullptr;
    std::unique_ptr<runtime::Timer> m_refresh;
    std::optional<JournalState> m_shown; // what the table shows, once read
};

} // namespace brevaro::screens::finance
