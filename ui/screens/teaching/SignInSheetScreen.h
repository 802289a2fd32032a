#pragma once

#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/teaching/TeachingStore.h"

class QLineEdit;

namespace brevaro::kit {
class ClassPicker;
class DateField;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/emargement": the official list of a class with a box and a signature
// cell per student, printed alone (over as many pages as it takes).
class SignInSheetScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    explicit SignInSheetScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    QLineEdit* titleField() const { return m_title; }
    kit::DateField* dateField() const { return m_date; }

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override;
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    void loadClass();
    const DocumentClass* currentClass() const;

    kit::ClassPicker* m_classes = nullptr;
    QLineEdit* m_title = nullptr;
    kit::DateField* m_date = nullptr;
    QList<DocumentClass> m_classList;
    QList<Student> m_students;
};

} // namespace brevaro::screens::teaching
