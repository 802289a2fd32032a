#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"

#include <optional>

namespace brevaro::kit {
class StatTile;
class StudentPicker;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// "/releves-compte": the printable account statement of one student, for the
// parents: the payments taken on this machine and the current balance.
class StatementsScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    inline static const QString kNoSelection =
        QStringLiteral("Sélectionnez un élève pour afficher son relevé financier.");
    inline static const QString kNoPayment = QStringLiteral("Aucun versement enregistré en local.");
    inline static const QString kNoClass = QStringLiteral("Classe non assignée");

    explicit StatementsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::StudentPicker* students() const { return m_picker; }
    // The statement's balance box; null without a student.
    kit::StatTile* balanceBox() const;

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override { return m_student.has_value(); }
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    void showStudent(const QString& id);

    QList<StudentEntry> m_students;
    std::optional<StudentEntry> m_student;
    Statement m_statement;
    kit::StudentPicker* m_picker = nullptr;
    kit::RecordsModel<Receipt>* m_payments = nullptr;
};

} // namespace brevaro::screens::finance
