/*
 * Turns a password into a verifier string, checks a password against such a string, and converts
 * the identifier and verifier to and from their stored JSON. Derivation and checking build the
 * same hashed text, so the caller must pass the same salt and an identifier normalised the same
 * way to both.
 */
#include "ui/shell/session/LocalCredential.h"

#include <QJsonDocument>
#include <cstring>
#include <sodium.h>

namespace brevaro::shell {

namespace {

// Changing the order, the separators or the encoding here makes every verifier already stored
// fail.
QByteArray credentialInput(const QString& salt, const QString& normalisedIdentifier,
                           const QString& password) {
    return (salt + QLatin1Char(':') + normalisedIdentifier + QLatin1Char(':') + password).toUtf8();
}

bool sodiumReady() {
    // sodium_init gives 0 on the first success, 1 when already initialised and -1 on failure. The
    // static keeps the first outcome, so a failure lasts until the process ends.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

PwhashLimits PwhashLimits::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PwhashLimits PwhashLimits::minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

QString normaliseIdentifier(const QString& identifier) {
    return identifier.trimmed().toLower();
}

std::optional<QString> deriveCredential(const QString& salt, const QString& normalisedIdentifier,
                                        const QString& password, const PwhashLimits& limits) {
    if (!sodiumReady())
        return std::nullopt;
    QByteArray input = credentialInput(salt, normalisedIdentifier, password);
    char out[crypto_pwhash_STRBYTES];
    // The function draws its own random salt and writes it with the limits into the string. Two
    // calls on equal input therefore differ, and a check must go through verifyCredential, not a
    // text comparison.
    const int rc = crypto_pwhash_str(out, input.constData(), static_cast<unsigned long long>(input.size()),
                                     limits.opsLimit, limits.memLimit);
    // A plain memset could be optimised away, since the buffer is not read again.
    sodium_memzero(input.data(), static_cast<size_t>(input.size()));
    if (rc != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

bool verifyCredential(const QString& verifier, const QString& salt, const QString& normalisedIdentifier,
                      const QString& password) {
    if (!sodiumReady() || !verifier.startsWith(QLatin1String("$argon2id$")))
        return false;
    const QByteArray stored = verifier.toLatin1();
    // One byte must remain for the terminating zero that the zero-filled array supplies.
    if (stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    char str[crypto_pwhash_STRBYTES] = {};
    std::memcpy(str, stored.constData(), static_cast<size_t>(stored.size()));
    QByteArray input = credentialInput(salt, normalisedIdentifier, password);
    const int rc =
        crypto_pwhash_str_verify(str, input.constData(), static_cast<unsigned long long>(input.size()));
    sodium_memzero(input.data(), static_cast<size_t>(input.size()));
    return rc == 0;
}

QString credentialJson(const QString& normalisedIdentifier, const QString& verifier) {
    const QJsonObject object{{QStringLiteral("identifiant"), normalisedIdentifier},
                             {QStringLiteral("hash"), verifier}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<StoredCredential> parseCredential(const std::optional<QString>& json) {
    if (!json)
        return std::nullopt;
    // Invalid JSON yields a null document, which the object test below also turns away.
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue identifiant = object.value(QStringLiteral("identifiant"));
    const QJsonValue hash = object.value(QStringLiteral("hash"));
    if (!identifiant.isString() || !hash.isString())
        return std::nullopt;
    return StoredCredential{identifiant.toString(), hash.toString()};
}

} // namespace brevaro::shell
