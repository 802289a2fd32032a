#pragma once

#include "ui/screens/common/WizardStep.h"
#include "ui/screens/enrolment/PreEnrolmentStore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class DateField;
class Form;
class FormRow;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::enrolment {

// The family's pre-enrolment, steps 1 to 6: each starts from the stored
// answers, checks its own fields, merges them, writes the draft row and
// opens the next step.
class FamilyStep : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kTitle = QStringLiteral("Préinscription famille");
    static constexpr int kStepCount = 7;
    // The addresses of steps 1 to 7, in order.
    static const QStringList& addresses();

    QString errorText() const;
    // Null on step 1.
    QPushButton* backLink() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }

protected:
    // number: 1 to 6; back: the back link's text ("← Identité"), empty for none.
    FamilyStep(shell::AppContext& context, int number, const QString& subtitle, const QString& back,
               QWidget* parent = nullptr);

    kit::Form* form() const { return m_form; }
    // A text row started from the stored answer.
    QLineEdit* textRow(const QString& label, const QString& stateKey);
    QString stored(const QString& stateKey) const;
    bool storedFlag(const QString& stateKey) const;

    // The step's message when its fields cannot be stored, or empty.
    virtual QString check() const = 0;
    // The fields to merge; null or blank ones are removed from the state.
    virtual QJsonObject fields() const = 0;

private:
    void next();

    int m_number;
    QJsonObject m_state; // as stored when the step opened
    QPushButton* m_back = nullptr;
    QLabel* m_error = nullptr;
    kit::Form* m_form = nullptr;
    QPushButton* m_next = nullptr;
};

// "/preinscriptions": who the pupil is.
class FamilyIdentityStep : public FamilyStep {
    Q_OBJECT
public:
    inline static const QString kRequired =
        QStringLiteral("Nom, prénom et date de naissance sont obligatoires.");
    explicit FamilyIdentityStep(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* firstNameField() const { return m_first; }
    QLineEdit* lastNameField() const { return m_last; }
    kit::DateField* birthDateField() const { return m_birth; }
    QLineEdit* birthPlaceField() const { return m_place; }

protected:
    QString check() const override;
    QJsonObject fields() const override;

private:
    QLineEdit* m_first;
    QLineEdit* m_last;
    kit::DateField* m_birth;
    QLineEdit* m_place;
};

// "/preinscriptions/origine": where the pupil comes from.
class FamilyOriginStep : public FamilyStep {
    Q_OBJECT
public:
    inline static const QString kRequired = QStringLiteral("École et classe précédentes sont obligatoires.");
    explicit FamilyOriginStep(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* schoolField() const { return m_school; }
    QLineEdit* classField() const { return m_class; }

protected:
    QString check() const override;
    QJsonObject fields() const override;

private:
    QLineEdit* m_school;
    QLineEdit* m_class;
};

// "/preinscriptions/niveau": the level asked for, from the pulled levels or,
// when none was pulled, from the school's options on the server.
class FamilyLevelStep : public FamilyStep {
    Q_OBJECT
public:
    inline static const QString kRequired = QStringLiteral("Sélectionnez un niveau.");
    inline static const QString kNoLevels =
        QStringLiteral("Synchronisez pour charger les niveaux hors-ligne.");
    explicit FamilyLevelStep(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* levelField() const { return m_level; }
    bool noLevelsShown() const;

protected:
    QCoro::Task<> load() override;
    QString check() const override;
    QJsonObject fields() const override;

private:
    kit::Selector* m_level;
    QLabel* m_noLevels;
};

// "/preinscriptions/statut": status and DESPS number.
class FamilyStatusStep : public FamilyStep {
    Q_OBJECT
public:
    inline static const QString kRequired = QStringLiteral("Matricule DESPS requis pour un élève affecté.");
    explicit FamilyStatusStep(shell::AppContext& context, QWidget* parent = nullptr);

    kit::Selector* statusField() const { return m_status; }
    QCheckBox* withoutNumberBox() const { return m_without; }
    QLineEdit* numberField() const { return m_number; }
    bool numberShown() const;

protected:
    QString check() const override;
    QJsonObject fields() const override;

private:
    kit::Selector* m_status;
    QCheckBox* m_without;
    kit::FormRow* m_numberRow;
    QLineEdit* m_number;
};

// "/preinscriptions/tuteur": the guardian.
class FamilyGuardianStep : public FamilyStep {
    Q_OBJECT
public:
    inline static const QString kRequired =
        QStringLiteral("Nom, prénom et téléphone du tuteur sont obligatoires.");
    explicit FamilyGuardianStep(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* lastNameField() const { return m_last; }
    QLineEdit* firstNameField() const { return m_first; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* pupilPhoneField() const { return m_pupilPhone; }

protected:
    QString check() const override;
    QJsonObject fields() const override;

private:
    QLineEdit* m_last;
    QLineEdit* m_first;
    QLineEdit* m_phone;
    QLineEdit* m_pupilPhone;
};

// "/preinscriptions/complements": birth certificate and the state's own pre-enrolment.
class FamilyExtrasStep : public FamilyStep {
    Q_OBJECT
public:
    inline static const QString kRequired = QStringLiteral("Référence pré-inscription État requise.");
    explicit FamilyExtrasStep(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* certificateField() const { return m_certificate; }
    QCheckBox* stateDoneBox() const { return m_stateDone; }
    QLineEdit* referenceField() const { return m_reference; }
    bool referenceShown() const;

protected:
    QString check() const override;
    QJsonObject fields() const override;

private:
    QLineEdit* m_certificate;
    QCheckBox* m_stateDone;
    kit::FormRow* m_referenceRow;
    QLineEdit* m_reference;
};

} // namespace brevaro::screens::enrolment
