/*
 * Declares a screen that records class council minutes on top of RecordFormScreen, which supplies
 * the form and the card of recent records. The class adds its own fields and three overrides:
 * load() fills the class picker and the list, write() checks and stores, clearForm() empties the
 * decisions. The widget pointers are set once in the constructor, so the accessors hand out the
 * same live fields for the life of the screen.
 */
#pragma once

#include "ui/screens/common/RecordFormScreen.h"

class QLineEdit;

namespace brevaro::kit {
class ClassPicker;
class DateField;
class TextArea;
class TimeField;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/conseils-classe": the minutes of a class council, over the latest councils held here.
class CouncilScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kNoClass = QStringLiteral("Veuillez sélectionner une classe.");
    // Also the answer to an agenda that is present but shorter than five characters.
    inline static const QString kNoAgenda = QStringLiteral("L'ordre du jour est requis.");
    inline static const QString kSaved = QStringLiteral("✅ PV de Conseil de classe enregistré localement.");
    inline static const QString kNotSaved = QStringLiteral("❌ Le PV n'a pas pu être enregistré.");

    explicit CouncilScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::DateField* dateField() const { return m_date; }
    kit::TimeField* startField() const { return m_start; }
    QLineEdit* placeField() const { return m_place; }
    QLineEdit* agendaField() const { return m_agenda; }
    kit::TextArea* decisionsField() const { return m_decisions; }

protected:
    QCoro::Task<> load() override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;

private:
    kit::ClassPicker* m_classes = nullptr;
    kit::DateField* m_date = nullptr;
    kit::TimeField* m_start = nullptr;
    QLineEdit* m_place = nullptr;
    QLineEdit* m_agenda = nullptr;
    kit::TextArea* m_decisions = nullptr;
};

} // namespace brevaro::screens::teaching
