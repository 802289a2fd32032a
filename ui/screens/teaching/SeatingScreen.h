#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/teaching/TeachingStore.h"

#include <QList>

class QLabel;
class QPushButton;

namespace brevaro::kit {
class ClassPicker;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/plan-classe": the seats of the classroom given to the class's students.
// Changes stay on screen until "Enregistrer le Plan" replaces the stored plan.
class SeatingScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kSaved = QStringLiteral("✅ Plan de classe sauvegardé localement.");
    inline static const QString kNotSaved = QStringLiteral("❌ Le plan de classe n'a pas pu être enregistré.");
    inline static const QString kEmptySeat = QStringLiteral("(Vide)");

    explicit SeatingScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* saveButton() const { return m_save; }
    // The seat's list, row and column from 0.
    kit::Selector* seat(int row, int column) const;

    void savePlan();

protected:
    QCoro::Task<> load() override;

private:
    void loadPlan();

    kit::ClassPicker* m_classes = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_save = nullptr;
    QList<kit::Selector*> m_seats; // row by row
};

} // namespace brevaro::screens::teaching
