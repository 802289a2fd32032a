/*
 * Declares the screen that lists local debts, with read-only access to its widgets and rows. The
 * rows live in the model alone, and both the table and debtors() read them from there. The widget
 * pointers start null and are set in the constructor, before the first load.
 */
#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/cashier/DebtorsStore.h"
#include "ui/screens/common/Screen.h"

class QLabel;
class QPushButton;

namespace brevaro::kit {
class BarList;
class Counter;
class RecordsView;
class StatTile;
} // namespace brevaro::kit

namespace brevaro::screens::cashier {

// "/debiteurs": the students with a negative balance in the last pull, the
// largest debt first, with their count and total.
class DebtorsScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kEmptyText = QStringLiteral("✅ Aucun impayé détecté dans la base locale.");
    inline static const QString kReadFailed = QStringLiteral("Impossible de lire les impayés de la base locale.");
    inline static const QString kLoadingText = QStringLiteral("Chargement...");
    inline static const QString kChartTitle = QStringLiteral("Impayés par classe");
    inline static const QString kOtherClasses = QStringLiteral("Autres classes");
    // Classes drawn one by one; the rest share one bar.
    static constexpr int kChartClasses = 8;
    // Indexes of the table's columns, in the order in which the constructor gives them to the
    // model.
    enum Column { Rank, Student, Class, Owed };

    explicit DebtorsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // Refers to the model's own list, whose contents the next successful load replaces; copy it to
    // keep the rows longer.
    const QList<ClassDebtor>& debtors() const { return m_model->rows(); }
    kit::RecordsView* table() const { return m_table; }
    kit::Counter* countTile() const { return m_count; }
    kit::StatTile* totalTile() const { return m_total; }
    kit::BarList* classChart() const { return m_chart; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* loadingLabel() const { return m_loading; }

protected:
    QCoro::Task<> load() override;

private:
    void synchroniseThenReload();

    QPushButton* m_refresh = nullptr;
    QLabel* m_loading = nullptr;
    // Holds the count and total tiles, so that load() can show or hide both at once.
    QWidget* m_figures = nullptr;
    kit::Counter* m_count = nullptr;
    kit::StatTile* m_total = nullptr;
    kit::BarList* m_chart = nullptr;
    // Owned by the screen through its QObject parent; the table only displays it.
    kit::RecordsModel<ClassDebtor>* m_model = nullptr;
    kit::RecordsView* m_table = nullptr;
};

} // namespace brevaro::screens::cashier
