#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/cashier/LiveScreen.h"

class QLabel;

namespace brevaro::kit {
class RecordsView;
}

namespace brevaro::screens::cashier {

// One line of a delegated list: who or what, the line below, the amount.
struct ListedAmount {
    QString title;
    QString detail;
    QString amount; // already in the money format
};

// The two lists the direction's delegation opens: a total above the lines,
// an empty text, and on a 403 the delegation the screen needs.
class DelegatedListScreen : public LiveScreen {
    Q_OBJECT
public:
    enum Column { Title, Detail, Amount };

    const QList<ListedAmount>& lines() const { return m_model->rows(); }
    kit::RecordsView* list() const { return m_list; }
    QLabel* totalLabel() const { return m_total; }

protected:
    struct Texts {
        QString totalCaption; // "Total restant dû : "
        QString emptyText;
        QString delegationText; // shown on a 403
        QString listName;       // for assistive technologies
    };
    DelegatedListScreen(shell::AppContext& context, Page page, QString path, Texts texts,
                        QWidget* parent = nullptr);
    void showLines(const QJsonValue& total, QList<ListedAmount> lines);
    QString refusalText(const sync::ApiError& error) const override;

private:
    Texts m_texts;
    QLabel* m_total = nullptr;
    kit::RecordsModel<ListedAmount>* m_model = nullptr;
    kit::RecordsView* m_list = nullptr;
};

// "/caissiere/debiteurs": the students absent today who still owe money.
class AbsentDebtorsScreen : public DelegatedListScreen {
    Q_OBJECT
public:
    explicit AbsentDebtorsScreen(shell::AppContext& context, QWidget* parent = nullptr);

protected:
    void showAnswer(const QJsonObject& answer) override;
};

// "/caissiere/depots-wave": the Wave deposit vouchers, read only.
class WaveVouchersScreen : public DelegatedListScreen {
    Q_OBJECT
public:
    explicit WaveVouchersScreen(shell::AppContext& context, QWidget* parent = nullptr);

protected:
    void showAnswer(const QJsonObject& answer) override;
};

} // namespace brevaro::screens::cashier
