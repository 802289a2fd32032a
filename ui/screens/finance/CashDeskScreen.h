#pragma once

#include "ui/kit/NumberFields.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/screens/finance/ReceiptBook.h"

#include <optional>

namespace brevaro::kit {
class FormRow;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// "/finances": the cash desk. Takes a payment from a debtor against the next
// number of the receipt book, offline as well as online, and lists the ten
// latest receipts of this machine. What a payment did is told in an alert.
class CashDeskScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kBlockedMessage = QStringLiteral(
        "⚠️ OPÉRATION BLOQUÉE (Sécurité Bancaire) : Votre carnet à souches virtuel est épuisé ou "
        "inexistant. "
        "Veuillez connecter la machine à Internet au moins une fois pour pré-allouer un carnet sécurisé.");
    inline static const QString kFailureMessage =
        QStringLiteral("Erreur lors de l'enregistrement de l'encaissement.");
    inline static const QString kEmptyList =
        QStringLiteral("Aucun encaissement réalisé sur ce poste récemment.");
    static QString recordedMessage(qint64 number);

    explicit CashDeskScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* studentField() const { return m_student; }
    kit::AmountField* amountField() const { return m_amount; }
    kit::FormRow* amountRow() const { return m_amountRow; }
    kit::Selector* methodField() const { return m_method; }

    // The book the desk holds, nullopt when it holds none.
    const std::optional<ReceiptBook>& book() const { return m_book; }

protected:
    // Debtors, the latest receipts and the book (taking a new book when the
    // rules say so).
    QCoro::Task<> load() override;
    bool readyToSave() const override;
    QCoro::Task<Outcome> write() override;
    void clearForm() override;
    void report(const Outcome& outcome) override;
    void reportFailure(const QString& message) override;

private:
    void showDebtors(const QList<Debtor>& debtors);
    void showLatest(const QList<Receipt>& receipts);

    kit::Selector* m_student = nullptr;
    kit::AmountField* m_amount = nullptr;
    kit::FormRow* m_amountRow = nullptr;
    kit::Selector* m_method = nullptr;
    std::optional<ReceiptBook> m_book;
};

} // namespace brevaro::screens::finance
