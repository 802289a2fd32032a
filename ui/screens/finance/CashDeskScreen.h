#pragma once

#include "ui/kit/NumberFields.h"
#include "ui/screens/finance/ReceiptBook.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevaro::runtime {
struct AppContext;
}
namespace brevaro::kit {
class Form;
class FormRow;
class PageHeader;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// "/finances": the cash desk. Takes a payment from a debtor against the next
// number of the receipt book, offline as well as online, and lists the ten
// latest receipts of this machine.
class CashDeskScreen : public QWidget {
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

    explicit CashDeskScreen(runtime::AppContext& context, QWidget* parent = nullptr);

    kit::PageHeader* header() const { return m_header; }
    kit::Form* form() const { return m_form; }
    kit::Selector* studentField() const { return m_student; }
    kit::AmountField* amountField() const { return m_amount; }
    kit::FormRow* amountRow() const { return m_amountRow; }
    kit::Selector* methodField() const { return m_method; }
    QPushButton* submitButton() const { return m_submit; }
    // The lines of the latest receipts, newest first (empty when the placeholder shows).
    QList<QWidget*> receiptLines() const;
    QString emptyListText() const;

    // The book the desk holds, nullopt when it holds none.
    const std::optional<ReceiptBook>& book() const { return m_book; }
    bool isLoading() const { return m_loading; }
    bool isRecording() const { return m_recording; }

    // Reads debtors, the latest receipts and the book (taking a new book when
    // the rules say so).
    QCoro::Task<> reload();
    // The submit of the form.
    QCoro::Task<> record();

signals:
    void loaded();
    void recordFinished();

private:
    void showDebtors(const QList<QJsonObject>& rows);
    void showLatest(const QList<QJsonObject>& rows);
    void setRecording(bool recording);

    runtime::AppContext& m_context;
    kit::PageHeader* m_header = nullptr;
    kit::Form* m_form = nullptr;
    kit::Selector* m_student = nullptr;
    kit::AmountField* m_amount = nullptr;
    kit::FormRow* m_amountRow = nullptr;
    kit::Selector* m_method = nullptr;
    QPushButton* m_submit = nullptr;
    QVBoxLayout* m_latest = nullptr;
    QLabel* m_empty = nullptr;
    std::optional<ReceiptBook> m_book;
    bool m_loading = false;
    bool m_recording = false;
};

} // namespace brevaro::screens::finance
