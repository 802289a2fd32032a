/*
 * Declares a screen that pairs a grant form with a table of stored delegations. The form's fields
 * feed grant(), and load() refreshes the employee choices and the table's model from the store.
 * The accessors hand out the screen's own widgets, which callers may use but must not delete.
 */
#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/organisation/OrganisationStore.h"

class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class Card;
class DateField;
class RecordsView;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::organisation {

// "/gouvernance": the direction grants a staff member a functional
// delegation (cash desk, debt collection …) and sees those granted.
class GovernanceScreen : public common::Screen {
    Q_OBJECT
public:
    explicit GovernanceScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* employeeField() const { return m_employee; }
    kit::Selector* perimeterField() const { return m_perimeter; }
    kit::DateField* startField() const { return m_start; }
    kit::DateField* endField() const { return m_end; }
    QLineEdit* motiveField() const { return m_motive; }
    QPushButton* grantButton() const { return m_grant; }
    kit::Card* listCard() const { return m_listCard; }
    kit::RecordsView* table() const { return m_table; }

    // What "Octroyer la Délégation" does.
    void grant();

protected:
    QCoro::Task<> load() override;

private:
    kit::Selector* m_employee = nullptr;
    kit::Selector* m_perimeter = nullptr;
    kit::DateField* m_start = nullptr;
    kit::DateField* m_end = nullptr;
    QLineEdit* m_motive = nullptr;
    QPushButton* m_grant = nullptr;
    // Holds the table and is visible only while there are delegations to list.
    kit::Card* m_listCard = nullptr;
    kit::RecordsView* m_table = nullptr;
    // Owned by the screen as its QObject parent; m_table only displays it, and load() replaces its
    // rows.
    kit::RecordsModel<GrantedDelegation>* m_model = nullptr;
};

} // namespace brevaro::screens::organisation
