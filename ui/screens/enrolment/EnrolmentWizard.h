#pragma once

#include "ui/screens/common/WizardStep.h"
#include "ui/screens/enrolment/EnrolmentStore.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class DateField;
class FormRow;
class SaveButton;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::enrolment {

// The enrolment wizard: identity, then class and contact, then the local
// save of the pupil with its CREATE_STUDENT change. Each step starts with
// empty fields on every visit; the answers live in the session store.

inline const QString kIdentityAddress = QStringLiteral("/inscriptions");
inline const QString kClassAddress = QStringLiteral("/inscriptions/classe");
inline const QString kConfirmationAddress = QStringLiteral("/inscriptions/confirmation");

// "/inscriptions": step 1, the pupil's identity.
class IdentityStep : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kNamesRequired = QStringLiteral("Nom et prénom sont obligatoires.");

    explicit IdentityStep(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* firstNameField() const { return m_firstName; }
    QLineEdit* lastNameField() const { return m_lastName; }
    kit::DateField* birthDateField() const { return m_birthDate; }
    kit::Selector* statusField() const { return m_status; }
    QPushButton* nextButton() const { return m_next; }
    QString errorText() const;

private:
    void next();

    QLabel* m_error = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_lastName = nullptr;
    kit::DateField* m_birthDate = nullptr;
    kit::Selector* m_status = nullptr;
    QPushButton* m_next = nullptr;
};

// "/inscriptions/classe": step 2, an optional class, the parent's telephone
// and, for an assigned pupil, the DESPS number.
class ClassContactStep : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kNoClass = QStringLiteral("— Aucune classe —");
    inline static const QString kDespsRequired =
        QStringLiteral("Matricule DESPS obligatoire pour un élève affecté.");

    explicit ClassContactStep(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* classField() const { return m_class; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* despsField() const { return m_desps; }
    bool despsShown() const;
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QString errorText() const;

protected:
    QCoro::Task<> load() override;

private:
    void next();

    bool m_assigned = false;
    QLabel* m_error = nullptr;
    kit::Selector* m_class = nullptr;
    QLineEdit* m_phone = nullptr;
    kit::FormRow* m_despsRow = nullptr;
    QLineEdit* m_desps = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
};

// "/inscriptions/confirmation": step 3, the summary and the local save.
// After a save the step stays with its outcome and a disabled save; the
// emptied state allows no second one.
class ConfirmationStep : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kSaveFailed = QStringLiteral("Erreur lors de l'enregistrement local.");
    static constexpr int kOutcomeMs = 6000;
    // "Élève DIOP Awa enregistré en local. Synchronisation à la reconnexion."
    static QString savedMessage(const Enrolment& enrolment);

    explicit ConfirmationStep(shell::AppContext& context, QWidget* parent = nullptr);

    // The summary as shown: one (label, value) per line.
    QList<QPair<QString, QString>> summary() const;
    QPushButton* backButton() const { return m_back; }
    kit::SaveButton* saveButton() const { return m_save; }
    QPushButton* restartLink() const { return m_restart; }
    // The local id of the pupil this step saved, or empty.
    const QString& savedId() const { return m_savedId; }

protected:
    QCoro::Task<> complete(QJsonObject state) override;
    void finishedWith(bool completed, const QString& failure) override;

private:
    QCoro::Task<> save();
    void addSummaryLine(const QString& label, const QString& value, bool bold = false);

    QWidget* m_summary = nullptr;
    QList<QPair<QString, QString>> m_lines;
    QPushButton* m_back = nullptr;
    kit::SaveButton* m_save = nullptr;
    QPushButton* m_restart = nullptr;
    Enrolment m_saved;
    QString m_savedId;
};

} // namespace brevaro::screens::enrolment
