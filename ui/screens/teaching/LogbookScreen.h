/*
 * Declares a record form that plugs into RecordFormScreen through three overrides: load() for the
 * lists, write() for one submission and clearForm() for the reset. They share the widget pointers
 * below, which the constructor sets and the accessors expose.
 */
#pragma once

#include "ui/screens/common/RecordFormScreen.h"

// Forward declarations suffice because the header handles these types through pointers alone; code
// that calls into a widget must include its header.
class QLineEdit;

namespace brevaro::kit {
class ClassPicker;
class DateField;
class Selector;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/cahier-texte": a lesson and its homework, over the latest lessons written here.
class LogbookScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    // Names the same three fields that write() tests for emptiness, so the two have to change
    // together.
    inline static const QString kRequired =
        QStringLiteral("Classe, titre de la leçon et déroulement de séance sont requis.");
    inline static const QString kSaved =
        QStringLiteral("✅ Séance de cours et devoirs enregistrés dans le Cahier de Textes.");
    inline static const QString kNotSaved = QStringLiteral("❌ La séance n'a pas pu être enregistrée.");

    explicit LogbookScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::Selector* subjectPicker() const { return m_subjects; }
    kit::DateField* lessonDate() const { return m_lessonDate; }
    QLineEdit* titleField() const { return m_title; }
    kit::TextArea* contentField() const { return m_content; }
    QLineEdit* homeworkField() const { return m_homework; }
    kit::DateField* dueDate() const { return m_dueDate; }

protected:
    QCoro::Task<> load() override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;

private:
    // Not deleted here: the widgets are placed in forms, and Qt's parent-child ownership destroys
    // them with the screen.
    kit::ClassPicker* m_classes = nullptr;
    kit::Selector* m_subjects = nullptr;
    kit::DateField* m_lessonDate = nullptr;
    QLineEdit* m_title = nullptr;
    kit::TextArea* m_content = nullptr;
    QLineEdit* m_homework = nullptr;
    kit::DateField* m_dueDate = nullptr;
};

} // namespace brevaro::screens::teaching
