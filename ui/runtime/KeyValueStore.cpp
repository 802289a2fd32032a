/*
 * Keeps text values by key, in memory alone or mirrored to a JSON file, and routes credential keys
 * to a store of their own. The file store loads once, in its constructor, then answers reads from
 * its hash and rewrites the whole file when something changes. m_saved carries the result of the
 * last save to the next write or remove. The routing store holds no values itself: it picks a
 * store through isSecretKey and moves a credential found in the plain store when it is read.
 */
#include "ui/runtime/FileKeyValueStore.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/SecretRoutingStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>

namespace brevaro::runtime {

// Exact, case-sensitive match. A new credential key must be added here, or SecretRoutingStore
// keeps its value in the plain store.
bool isSecretKey(const QString& key) {
    return key == QLatin1String("oska_auth_token") || key == QLatin1String("oska_auth_local_secret");
}

// ---- MemoryKeyValueStore

std::optional<QString> MemoryKeyValueStore::read(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryKeyValueStore::write(const QString& key, const QString& value) {
    m_values.insert(key, value);
}

void MemoryKeyValueStore::remove(const QString& key) {
    m_values.remove(key);
}

QStringList MemoryKeyValueStore::keys() const {
    QStringList list = m_values.keys();
    // QHash has no stable order; sorting gives callers the same list for the same content.
    std::sort(list.begin(), list.end());
    return list;
}

// ---- FileKeyValueStore

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

FileKeyValueStore::FileKeyValueStore(QString filePath)
    : m_path(std::move(filePath)) {
    load();
}

std::optional<QString> FileKeyValueStore::read(const QString& key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void FileKeyValueStore::write(const QString& key, const QString& value) {
    auto it = m_values.find(key);
    // An unchanged value costs no disk write, but only if the last save worked; after a failed
    // one, writing the same value again is a retry.
    if (it != m_values.end() && *it == value && m_saved)
        return;
    m_values.insert(key, value);
    save();
}

void FileKeyValueStore::remove(const QString& key) {
    // Removing an absent key still saves when the previous save failed, so the file can catch up
    // with the hash.
    if (!m_values.remove(key) && m_saved)
        return;
    save();
}

QStringList FileKeyValueStore::keys() const {
    QStringList list = m_values.keys();
    std::sort(list.begin(), list.end());
    return list;
}

void FileKeyValueStore::load() {
    QFile file(m_path);
    if (!file.exists())
        return;
    // A file left with wider rights (copied in, older build) is tightened
    // first, so that even one set aside as damaged is kept private.
    if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable but present: leave it where it is rather than lose it;
        // the next save replaces it.
        qWarning().noquote() << "storage: cannot read" << m_path << file.errorString();
        return;
    }
    const QByteArray bytes = file.readAll();
    // Closed before setAside can run, since Windows may refuse to rename an open file.
    file.close();

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        setAside(QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject object = doc.object();
    // Filled apart from m_values so that a bad entry never leaves half a file loaded:
    // {"a":"1","b":2} is set aside because of b, and a is not kept either.
    QHash<QString, QString> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            setAside(QStringLiteral("value of %1 is not text").arg(it.key()));
            return;
        }
        values.insert(it.key(), it.value().toString());
    }
    m_values = std::move(values);
}

void FileKeyValueStore::setAside(const QString& reason) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    // The stamp counts whole seconds, so a second damaged file within the same second gets the
    // suffix -1, the next -2.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, target)) {
        m_setAside = target;
        qWarning().noquote() << "storage: damaged file set aside as" << target << "(" + reason + ")";
    } else {
        qWarning().noquote() << "storage: damaged file" << m_path
                             << "could not be set aside (" + reason + ")";
    }
    m_values.clear();
}

void FileKeyValueStore::save() {
    const QFileInfo info(m_path);
    // QSaveFile creates its temporary file beside the target, so the folder must exist first.
    QDir().mkpath(info.absolutePath());

    QJsonObject object;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        object.insert(it.key(), it.value());

    QSaveFile file(m_path);
    bool ok = file.open(QIODevice::WriteOnly);
    // The rights are set on the temporary file before any byte is written,
    // so the values are never readable by others, not even for a moment.
    ok = ok && file.setPermissions(ownerOnly);
    ok = ok && file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0;
    if (ok) {
        // Only commit replaces the old file; a failure before it leaves the previous content in
        // place.
        ok = file.commit();
    } else {
        file.cancelWriting();
    }
    if (!ok)
        qWarning().noquote() << "storage: cannot save" << m_path << file.errorString();
    m_saved = ok;
}

} // namespace brevaro::runtime

// ---- SecretRoutingStore

namespace brevaro::runtime {

// Const, yet it may change both stores: the move goes through references, which const does not
// protect.
std::optional<QString> SecretRoutingStore::read(const QString& key) const {
    if (!isSecretKey(key))
        return m_plain.read(key);
    if (auto value = m_secrets.read(key))
        return value;
    std::optional<QString> legacy = m_plain.read(key);
    if (legacy) {
        m_secrets.write(key, *legacy);
        m_plain.remove(key);
    }
    return legacy;
}

void SecretRoutingStore::write(const QString& key, const QString& value) {
    if (!isSecretKey(key)) {
        m_plain.write(key, value);
        return;
    }
    m_secrets.write(key, value);
    m_plain.remove(key);
}

void SecretRoutingStore::remove(const QString& key) {
    if (isSecretKey(key))
        m_secrets.remove(key);
    // Done for secret keys too: a copy left in the plain store would be moved back by the next
    // read, and the removed credential would return.
    m_plain.remove(key);
}

} // namespace brevaro::runtime
