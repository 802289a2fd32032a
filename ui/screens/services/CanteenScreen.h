#pragma once

#include "ui/screens/services/RollScreen.h"

class QLineEdit;

namespace brevaro::kit {
class DateField;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::services {

// "/cantine": a class's students as cards; a tap marks a meal served or
// cancels it. The counter covers the whole school for the date.
class CanteenScreen : public RollScreen {
    Q_OBJECT
public:
    inline static const QString kDefaultMenu = QStringLiteral("Riz au gras + Poulet braisé + Fruit");

    explicit CanteenScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* classField() const { return m_class; }
    kit::DateField* dateField() const { return m_date; }
    QLineEdit* menuField() const { return m_menu; }

protected:
    QCoro::Task<> load() override;
    std::pair<QList<Pupil>, RollState> readCurrent() override;
    void recordTap(const QString& studentId, bool marked) override;

private:
    kit::Selector* m_class = nullptr;
    kit::DateField* m_date = nullptr;
    QLineEdit* m_menu = nullptr;
};

} // namespace brevaro::screens::services
