#pragma once

#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"
#include "ui/screens/finance/HistoryTable.h"

namespace brevaro::kit {
class Selector;
class StatTile;
} // namespace brevaro::kit

class QLineEdit;

namespace brevaro::screens::finance {

// "/mouvements-caisse": petty cash. Records the small withdrawals and top-ups
// of the till as local rows queued for the server, under two cards summing
// the 20 latest movements.
class PettyCashScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kInvalidAmount = QStringLiteral("Montant invalide.");
    inline static const QString kReasonTooShort = QStringLiteral("Précisez le motif du mouvement.");
    inline static const QString kFailureMessage =
        QStringLiteral("Erreur lors de l'enregistrement du mouvement de caisse.");
    static QString recordedMessage(const QString& type, qint64 amount);

    explicit PettyCashScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The history under the form, shown once there is a record.
    enum HistoryColumn { Date, Type, Reason, Amount, Sync };
    kit::Card* historyCard() const { return m_history.card(); }
    kit::RecordsView* historyTable() const { return m_history.table(); }

    kit::Selector* typeField() const { return m_type; }
    QLineEdit* amountField() const { return m_amount; }
    QLineEdit* reasonField() const { return m_reason; }
    QLineEdit* beneficiaryField() const { return m_beneficiary; }
    kit::StatTile* withdrawalsCard() const { return m_withdrawals; }
    kit::StatTile* topUpsCard() const { return m_topUps; }

protected:
    QCoro::Task<> load() override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;

private:
    kit::StatTile* m_withdrawals = nullptr;
    kit::StatTile* m_topUps = nullptr;
    kit::Selector* m_type = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_reason = nullptr;
    QLineEdit* m_beneficiary = nullptr;
    HistoryTable<CashMovement> m_history;
};

} // namespace brevaro::screens::finance
