#pragma once

#include "ui/screens/common/ServerViewScreen.h"

#include <QJsonArray>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevaro::screens::cashier {

// "/depenses": the year's expenses from the cached view (readable offline),
// with their approval, which needs the network.
class ExpensesScreen : public common::ServerViewScreen {
    Q_OBJECT
public:
    inline static const QString kEmptyText = QStringLiteral("Aucune dépense à afficher.");
    inline static const QString kOfflineNotice =
        QStringLiteral("Consultation hors ligne. Approuver une dépense nécessite le réseau.");
    inline static const QString kApprovalNeedsNetwork =
        QStringLiteral("La validation des dépenses nécessite une connexion Internet.");
    inline static const QString kApprovalFailed = QStringLiteral("Échec de l’approbation.");

    ExpensesScreen(shell::AppContext& context, const sync::CachedView& view, QWidget* parent = nullptr);

    // `depenses`, else `items`: an array, or an object's `data` array; else empty.
    static QJsonArray expensesOf(const QJsonObject& payload);

    QLabel* summaryLabel() const { return m_summary; }
    QLabel* offlineNotice() const { return m_offline; }
    QLabel* emptyLabel() const { return m_empty; }
    // The lines shown, in order: "libelle", the line below, the amount.
    QStringList lineTexts() const;
    // The "Approuver" button of an expense, or null when it has none.
    QPushButton* approveButton(const QString& expenseId) const;

    QCoro::Task<> approve(QString expenseId);

protected:
    void showPayload(const QJsonValue& payload) override;
    void networkChanged(bool online) override;

private:
    void updateButtons();

    QLabel* m_summary = nullptr;
    QLabel* m_offline = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QList<std::pair<QString, QPushButton*>> m_buttons;
    QString m_approving;
};

} // namespace brevaro::screens::cashier
