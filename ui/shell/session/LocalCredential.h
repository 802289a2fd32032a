#pragma once

#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <optional>

namespace brevaro::shell {

// The device keeps one password verifier so that the last person who signed
// in online can sign in again without the network. It is an Argon2id string
// (libsodium's crypto_pwhash_str) over "salt:identifier:password": a copied
// file cannot be tried against a password list cheaply, as a plain digest could.
struct PwhashLimits {
    unsigned long long opsLimit;
    std::size_t memLimit;

    static PwhashLimits interactive();
    // Only for tests: the cheapest settings libsodium accepts.
    static PwhashLimits minimum();
};

// Trimmed and in lower case.
QString normaliseIdentifier(const QString& identifier);

// The `$argon2id$…` verifier, or nullopt when libsodium refuses (out of memory).
std::optional<QString> deriveCredential(const QString& salt, const QString& normalisedIdentifier,
                                        const QString& password, const PwhashLimits& limits);

bool verifyCredential(const QString& verifier, const QString& salt, const QString& normalisedIdentifier,
                      const QString& password);

// The stored form: {"identifiant": …, "hash": …}.
QString credentialJson(const QString& normalisedIdentifier, const QString& verifier);

struct StoredCredential {
    QString identifiant;
    QString hash;
};
// nullopt for anything that is not an object with both texts.
std::optional<StoredCredential> parseCredential(const std::optional<QString>& json);

} // namespace brevaro::shell
