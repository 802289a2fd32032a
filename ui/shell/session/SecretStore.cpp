/*
 * Keeps secrets in the system store when it answers and in the plain storage otherwise.
 * makeSessionStorage probes once and fixes that choice for the life of the SessionStorage it
 * returns. With a secret store, calls pass through the routing store to a memory cache and from
 * there to a keychain job, which blocks the caller in a local event loop until it ends or times
 * out.
 */
#include "ui/shell/session/SecretStore.h"

#include "ui/runtime/SecretRoutingStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace brevaro::shell {

bool StorageSecretStore::write(const QString& key, const QString& value) {
    // This write reports no outcome, so true means only that the value was handed over.
    m_storage.write(key, value);
    return true;
}

bool StorageSecretStore::remove(const QString& key) {
    m_storage.remove(key);
    return true;
}

namespace {

// Runs a keychain job to its end, or abandons it after the time-out. An
// abandoned job deletes itself whenever the backend finally answers.
bool runJob(QKeychain::Job* job, int timeoutMs) {
    // The job must outlive its finished signal because callers read its error and data afterwards.
    // When runJob returns true the caller deletes the job; when it returns false the caller must
    // not touch it again.
    job->setAutoDelete(false);
    // Without a system store the job must fail rather than let QtKeychain save the secret in plain
    // text.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    // The loop is the timer's context, so a timer still pending is dropped when the loop is
    // destroyed.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished inside start() has already called quit() on a loop not yet running,
    // which has no effect. Entering the loop then would wait out the whole time-out.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The lambda refers to local variables of this call, so it must not run once the function
        // has returned.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        return false;
    }
    return true;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(int timeoutMs, QString service)
    : m_timeoutMs(timeoutMs)
    , m_service(std::move(service)) {}

bool KeychainSecretStore::probe() {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(QStringLiteral("brevaro_probe"));
    const bool answered = runJob(job, m_timeoutMs);
    if (!answered)
        return false;
    const auto error = job->error();
    delete job;
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

// An absent entry, a backend error and a time-out all give nullopt.
std::optional<QString> KeychainSecretStore::read(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    if (!runJob(job, m_timeoutMs))
        return std::nullopt;
    std::optional<QString> value;
    if (job->error() == QKeychain::NoError)
        value = job->textData();
    delete job;
    return value;
}

bool KeychainSecretStore::write(const QString& key, const QString& value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    if (!runJob(job, m_timeoutMs))
        return false;
    const bool ok = job->error() == QKeychain::NoError;
    delete job;
    return ok;
}

bool KeychainSecretStore::remove(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    if (!runJob(job, m_timeoutMs))
        return false;
    // An entry that was already absent counts as removed.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    delete job;
    return ok;
}

std::optional<QString> CachedSecretStore::read(const QString& key) const {
    // The cached value is itself optional, so a key known to be absent is told apart from one not
    // yet asked for.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return *it;
    auto value = m_store->read(key);
    m_cache.insert(key, value);
    return value;
}

void CachedSecretStore::write(const QString& key, const QString& value) {
    // A write that timed out may still complete later, so after a failure neither the old nor the
    // new value can be assumed.
    m_lastWriteOk = m_store->write(key, value);
    if (m_lastWriteOk)
        m_cache.insert(key, value);
    else
        m_cache.remove(key); // read the store again rather than trust memory
}

void CachedSecretStore::remove(const QString& key) {
    m_store->remove(key);
    m_cache.insert(key, std::nullopt);
}

SessionStorage::SessionStorage(runtime::KeyValueStore& plain, std::unique_ptr<SecretStore> secrets)
    : m_plain(plain) {
    // The cache is created first because the routing store is built on it.
    if (secrets) {
        m_secrets = std::make_unique<CachedSecretStore>(std::move(secrets));
        m_routing = std::make_unique<runtime::SecretRoutingStore>(plain, *m_secrets);
    }
}

SessionStorage::~SessionStorage() = default;

std::optional<QString> SessionStorage::read(const QString& key) const {
    return m_routing ? m_routing->read(key) : m_plain.read(key);
}

void SessionStorage::write(const QString& key, const QString& value) {
    if (m_routing)
        m_routing->write(key, value);
    else
        m_plain.write(key, value);
}

void SessionStorage::remove(const QString& key) {
    if (m_routing)
        m_routing->remove(key);
    else
        m_plain.remove(key);
}

std::unique_ptr<SessionStorage> makeSessionStorage(runtime::KeyValueStore& persistent, int probeTimeoutMs) {
    auto keychain = std::make_unique<KeychainSecretStore>(probeTimeoutMs);
    if (keychain->probe())
        return std::make_unique<SessionStorage>(persistent, std::move(keychain));
    return std::make_unique<SessionStorage>(persistent, nullptr);
}

} // namespace brevaro::shell
