/*
 * Declares a record form whose load(), write() and clearForm() overrides supply the steps
 * particular to these requests, while the shared form comes from the base class. HistoryColumn
 * gives the column indices of the history table and must follow the order in which the source file
 * builds its columns.
 */
#pragma once

#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"
#include "ui/screens/finance/HistoryTable.h"

class QLineEdit;

namespace brevaro::kit {
class Selector;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// "/demandes-raf": a family's request to renounce the student's
// state-assigned status, recorded offline and queued.
class RafRequestsScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    // The refusal returned by write() when the student selector holds an empty value.
    inline static const QString kNoStudent = QStringLiteral("Veuillez sélectionner un élève.");
    inline static const QString kRecorded = QStringLiteral("✅ Demande RAF enregistrée localement.");
    inline static const QString kFailureMessage =
        QStringLiteral("Erreur lors de l'enregistrement de la demande RAF.");

    explicit RafRequestsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The history under the form, shown once there is a record.
    enum HistoryColumn { Student, Origin, Status, Sync };
    kit::Card* historyCard() const { return m_history.card(); }
    kit::RecordsView* historyTable() const { return m_history.table(); }

    kit::Selector* studentField() const { return m_student; }
    QLineEdit* originField() const { return m_origin; }
    kit::TextArea* reasonField() const { return m_reason; }

protected:
    QCoro::Task<> load() override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;

private:
    // The three field pointers stay null until the constructor body creates the widgets, which it
    // does before its first reload().
    kit::Selector* m_student = nullptr;
    QLineEdit* m_origin = nullptr;
    kit::TextArea* m_reason = nullptr;
    HistoryTable<RafRequest> m_history;
};

} // namespace brevaro::screens::finance
