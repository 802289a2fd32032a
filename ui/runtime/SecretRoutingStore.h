#pragma once

#include "ui/runtime/KeyValueStore.h"

namespace brevaro::runtime {

// One store for the screens over two: the secret keys (isSecretKey) live in
// the secrets store (the system's secret store in the application), every
// other key in the plain one. A secret found in the plain store, left there
// by an earlier build, is moved over on first read and removed from the
// plain file, so no credential stays on disk in the clear.
class SecretRoutingStore final : public KeyValueStore {
public:
    SecretRoutingStore(KeyValueStore& plain, KeyValueStore& secrets)
        : m_plain(plain)
        , m_secrets(secrets) {}

    std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    KeyValueStore& m_plain;
    KeyValueStore& m_secrets;
};

} // namespace brevaro::runtime
