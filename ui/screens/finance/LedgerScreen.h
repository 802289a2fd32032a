#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace brevaro::screens::finance {

class FilterBar;

// "/grand-livre": the printable chronological ledger of this machine's
// receipts and petty-cash entries, with three filters. The entries are read
// once when the screen opens; a filter only chooses among them.
class LedgerScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    enum class Filter { All, Debits, Credits };

    explicit LedgerScreen(shell::AppContext& context, QWidget* parent = nullptr);

    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    QPushButton* filterButton(Filter filter) const;
    QLabel* totals() const { return m_totals; }
    // The table of the panel; null before the first load.
    kit::RecordsView* table() const { return m_table.data(); }

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override { return true; }
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    void showFiltered();

    QList<LedgerEntry> m_entries;
    Filter m_filter = Filter::All;
    FilterBar* m_filters = nullptr;
    QLabel* m_totals = nullptr;
    kit::RecordsModel<LedgerEntry>* m_model = nullptr;
    QPointer<kit::RecordsView> m_table; // in the panel, which a reload builds anew
};

} // namespace brevaro::screens::finance
