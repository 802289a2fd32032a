#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/cashier/LiveScreen.h"

namespace brevaro::kit {
class RecordsView;
}

namespace brevaro::screens::cashier {

// One enrolment whose fee or balance is still owed, as the server lists it.
struct PendingEnrolment {
    QString id;
    QString studentId;
    QString firstName;
    QString lastName;
    QString className;
    QString status; // the server's code

    // First name then last name, in capitals.
    QString studentName() const;
    QString statusLabel() const; // "Préinscrit", …, or the code itself
    QString paymentAddress() const;
};

// "/caissiere/inscriptions": the enrolment fees waiting to be paid; a line
// opens the payment form of its student.
class PendingEnrolmentsScreen : public LiveScreen {
    Q_OBJECT
public:
    inline static const QString kEmptyText = QStringLiteral("Aucun paiement en attente pour le moment.");
    enum Column { Student, Class, Status };

    explicit PendingEnrolmentsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    const QList<PendingEnrolment>& enrolments() const { return m_model->rows(); }
    kit::RecordsView* list() const { return m_list; }

protected:
    void showAnswer(const QJsonObject& answer) override;

private:
    kit::RecordsModel<PendingEnrolment>* m_model = nullptr;
    kit::RecordsView* m_list = nullptr;
};

} // namespace brevaro::screens::cashier
