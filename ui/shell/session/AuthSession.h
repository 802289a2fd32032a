#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

namespace brevaro::runtime {
class KeyValueStore;
}

namespace brevaro::shell {

// Storage keys of the session.
namespace keys {
inline const QString authToken = QStringLiteral("oska_auth_token");
inline const QString user = QStringLiteral("oska_user");
inline const QString localSalt = QStringLiteral("oska_auth_local_salt");
inline const QString localSecret = QStringLiteral("oska_auth_local_secret");
} // namespace keys

// The signed-in session: the bearer token and the user record, both read
// afresh from the persistent storage at every call so that a profile edit or
// a revocation elsewhere is seen at once.
class AuthSession : public QObject {
    Q_OBJECT
public:
    explicit AuthSession(runtime::KeyValueStore& storage, QObject* parent = nullptr);

    // The user record, or none when it is absent or not a JSON object.
    std::optional<QJsonObject> currentUser() const;
    // 0 when the user record names no school.
    qint64 activeEtablissementId() const;
    std::optional<qint64> optionalEtablissementId() const;

    bool hasToken() const;
    QString token() const;

    // Drops the token only: the user record and the local credential stay,
    // so that the same person can sign in again offline later.
    void signOut();
    // A deactivated account: the token and the user record both go, then
    // the sign-in screen shows as after a sign-out.
    void endDeactivatedSession();
    // Called by the sign-in screen once the session exists; `online` when
    // the server has just given it (signedInOnline comes first then).
    void notifySignedIn(bool online = false);

    static std::optional<QJsonObject> parseUser(const std::optional<QString>& json);
    // First present of active_etablissement_id, etablissement_id, etablissement.id.
    static std::optional<qint64> etablissementIdOf(const std::optional<QJsonObject>& user);

signals:
    void signedIn();
    // The server has just given a session: the moment to gather what the
    // machine needs offline.
    void signedInOnline();
    void signedOut();

private:
    runtime::KeyValueStore& m_storage;
};

} // namespace brevaro::shell
