/*
 * Decodes Base64-wrapped minisign keys and signatures into fixed-size arrays and checks a package
 * against them with libsodium. Parsing throws HostError on a bad layout, so verifySignature works
 * on fields of known length. PackageHasher produces the digest that the prehashed form is checked
 * against, while the legacy form needs the package bytes themselves. Two signatures must hold: one
 * over the package, and one over that signature followed by the trusted comment.
 */
#include "host/update/Minisign.h"

#include "host/api/HostError.h"

#include <QList>
#include <cstring>

namespace brevaro::host::update {

namespace {

// sodium_init returns 1 when the library is already set up, so only a negative result is a failure
// and repeated calls from the entry points cost nothing.
void ensureSodium() {
    if (sodium_init() < 0)
        throw HostError(QStringLiteral("the cryptography library could not be initialised"));
}

// Whitespace around the text is tolerated, but a bad character inside it fails the decode instead
// of being skipped, which is Qt's default.
std::optional<QByteArray> strictBase64(const QByteArray& text) {
    auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QList<QByteArray> textLines(const QByteArray& text) {
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    // A final newline must not count as a line: "a\nb\n" splits into three parts and yields two.
    // Empty lines in the middle are kept, so they still upset the callers' line checks.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Nothing is bounds-checked here: the caller must already know that the source holds at least at +
// N bytes.
template <std::size_t N>
void copyInto(std::array<unsigned char, N>& out, const QByteArray& from, qsizetype at) {
    std::memcpy(out.data(), from.constData() + at, N);
}

} // namespace

MinisignPublicKey parsePublicKey(const QString& configured) {
    ensureSodium();
    const QByteArray raw = configured.trimmed().toLatin1();
    if (raw.isEmpty())
        throw HostError(QStringLiteral("no public key is configured for updates"));

    QByteArray keyLine = raw;
    // A whole key file decodes to text that starts with this comment. A bare key line decodes to
    // binary starting with "Ed", so it fails this test and stays in keyLine as it was given.
    if (const auto fileText = strictBase64(raw); fileText && fileText->startsWith("untrusted comment:")) {
        const QList<QByteArray> lines = textLines(*fileText);
        if (lines.size() < 2)
            throw HostError(QStringLiteral("the update public key is malformed"));
        keyLine = lines.at(1);
    }
    const auto decoded = strictBase64(keyLine);
    // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all; the copies from
    // offsets 2 and 10 rely on this check.
    if (!decoded || decoded->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !decoded->startsWith("Ed"))
        throw HostError(QStringLiteral("the update public key is malformed"));

    MinisignPublicKey key;
    copyInto(key.keyId, *decoded, 2);
    copyInto(key.key, *decoded, 10);
    return key;
}

MinisignSignature parseSignature(const QString& base64Text) {
    ensureSodium();
    const auto text = strictBase64(base64Text.toLatin1());
    if (!text)
        throw HostError(QStringLiteral("the signature is not valid Base64"));
    const QList<QByteArray> lines = textLines(*text);
    static const QByteArray trustedPrefix = "trusted comment: ";
    if (lines.size() != 4 || !lines.at(0).startsWith("untrusted comment:") ||
        !lines.at(2).startsWith(trustedPrefix))
        throw HostError(QStringLiteral("the signature is malformed"));

    const auto sigBytes = strictBase64(lines.at(1));
    // With a 64-byte signature this must be 74 bytes, which keeps the copies below in range.
    if (!sigBytes || sigBytes->size() != 2 + 8 + crypto_sign_BYTES)
        throw HostError(QStringLiteral("the signature is malformed"));
    const QByteArray algorithm = sigBytes->left(2);
    if (algorithm != "Ed" && algorithm != "ED")
        throw HostError(QStringLiteral("the signature uses an unsupported algorithm"));

    const auto globalBytes = strictBase64(lines.at(3));
    if (!globalBytes || globalBytes->size() != crypto_sign_BYTES)
        throw HostError(QStringLiteral("the signature is malformed"));

    MinisignSignature sig;
    sig.prehashed = algorithm == "ED";
    copyInto(sig.keyId, *sigBytes, 2);
    copyInto(sig.signature, *sigBytes, 10);
    // Only the prefix is cut off; the rest must stay byte for byte, because the global signature
    // covers it.
    sig.trustedComment = lines.at(2).mid(trustedPrefix.size());
    copyInto(sig.globalSignature, *globalBytes, 0);
    return sig;
}

PackageHasher::PackageHasher() {
    ensureSodium();
    // No key is used, and the 64-byte output length chosen here must match the one passed to the
    // final call.
    crypto_generichash_init(&m_state, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PackageHasher::add(const char* data, qsizetype size) {
    crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(data),
                              static_cast<unsigned long long>(size));
}

QByteArray PackageHasher::digest() {
    QByteArray out(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    if (!m_done) {
        crypto_generichash_final(&m_state, reinterpret_cast<unsigned char*>(out.data()), out.size());
        m_done = true;
    }
    return out;
}

void verifySignature(const MinisignPublicKey& key, const MinisignSignature& sig, const QByteArray& digest,
                     const std::optional<QByteArray>& message) {
    ensureSodium();
    // Comparing ids first gives a telling message for a wrong key. Equal ids prove nothing by
    // themselves; the two checks below do that.
    if (sig.keyId != key.keyId)
        throw HostError(QStringLiteral("the package was signed with a different key than the trusted one"));

    int rc = -1;
    if (sig.prehashed) {
        if (digest.size() != crypto_generichash_BYTES_MAX)
            throw HostError(QStringLiteral("the package digest is missing"));
        rc = crypto_sign_verify_detached(sig.signature.data(),
                                         reinterpret_cast<const unsigned char*>(digest.data()),
                                         static_cast<unsigned long long>(digest.size()), key.key.data());
    } else {
        if (!message)
            throw HostError(QStringLiteral("the package bytes are missing"));
        rc = crypto_sign_verify_detached(sig.signature.data(),
                                         reinterpret_cast<const unsigned char*>(message->constData()),
                                         static_cast<unsigned long long>(message->size()), key.key.data());
    }
    if (rc != 0)
        throw HostError(QStringLiteral("the signature does not match the downloaded package"));

    // The signed data is the 64 signature bytes with the comment directly after them, so a 10-byte
    // comment makes 74 bytes. This ties the comment to this one package signature; whether its
    // text names the expected release is for the caller to compare.
    QByteArray signedComment(reinterpret_cast<const char*>(sig.signature.data()), crypto_sign_BYTES);
    signedComment.append(sig.trustedComment);
    if (crypto_sign_verify_detached(
            sig.globalSignature.data(), reinterpret_cast<const unsigned char*>(signedComment.constData()),
            static_cast<unsigned long long>(signedComment.size()), key.key.data()) != 0)
        throw HostError(QStringLiteral("the trusted comment of the signature has been altered"));
}

} // namespace brevaro::host::update
