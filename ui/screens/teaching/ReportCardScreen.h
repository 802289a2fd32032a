#pragma once

#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/teaching/TeachingStore.h"

#include <optional>

namespace brevaro::kit {
class ClassPicker;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::teaching {

// "/bulletins": the term report card of one student, computed from the
// grades kept on this machine and printed on the spot.
class ReportCardScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    inline static const QString kNoStudent = QStringLiteral("Sélectionnez un élève pour afficher son bulletin.");
    inline static const QString kUnreadable =
        QStringLiteral("Impossible de lire les notes de cet élève : le bulletin ne peut pas être imprimé.");

    explicit ReportCardScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::ClassPicker* classPicker() const { return m_classes; }
    kit::Selector* studentPicker() const { return m_students; }
    kit::Selector* termPicker() const { return m_terms; }
    // The report shown, nothing while no student is chosen or its grades could not be read.
    const std::optional<ReportCard>& report() const { return m_report; }

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override;
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    void loadStudents();
    void computeReport();
    const DocumentClass* currentClass() const;
    const Student* currentStudent() const;
    QString yearLabel() const;

    kit::ClassPicker* m_classes = nullptr;
    kit::Selector* m_students = nullptr;
    kit::Selector* m_terms = nullptr;
    QList<DocumentClass> m_classList;
    QList<Student> m_studentList;
    std::optional<ReportCard> m_report;
};

} // namespace brevaro::screens::teaching
