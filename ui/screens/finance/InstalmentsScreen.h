#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/finance/CashOfficeStore.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class Banner;
class DateField;
class RecordsView;
class StatTile;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

class FilterBar;

// "/echeanciers": the instalments pulled from the server, overdue ones
// marked, and the promise a family makes to pay one, recorded offline in a
// dialog over the screen. A promise changes no instalment.
class InstalmentsScreen : public common::Screen {
    Q_OBJECT
public:
    enum class Filter { All, Overdue, Upcoming };
    enum Column { Student, Libelle, DueDate, Amount, Paid, Action };

    inline static const QString kLoadingText = QStringLiteral("Chargement...");
    inline static const QString kEmptyText = QStringLiteral("Aucune échéance dans cette catégorie.");
    inline static const QString kInvalidAmount = QStringLiteral("Montant invalide.");
    inline static const QString kDateRequired = QStringLiteral("Date de promesse requise.");
    inline static const QString kFailureMessage =
        QStringLiteral("Erreur lors de l'enregistrement de l'engagement de paiement.");

    explicit InstalmentsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    QPushButton* filterButton(Filter filter) const;
    kit::StatTile* countCard() const { return m_count; }
    kit::StatTile* overdueCard() const { return m_overdue; }
    kit::StatTile* unpaidCard() const { return m_unpaid; }
    kit::RecordsView* table() const { return m_table; }
    const QList<Instalment>& shownInstalments() const { return m_model->rows(); }

    // What "+ Promesse" does on the row of that instalment.
    void openPromise(const QString& instalmentId);
    // The open promise dialog and its parts; null while none is open.
    common::FormDialog* promiseDialog() const { return m_dialog.data(); }
    kit::Banner* promiseBanner() const { return m_dialogBanner; }
    QLabel* promiseLine() const { return m_dialogLine; }
    kit::DateField* promiseDateField() const { return m_date; }
    QLineEdit* promiseAmountField() const { return m_amount; }
    QLineEdit* promiseContactField() const { return m_contact; }
    kit::TextArea* promiseNoteField() const { return m_note; }

protected:
    QCoro::Task<> load() override;

private:
    void showFiltered();
    void recordPromise();
    void closePromise();

    QString m_today; // YYYY-MM-DD, UTC, taken when the screen opens
    QList<Instalment> m_instalments;
    Filter m_filter = Filter::All;
    FilterBar* m_filters = nullptr;
    kit::StatTile* m_count = nullptr;
    kit::StatTile* m_overdue = nullptr;
    kit::StatTile* m_unpaid = nullptr;
    kit::RecordsModel<Instalment>* m_model = nullptr;
    kit::RecordsView* m_table = nullptr;

    // The promise dialog, built for the instalment it is about.
    QPointer<common::FormDialog> m_dialog;
    Instalment m_promised;
    kit::Banner* m_dialogBanner = nullptr;
    QLabel* m_dialogLine = nullptr;
    kit::DateField* m_date = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_contact = nullptr;
    kit::TextArea* m_note = nullptr;
};

} // namespace brevaro::screens::finance
