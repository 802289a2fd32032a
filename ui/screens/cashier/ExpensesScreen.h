#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/ServerViewScreen.h"

#include <QJsonArray>

class QAccessibleInterface;
class QLabel;

namespace brevaro::kit {
class RecordsView;
}

namespace brevaro::screens::cashier {

// One expense as the list shows it.
struct ListedExpense {
    QString id;
    QString libelle;
    QString detail; // category, status and date when there is one
    QString amount; // already in the money format
    bool waiting = false; // `soumise`: it may be approved

    // "libelle", the line below, the amount.
    QString lineText() const { return libelle + QLatin1Char('\n') + detail + QLatin1Char('\n') + amount; }
};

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
    inline static const QString kApproveText = QStringLiteral("Approuver");
    enum Column { Libelle, Detail, Amount, Approval };

    ExpensesScreen(shell::AppContext& context, const sync::CachedView& view, QWidget* parent = nullptr);

    // `depenses`, else `items`: an array, or an object's `data` array; else empty.
    static QJsonArray expensesOf(const QJsonObject& payload);

    QLabel* summaryLabel() const { return m_summary; }
    QLabel* offlineNotice() const { return m_offline; }
    kit::RecordsView* list() const { return m_list; }
    const QList<ListedExpense>& expenses() const { return m_model->rows(); }
    // The lines shown, in order: "libelle", the line below, the amount.
    QStringList lineTexts() const;
    // The "Approuver" action of an expense as assistive technologies reach
    // it, or null when the expense has none.
    QAccessibleInterface* approveAction(const QString& expenseId) const;
    // The expense whose approval is running, empty when none.
    const QString& approving() const { return m_approving; }

    QCoro::Task<> approve(QString expenseId);

protected:
    void showPayload(const QJsonValue& payload) override;
    void networkChanged(bool online) override;

private:
    void updateButtons();

    QLabel* m_summary = nullptr;
    QLabel* m_offline = nullptr;
    kit::RecordsModel<ListedExpense>* m_model = nullptr;
    kit::RecordsView* m_list = nullptr;
    QString m_approving;
};

} // namespace brevaro::screens::cashier
