#pragma once

#include "ui/screens/common/Screen.h"

class QButtonGroup;
class QComboBox;
class QPushButton;

namespace brevaro::kit {
class AmountField;
}

namespace brevaro::screens::cashier {

// "/caissiere/inscriptions/:id/eleve/:eleveId": one online payment for one
// student, sent straight to the server (nothing is queued). The payment's
// idempotency key stays while the outcome of a press is unknown (no answer,
// or a 5xx: the payment may have been recorded), so pressing again can never
// record it twice; a success, a refusal or any change of amount, mode or
// target takes a new key.
class PaymentFormScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kRecorded = QStringLiteral("Paiement enregistré.");
    inline static const QString kFailed = QStringLiteral("Impossible d'enregistrer le paiement.");
    inline static const QString kSubmitText = QStringLiteral("Encaisser");
    inline static const QString kSendingText = QStringLiteral("Encaissement…");
    // (key, label) in the selector's order.
    static const QList<std::pair<QString, QString>>& modes();
    static const QList<std::pair<QString, QString>>& targets();

    PaymentFormScreen(shell::AppContext& context, QString studentId, QWidget* parent = nullptr);

    kit::AmountField* amountField() const { return m_amount; }
    QComboBox* modeBox() const { return m_mode; }
    QPushButton* targetButton(const QString& key) const;
    QString target() const;
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* backButton() const { return m_back; }
    bool isSending() const { return m_sending; }
    // The key the next press sends; empty when a new one will be drawn.
    const QString& pendingKey() const { return m_key; }

    QCoro::Task<> submit();

private:
    void updateSubmit();
    void forgetKey() { m_key.clear(); }

    QString m_studentId;
    QButtonGroup* m_targets = nullptr;
    kit::AmountField* m_amount = nullptr;
    QComboBox* m_mode = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_back = nullptr;
    QString m_key;
    bool m_sending = false;
};

} // namespace brevaro::screens::cashier
