#pragma once

#include "ui/screens/services/RollScreen.h"

class QLineEdit;

namespace brevaro::kit {
class DateField;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::services {

// "/transport": the whole school as cards; a tap records a student boarding
// the bus on the chosen trip, or cancels it.
class TransportScreen : public RollScreen {
    Q_OBJECT
public:
    inline static const QString kDefaultStop = QStringLiteral("Arrêt Principal");

    explicit TransportScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* lineField() const { return m_line; }
    QLineEdit* stopField() const { return m_stop; }
    kit::Selector* tripField() const { return m_trip; }
    kit::DateField* dateField() const { return m_date; }
    QLineEdit* searchField() const { return m_search; }

protected:
    QCoro::Task<> load() override;
    std::pair<QList<Pupil>, RollState> readCurrent() override;
    void recordTap(const QString& studentId, bool marked) override;

private:
    kit::Selector* m_line = nullptr;
    QLineEdit* m_stop = nullptr;
    kit::Selector* m_trip = nullptr;
    kit::DateField* m_date = nullptr;
    QLineEdit* m_search = nullptr;
    QList<Pupil> m_pupils; // the whole school, read once
};

} // namespace brevaro::screens::services
