#pragma once

#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"
#include "ui/screens/finance/HistoryTable.h"

class QLineEdit;

namespace brevaro::kit {
class StudentPicker;
}

namespace brevaro::screens::finance {

// "/depots-wave": money received through Wave or another mobile-money
// operator, recorded by its transaction reference while the machine may be
// offline. A deposit changes no balance.
class WaveDepositsScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kInvalidAmount = QStringLiteral("Montant invalide.");
    inline static const QString kReferenceRequired =
        QStringLiteral("La référence de transaction Wave est requise.");
    inline static const QString kReferenceKnown =
        QStringLiteral("Cette référence de transaction Wave est déjà enregistrée sur ce poste.");
    inline static const QString kFailureMessage = QStringLiteral("Erreur lors de l'enregistrement du dépôt Wave.");
    inline static const QString kNoStudent = QStringLiteral("Non spécifié");
    static QString recordedMessage(qint64 amount);

    explicit WaveDepositsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The history under the form, shown once there is a record.
    enum HistoryColumn { Reference, Student, Amount, Sync };
    kit::Card* historyCard() const { return m_history.card(); }
    kit::RecordsView* historyTable() const { return m_history.table(); }

    QLineEdit* referenceField() const { return m_reference; }
    QLineEdit* amountField() const { return m_amount; }
    kit::StudentPicker* studentField() const { return m_student; }
    QLineEdit* telephoneField() const { return m_telephone; }

protected:
    QCoro::Task<> load() override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;

private:
    QLineEdit* m_reference = nullptr;
    QLineEdit* m_amount = nullptr;
    kit::StudentPicker* m_student = nullptr;
    QLineEdit* m_telephone = nullptr;
    HistoryTable<WaveDeposit> m_history;
};

} // namespace brevaro::screens::finance
