#pragma once

#include "ui/runtime/KeyValueStore.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace brevaro::shell {

// Where the session token and the local credential live. The product uses the
// system secret store; a machine without one keeps them in the persistent
// storage file (owner-only permissions) instead.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    // false when the value could not be stored.
    virtual bool write(const QString& key, const QString& value) = 0;
    virtual bool remove(const QString& key) = 0;
};

// The fallback: plain entries of the persistent storage.
class StorageSecretStore final : public SecretStore {
public:
    explicit StorageSecretStore(runtime::KeyValueStore& storage)
        : m_storage(storage) {}
    std::optional<QString> read(const QString& key) override { return m_storage.read(key); }
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;

private:
    runtime::KeyValueStore& m_storage;
};

// The system secret store through QtKeychain (Secret Service on Linux,
// Keychain on macOS). Its jobs are asynchronous; each call waits for its job
// with a local event loop and gives up after `timeoutMs`.
class KeychainSecretStore final : public SecretStore {
public:
    static inline const QString serviceName = QStringLiteral("Brevaro Desktop");

    explicit KeychainSecretStore(int timeoutMs = 2000, QString service = serviceName);

    // Whether a secret store answers at all: a read of an absent entry that
    // ends with "not found" counts as an answer.
    bool probe();

    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;

private:
    int m_timeoutMs;
    QString m_service;
};

// A secret store in the form the runtime's routing store takes, with the
// values kept in memory after the first read: every server request reads the
// token, and none of them should wait on the system store.
class CachedSecretStore final : public runtime::KeyValueStore {
public:
    explicit CachedSecretStore(std::unique_ptr<SecretStore> store)
        : m_store(std::move(store)) {}

    std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    // Whether the last write reached the store.
    bool lastWriteSucceeded() const { return m_lastWriteOk; }

private:
    std::unique_ptr<SecretStore> m_store;
    mutable QHash<QString, std::optional<QString>> m_cache;
    bool m_lastWriteOk = true;
};

// The persistent storage as the rest of the interface sees it: the secret
// keys (runtime::isSecretKey) go to the system secret store when there is
// one, everything else to the plain storage file. Without a secret store it
// is the plain storage itself.
class SessionStorage final : public runtime::KeyValueStore {
public:
    // `secrets` null: everything stays in `plain`.
    SessionStorage(runtime::KeyValueStore& plain, std::unique_ptr<SecretStore> secrets);
    ~SessionStorage() override;

    std::optional<QString> read(const QString& key) const override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    bool usesSecretStore() const { return m_secrets != nullptr; }

private:
    runtime::KeyValueStore& m_plain;
    std::unique_ptr<CachedSecretStore> m_secrets;
    std::unique_ptr<runtime::KeyValueStore> m_routing;
};

// The storage the product uses: the system secret store when one answers
// within a short time, else the plain persistent storage.
std::unique_ptr<SessionStorage> makeSessionStorage(runtime::KeyValueStore& persistent,
                                                   int probeTimeoutMs = 2000);

} // namespace brevaro::shell
