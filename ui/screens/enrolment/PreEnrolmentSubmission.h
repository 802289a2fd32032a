#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/common/WizardStep.h"

#include <QJsonObject>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class FormRow;
class SaveButton;
} // namespace brevaro::kit

namespace brevaro::screens::enrolment {

inline const QString kFollowUpAddress = QStringLiteral("/preinscriptions/suivi");

// "/preinscriptions/acces": step 7, the family's access account and the
// submission: sent online, queued offline. The passwords never leave this
// screen except in the file itself.
class FamilyAccessStep : public common::WizardStep {
    Q_OBJECT
public:
    inline static const QString kOfflineNotice = QStringLiteral(
        "Hors-ligne : le dossier sera mis en file d'attente. Wave disponible après synchronisation.");
    inline static const QString kTooShort = QStringLiteral("Mot de passe minimum 8 caractères.");
    inline static const QString kMismatch = QStringLiteral("Les mots de passe ne correspondent pas.");
    inline static const QString kFailed = QStringLiteral("Soumission impossible.");

    explicit FamilyAccessStep(shell::AppContext& context, QWidget* parent = nullptr);

    bool isExistingAccount() const { return m_existing; }
    bool offlineNoticeShown() const;
    QLabel* intro() const { return m_intro; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* confirmationField() const { return m_confirmation; }
    bool confirmationShown() const;
    kit::SaveButton* submitButton() const { return m_submit; }
    QPushButton* backLink() const { return m_back; }
    QString errorText() const;
    // The account check has answered (or was not needed).
    bool isChecked() const { return m_checked; }

protected:
    void networkChanged(bool online) override;

private:
    QCoro::Task<> checkAccount(QString telephone);
    QCoro::Task<> submit();
    void setExisting(bool existing);
    void showOnline(bool online);

    bool m_existing = false;
    bool m_checked = false;
    QPushButton* m_back = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_offline = nullptr;
    QLabel* m_intro = nullptr;
    QLineEdit* m_password = nullptr;
    kit::FormRow* m_confirmationRow = nullptr;
    QLineEdit* m_confirmation = nullptr;
    kit::SaveButton* m_submit = nullptr;
};

// "/preinscriptions/suivi": the last file's number and fees, or its wait for
// synchronisation, and the Wave payment.
class PreEnrolmentFollowUp : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kWaveUnavailable = QStringLiteral("Lien Wave non disponible.");

    PreEnrolmentFollowUp(shell::AppContext& context, bool pendingQuery, QWidget* parent = nullptr);

    // The lines shown, top to bottom, boxes and notes alike.
    QStringList texts() const;
    QPushButton* waveButton() const { return m_wave; }
    bool waveShown() const;
    QString errorText() const;
    QPushButton* newFileLink() const { return m_new; }

protected:
    void networkChanged(bool online) override;

private:
    QCoro::Task<> payWithWave();
    QCoro::Task<> requestWaveLink(QString id, QString telephone);
    void openWave(const QString& url);
    void updateWave();

    QJsonObject m_record;
    bool m_pending = false;
    QWidget* m_lines = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_wave = nullptr;
    QLabel* m_onlineNeeded = nullptr;
    QPushButton* m_new = nullptr;
    bool m_busy = false;
};

} // namespace brevaro::screens::enrolment
