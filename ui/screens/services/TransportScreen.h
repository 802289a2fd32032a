#pragma once

#include "ui/kit/Screen.h"
#include "ui/screens/services/ServicesStore.h"

class QLabel;
class QLineEdit;

namespace brevaro::kit {
class DateField;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::services {

class RollModel;
class RollView;

// "/transport": the whole school as cards; a tap records a student boarding
// the bus on the chosen trip, or cancels it.
class TransportScreen : public kit::Screen {
    Q_OBJECT
public:
    inline static const QString kDefaultStop = QStringLiteral("Arrêt Principal");

    explicit TransportScreen(runtime::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* lineField() const { return m_line; }
    QLineEdit* stopField() const { return m_stop; }
    kit::Selector* tripField() const { return m_trip; }
    kit::DateField* dateField() const { return m_date; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* counter() const { return m_counter; }
    RollView* roll() const { return m_view; }
    RollModel* rollModel() const { return m_model; }

    void tap(const QString& studentId);

protected:
    QCoro::Task<> load() override;

private:
    void readRoll();
    void updateCounter();

    kit::Selector* m_line = nullptr;
    QLineEdit* m_stop = nullptr;
    kit::Selector* m_trip = nullptr;
    kit::DateField* m_date = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_counter = nullptr;
    RollModel* m_model = nullptr;
    RollView* m_view = nullptr;
    QList<Pupil> m_pupils;
};

} // namespace brevaro::screens::services
