#pragma once

#include "ui/screens/teaching/StudentDocumentScreen.h"

#include <optional>

namespace brevaro::kit {
class Selector;
}

namespace brevaro::screens::teaching {

// "/bulletins": the term report card of one student, computed from the
// grades kept on this machine and printed on the spot.
class ReportCardScreen : public StudentDocumentScreen {
    Q_OBJECT
public:
    inline static const QString kNoStudent = QStringLiteral("Sélectionnez un élève pour afficher son bulletin.");
    inline static const QString kUnreadable =
        QStringLiteral("Impossible de lire les notes de cet élève : le bulletin ne peut pas être imprimé.");

    explicit ReportCardScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* termPicker() const { return m_terms; }
    // The report shown, nothing while no student is chosen or its grades could not be read.
    const std::optional<ReportCard>& report() const { return m_report; }

protected:
    bool hasDocument() const override;
    void studentChanged() override;
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    kit::Selector* m_terms = nullptr;
    std::optional<ReportCard> m_report;
};

} // namespace brevaro::screens::teaching
