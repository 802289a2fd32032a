#pragma once

#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"
#include "ui/screens/finance/HistoryTable.h"

class QLabel;
class QLineEdit;

namespace brevaro::kit {
class Selector;
}

namespace brevaro::screens::finance {

// "/trop-percus": students whose balance is in credit. The cashier records
// how the excess is settled; the local balance goes down at once, in the
// transaction that writes the settlement and queues it.
class OverpaymentsScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kInvalid =
        QStringLiteral("Veuillez sélectionner un élève et un montant valide.");
    inline static const QString kRecorded =
        QStringLiteral("✅ Régularisation du trop-perçu enregistrée et imputée au solde.");
    inline static const QString kFailureMessage =
        QStringLiteral("Erreur lors de l'enregistrement de la régularisation.");
    inline static const QString kDefaultReason = QStringLiteral("Régularisation de solde créditeur");
    inline static const QString kDefaultMode = QStringLiteral("report_annee_suivante");

    // The mode's label, or its code when unknown.
    static QString modeLabel(const QString& code);
    // "Diop Awa (6e A) — +12 500 F".
    static QString creditLabel(const Credit& credit);

    explicit OverpaymentsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The history under the form, shown once there is a record.
    enum HistoryColumn { Student, Amount, Action, DateAndReason, Sync };
    kit::Card* historyCard() const { return m_history.card(); }
    kit::RecordsView* historyTable() const { return m_history.table(); }

    kit::Selector* studentField() const { return m_student; }
    QLineEdit* amountField() const { return m_amount; }
    kit::Selector* modeField() const { return m_mode; }
    QLineEdit* reasonField() const { return m_reason; }
    // The two lines shown instead of the form when no student is in credit.
    QWidget* noCreditNote() const { return m_noCredit; }

protected:
    QCoro::Task<> load() override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;

private:
    void presetAmount();

    QList<Credit> m_credits;
    QWidget* m_noCredit = nullptr;
    kit::Selector* m_student = nullptr;
    QLineEdit* m_amount = nullptr;
    kit::Selector* m_mode = nullptr;
    QLineEdit* m_reason = nullptr;
    HistoryTable<Settlement> m_history;
};

} // namespace brevaro::screens::finance
