#pragma once

#include "ui/screens/organisation/BoardScreen.h"
#include "ui/screens/organisation/OrganisationStore.h"

class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class DateField;
class Selector;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::organisation {

// "/agenda": the school's events as cards in start-date order, and the
// in-window form that adds one.
class CalendarScreen : public BoardScreen {
    Q_OBJECT
public:
    explicit CalendarScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    kit::Selector* typeField() const { return m_type; }
    kit::DateField* startField() const { return m_start; }
    kit::DateField* endField() const { return m_end; }
    QLineEdit* placeField() const { return m_place; }
    kit::TextArea* descriptionField() const { return m_description; }
    QPushButton* createButton() const { return m_create; }
    const QList<SchoolEvent>& events() const { return m_events; }

    // What "Créer" does.
    void create();

    // "📅 Du 15/09/2025 au 19/09/2025", or empty when the two dates are equal.
    static QString periodLine(const SchoolEvent& event);

protected:
    QCoro::Task<> load() override;

private:
    QLineEdit* m_title = nullptr;
    kit::Selector* m_type = nullptr;
    kit::DateField* m_start = nullptr;
    kit::DateField* m_end = nullptr;
    QLineEdit* m_place = nullptr;
    kit::TextArea* m_description = nullptr;
    QPushButton* m_create = nullptr;
    QList<SchoolEvent> m_events;
};

} // namespace brevaro::screens::organisation
