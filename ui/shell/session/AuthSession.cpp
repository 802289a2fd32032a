/*
 * Reads and ends the signed-in session held in a key-value store. The user record is parsed from
 * its stored JSON at each request, and the school id is then looked up in that parsed record.
 * Nothing is cached here, so the store is the one shared state. Both ways of ending a session
 * change the store first and emit signedOut afterwards.
 */
#include "ui/shell/session/AuthSession.h"

#include "ui/runtime/KeyValueStore.h"

#include <QJsonDocument>
#include <cmath>

namespace brevaro::shell {

AuthSession::AuthSession(runtime::KeyValueStore& storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage) {}

std::optional<QJsonObject> AuthSession::parseUser(const std::optional<QString>& json) {
    if (!json)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

namespace {

// A number, or a text holding one (servers send ids both ways).
std::optional<qint64> idValue(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d))
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.isString()) {
        // Surrounding spaces are ignored, so " 12 " gives 12, while "12a" and an empty text give
        // no id.
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> AuthSession::etablissementIdOf(const std::optional<QJsonObject>& user) {
    if (!user)
        return std::nullopt;
    // A value that idValue cannot read does not stop the search: with "abc" in the first key and 7
    // in the second, the result is 7.
    for (const auto* key : {"active_etablissement_id", "etablissement_id"}) {
        if (auto id = idValue(user->value(QLatin1String(key))))
            return id;
    }
    const QJsonValue etablissement = user->value(QStringLiteral("etablissement"));
    if (etablissement.isObject())
        return idValue(etablissement.toObject().value(QStringLiteral("id")));
    return std::nullopt;
}

std::optional<QJsonObject> AuthSession::currentUser() const {
    return parseUser(m_storage.read(keys::user));
}

qint64 AuthSession::activeEtablissementId() const {
    return optionalEtablissementId().value_or(0);
}

std::optional<qint64> AuthSession::optionalEtablissementId() const {
    return etablissementIdOf(currentUser());
}

bool AuthSession::hasToken() const {
    return !token().isEmpty();
}

QString AuthSession::token() const {
    return m_storage.read(keys::authToken).value_or(QString());
}

void AuthSession::signOut() {
    // The token goes before the signal, so a directly connected slot that calls hasToken() already
    // gets false.
    m_storage.remove(keys::authToken);
    emit signedOut();
}

void AuthSession::endDeactivatedSession() {
    m_storage.remove(keys::authToken);
    m_storage.remove(keys::user);
    emit signedOut();
}

void AuthSession::notifySignedIn(bool online) {
    if (online)
        emit signedInOnline();
    emit signedIn();
}

} // namespace brevaro::shell
