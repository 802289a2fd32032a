#pragma once

#include "ui/screens/common/DocumentScreen.h"
#include "ui/kit/RecordsModel.h"
#include "ui/screens/finance/FinanceStore.h"

#include <optional>

class QLineEdit;

namespace brevaro::kit {
class RecordsFilter;
class RecordsView;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// "/duplicatas": the 50 latest receipts of this machine with a search, the
// duplicate of the selected one and its printing.
class DuplicatesScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    inline static const QString kNoMatch = QStringLiteral("Aucun reçu trouvé.");
    inline static const QString kNoSelection =
        QStringLiteral("Sélectionnez un reçu pour afficher le duplicata.");
    // The list's columns: number, amount, student, date and method shown as a
    // card; the number as stored, for the search.
    enum Column { Number, Amount, Student, Issued, StoredNumber };

    explicit DuplicatesScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    // The receipts read, newest first; the list shows those the search keeps.
    const QList<Receipt>& receipts() const { return m_model->rows(); }
    kit::RecordsView* list() const { return m_list; }
    bool isNoMatchShown() const;
    // The receipt whose duplicate shows, by its place in receipts().
    std::optional<int> selectedIndex() const { return m_selected; }

    void select(std::optional<int> index);

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override { return m_selected.has_value(); }
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    void applySearch(const QString& text);
    void followCurrentRow(const QModelIndex& current);

    QLineEdit* m_search = nullptr;
    kit::RecordsModel<Receipt>* m_model = nullptr;
    kit::RecordsFilter* m_filter = nullptr;
    kit::RecordsView* m_list = nullptr;
    std::optional<int> m_selected;
    bool m_searching = false;
};

} // namespace brevaro::screens::finance
