#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/students/StudentsStore.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace brevaro::kit {
class Card;
class RecordsFilter;
class RecordsView;
} // namespace brevaro::kit

namespace brevaro::screens::students {

class Context360Card;

// "/dossiers": every pupil of this machine with a search, and the file of the
// chosen one: the parent's phone, the 360 view, a payment (a receipt of the
// book while offline) and a draft of the emergency contact.
class StudentRecordsScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kNoSelection = QStringLiteral("Sélectionnez un élève pour afficher sa fiche");
    inline static const QString kAmountPrompt = QStringLiteral("Montant à encaisser (FCFA) :");
    inline static const QString kInvalidAmount =
        QStringLiteral("Montant invalide : indiquez un nombre entier de francs CFA supérieur à 0.");
    inline static const QString kPhonePrompt = QStringLiteral("Nouveau numéro du contact d'urgence :");
    inline static const QString kInvalidPhone = QStringLiteral("Numéro de téléphone invalide (8 à 15 chiffres).");
    inline static const QString kDraftSaved = QStringLiteral("Brouillon enregistré hors-ligne ! (Vérifiez la console)");
    inline static const QString kDraftFailed =
        QStringLiteral("Le brouillon n'a pas pu être enregistré. Réessayez.");
    static QString receiptMessage(qint64 number);

    // The list's columns: the name and the class as drawn; the two names for the search.
    enum Column { Name, Class, LastName, FirstName };

    explicit StudentRecordsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    kit::RecordsView* list() const { return m_list; }
    // The pupils read, by last name; the list shows those the search keeps.
    const QList<StudentRecord>& students() const { return m_model->rows(); }
    // The names the list shows now, in order.
    QStringList shownNames() const;
    const std::optional<StudentRecord>& selected() const { return m_selected; }
    void select(const QString& studentId);

    // "Sélectionnez un élève…", until a pupil is first chosen; null from then on.
    QLabel* placeholder() const { return m_placeholder; }
    // The parts of the file, null until a pupil is first chosen.
    QLabel* phoneLabel() const { return m_phone; }
    Context360Card* context360() const { return m_360; }
    QPushButton* onlinePaymentButton() const { return m_payOnline; }
    kit::Card* offlineBox() const { return m_offlineBox; }
    QPushButton* offlinePaymentButton() const { return m_payOffline; }
    QPushButton* contactButton() const { return m_contact; }

protected:
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    void buildDetail();
    void followCurrentRow(const QModelIndex& current);
    void showSelected();
    void showPaymentArea();
    void showPhone();
    void takeOfflinePayment();
    void draftContact();

    QLineEdit* m_search = nullptr;
    kit::RecordsModel<StudentRecord>* m_model = nullptr;
    kit::RecordsFilter* m_filter = nullptr;
    kit::RecordsView* m_list = nullptr;
    QScrollArea* m_right = nullptr;
    QLabel* m_placeholder = nullptr;
    QWidget* m_detail = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_class = nullptr;
    QLabel* m_phone = nullptr;
    kit::Card* m_fileCard = nullptr;
    QLabel* m_cardClass = nullptr;
    Context360Card* m_360 = nullptr;
    QPushButton* m_payOnline = nullptr;
    kit::Card* m_offlineBox = nullptr;
    QPushButton* m_payOffline = nullptr;
    QPushButton* m_contact = nullptr;
    std::optional<StudentRecord> m_selected;
    // The pupil's phone: the newest draft of this machine, else the server's.
    std::optional<QString> m_draftedPhone;
    QString m_serverPhone;
};

} // namespace brevaro::screens::students
