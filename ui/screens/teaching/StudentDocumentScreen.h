#pragma once

#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/teaching/TeachingStore.h"

namespace brevaro::kit {
class ClassPicker;
class Form;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// A printable document about one student: the class and student choices
// (first class, then its first student, chosen) above the document, never printed.
class StudentDocumentScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    StudentDocumentScreen(shell::AppContext& context, Page page, Document document, const QString& studentLabel,
                          QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::Selector* studentPicker() const { return m_students; }

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override;
    // The choices' form, for the screen's own settings under them.
    kit::Form* choices() const { return m_choices; }
    // The chosen student changed (or its class): rebuilds the document.
    virtual void studentChanged();

    const DocumentClass* currentClass() const;
    const Student* currentStudent() const;
    // The school year the document prints.
    QString yearLabel() const;

private:
    void loadStudents();

    kit::Form* m_choices = nullptr;
    kit::ClassPicker* m_classes = nullptr;
    kit::Selector* m_students = nullptr;
    QList<DocumentClass> m_classList;
    QList<Student> m_studentList;
};

} // namespace brevaro::screens::teaching
