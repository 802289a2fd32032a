#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <sodium.h>

namespace brevaro::host::update {

// A minisign public key: algorithm "Ed", an 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// A minisign signature file: "Ed" signs the bytes themselves (legacy form),
// "ED" signs their BLAKE2b-512 digest. The global signature covers the
// signature followed by the trusted comment.
struct MinisignSignature {
    bool prehashed = false;
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    QByteArray trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

// Parses the compiled-in key: the Base64 encoding of the key file's text, or
// the key line of that file on its own. Throws HostError when malformed.
MinisignPublicKey parsePublicKey(const QString& configured);

// Parses a manifest's signature: the Base64 encoding of the .minisig text.
// Throws HostError when malformed.
MinisignSignature parseSignature(const QString& base64Text);

// BLAKE2b-512 over bytes fed in pieces, so a package can be hashed while it
// is being written to disk.
class PackageHasher {
public:
    PackageHasher();
    void add(const char* data, qsizetype size);
    QByteArray digest(); // 64 bytes; ends the hashing

private:
    crypto_generichash_state m_state;
    bool m_done = false;
};

// Checks a signature against the key. `digest` is the BLAKE2b-512 of the
// message (used by "ED"); `message` is read only for the legacy "Ed" form and
// may be left empty otherwise. Throws HostError on any mismatch.
void verifySignature(const MinisignPublicKey& key, const MinisignSignature& sig, const QByteArray& digest,
                     const std::optional<QByteArray>& message);

} // namespace brevaro::host::update
