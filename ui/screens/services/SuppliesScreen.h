/*
 * Declares a screen whose widgets are built once in the constructor, while their contents follow
 * the selected class. load() fills the class selector and readClass() everything that depends on
 * it; the accessors expose the live widgets, not copies.
 */
#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/services/ServicesStore.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class EmptyState;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::services {

// "/fournitures": a class's official supply list, and the handing-out of
// one item to one of its students.
class SuppliesScreen : public common::Screen {
    Q_OBJECT
public:
    explicit SuppliesScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* classField() const { return m_class; }
    QLabel* itemCount() const { return m_count; }
    const QList<SupplyItem>& items() const { return m_items; }
    QList<QWidget*> itemCards() const;
    bool isEmptyNoteShown() const;
    kit::Selector* studentField() const { return m_student; }
    kit::Selector* itemField() const { return m_item; }
    QLineEdit* remarkField() const { return m_remark; }
    QPushButton* handOutButton() const { return m_handOut; }

    // What "Valider la Remise" does.
    void handOut();

protected:
    QCoro::Task<> load() override;

private:
    // Reads the selected class's supplies and students again and redraws; it reports a read
    // failure itself instead of throwing.
    void readClass();

    kit::Selector* m_class = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_list = nullptr;
    kit::EmptyState* m_empty = nullptr;
    kit::Selector* m_student = nullptr;
    kit::Selector* m_item = nullptr;
    QLineEdit* m_remark = nullptr;
    QPushButton* m_handOut = nullptr;
    // The supplies behind the cards and the article options, in the same order. items() returns a
    // reference to this list, so its contents change with the next readClass().
    QList<SupplyItem> m_items;
};

} // namespace brevaro::screens::services
