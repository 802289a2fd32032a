#pragma once

#include "ui/kit/Screen.h"
#include "ui/screens/services/ServicesStore.h"

class QLabel;
class QLineEdit;

namespace brevaro::kit {
class ClassPicker;
class DateField;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::services {

class RollModel;
class RollView;

// "/cantine": a class's students as cards; a tap marks a meal served or
// cancels it, written as a new row of the day's canteen log.
class CanteenScreen : public kit::Screen {
    Q_OBJECT
public:
    inline static const QString kDefaultMenu = QStringLiteral("Riz au gras + Poulet braisé + Fruit");

    explicit CanteenScreen(runtime::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* classField() const { return m_class; }
    kit::DateField* dateField() const { return m_date; }
    QLineEdit* menuField() const { return m_menu; }
    QLabel* counter() const { return m_counter; }
    RollView* roll() const { return m_view; }
    RollModel* rollModel() const { return m_model; }

    // What a tap on a student's card does.
    void tap(const QString& studentId);

protected:
    QCoro::Task<> load() override;

private:
    void readRoll();
    void updateCounter();

    kit::Selector* m_class = nullptr;
    kit::DateField* m_date = nullptr;
    QLineEdit* m_menu = nullptr;
    QLabel* m_counter = nullptr;
    RollModel* m_model = nullptr;
    RollView* m_view = nullptr;
};

} // namespace brevaro::screens::services
