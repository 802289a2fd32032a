#pragma once

#include "host/api/FileChooser.h"
#include "ui/screens/common/Screen.h"
#include "ui/shell/session/LocalCredential.h"

#include <QJsonObject>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace brevaro::kit {
class Banner;
class Form;
} // namespace brevaro::kit

namespace brevaro::screens::profile {

// The signed-in person's own account, all on the server: personal
// information, the password (with the offline credential following it) and
// the deactivation, beside the links to the service's rules.
class ProfileScreen final : public common::Screen {
    Q_OBJECT
public:
    // `limits` sets the cost of the offline credential derived after a
    // password change (tests use the cheapest).
    explicit ProfileScreen(shell::AppContext& context, QWidget* parent = nullptr,
                           shell::PwhashLimits limits = shell::PwhashLimits::interactive());
    ~ProfileScreen() override;

    // The old user record with the profile's fields copied over it; the
    // school is merged member by member, so that an `etablissement` that
    // carries only `nom` keeps the stored `id` (the active school).
    static QJsonObject mergedUser(const QJsonObject& stored, const QJsonObject& profile);
    // First letter of `prenom` ("U" without one), then of `nom`, in capitals.
    static QString initialsOf(const QJsonObject& profile);

    bool isBusy() const { return m_busy; }
    QString successText() const;
    QString errorText() const;
    // The whole screen's state while there is no profile: loading or failed.
    QString placeholderText() const;
    const QJsonObject& profile() const { return m_profile; }

    static constexpr qsizetype maxPhotoBytes = 2 * 1024 * 1024;

    void save();
    void changePhoto();
    void changePassword();
    void deactivate();
    // Whether the round photo shows (else the initials).
    bool showsPhoto() const;

signals:
    // Every action ends with this, success or not.
    void actionFinished();

protected:
    QCoro::Task<> load() override;

private:
    // One server call of an action: its answer, or nullopt once the failure
    // is shown (or the screen has gone).
    QCoro::Task<std::optional<QJsonObject>> awaitAction(QCoro::Task<QJsonValue> request, QString fallback);
    QCoro::Task<> runSave(QJsonObject body);
    QCoro::Task<> runPhotoChange(host::ChosenFile file);
    QCoro::Task<> loadPhoto(QString address);
    // Shows the profile the server answered with and copies it over the stored user record.
    void keepProfile(const QJsonObject& profile);
    QCoro::Task<> runPasswordChange(QString current, QString password, QString confirmation);
    QCoro::Task<> runDeactivation(QString password);
    QCoro::Task<> followOfflineCredential(QString password);
    void showProfile(const QJsonObject& profile);
    void openPage(const QString& path);
    void setBusy(bool busy);
    void finish(const QString& success, const QString& error);

    shell::PwhashLimits m_limits;
    QJsonObject m_profile;
    bool m_busy = false;

    QStackedWidget* m_states;
    QLabel* m_placeholder;
    kit::Banner* m_success;
    kit::Banner* m_error;
    QLabel* m_initials;
    QPushButton* m_photo;
    QLabel* m_name;
    QLabel* m_role;
    QLabel* m_school;
    QLineEdit* m_prenom;
    QLineEdit* m_nom;
    QLineEdit* m_email;
    QLineEdit* m_telephone;
    QLineEdit* m_current;
    QLineEdit* m_password;
    QLineEdit* m_confirmation;
    QLineEdit* m_deactivationPassword;
    kit::Form* m_personal;
    kit::Form* m_security;
    kit::Form* m_deactivation;
};

} // namespace brevaro::screens::profile
