/*
 * Declares the library page: a loan form, a table of loans and the two actions that write to the
 * store. Both actions are public, so they can be called directly as well as through the form and
 * the row button, and they work on the same fields that the accessors expose.
 */
#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/services/ServicesStore.h"

#include <QDate>

class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class DateField;
class RecordsView;
class StudentPicker;
} // namespace brevaro::kit

namespace brevaro::screens::services {

// "/bibliotheque": lends a book to a student and marks it returned.
class LibraryScreen : public common::Screen {
    Q_OBJECT
public:
    explicit LibraryScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::StudentPicker* borrowerField() const { return m_borrower; }
    QLineEdit* codeField() const { return m_code; }
    QLineEdit* titleField() const { return m_title; }
    kit::DateField* loanDateField() const { return m_loanDate; }
    kit::DateField* dueDateField() const { return m_dueDate; }
    QPushButton* lendButton() const { return m_lend; }
    kit::RecordsView* table() const { return m_table; }
    // The loans as load() last read them, newest first.
    const QList<Loan>& loans() const { return m_model->rows(); }

    // What "Enregistrer l'Emprunt" does.
    void lend();
    // What "Marquer Rendu" does on a loan's row.
    void markReturned(const QString& loanId);

protected:
    QCoro::Task<> load() override;

private:
    kit::StudentPicker* m_borrower = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_title = nullptr;
    kit::DateField* m_loanDate = nullptr;
    kit::DateField* m_dueDate = nullptr;
    QPushButton* m_lend = nullptr;
    kit::RecordsView* m_table = nullptr;
    // Filled by load(), displayed by m_table and returned by loans(); row actions look up their
    // loan's id here.
    kit::RecordsModel<Loan>* m_model = nullptr;
};

} // namespace brevaro::screens::services
