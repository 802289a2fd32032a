#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/organisation/OrganisationStore.h"

class QGridLayout;
class QLineEdit;

namespace brevaro::kit {
class Badge;
class EmptyState;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::organisation {

// "/annuaire": every employee in the local store as a card, three to a row,
// with a search on the names and a filter on the function.
class DirectoryScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kNoFunction = QStringLiteral("Personnel");

    explicit DirectoryScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Badge* totalBadge() const { return m_total; }
    QLineEdit* searchField() const { return m_search; }
    kit::Selector* functionFilter() const { return m_function; }
    // The employees the filters keep, in the order shown.
    const QList<Employee>& shown() const { return m_shown; }
    QList<QWidget*> cards() const;
    bool isEmptyNoteShown() const;

protected:
    QCoro::Task<> load() override;

private:
    void applyFilters();

    kit::Badge* m_total = nullptr;
    QLineEdit* m_search = nullptr;
    kit::Selector* m_function = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    kit::EmptyState* m_empty = nullptr;
    QList<Employee> m_employees;
    QList<Employee> m_shown;
};

} // namespace brevaro::screens::organisation
