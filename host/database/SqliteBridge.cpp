#include "host/database/SqliteBridge.h"

#include "host/OwnerOnlyFiles.h"
#include "host/database/Connection.h"
#include "host/database/Migrator.h"
#include "host/database/Pool.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace brevaro::host {

using sqlite_detail::Connection;
using sqlite_detail::Pool;

namespace {

QString notLoaded(const QString& db) {
    return QStringLiteral("database %1 not loaded").arg(db);
}

} // namespace

SqliteBridge::SqliteBridge(QString configDirectory, QHash<QString, QList<Migration>> migrations)
    : SqliteBridge(std::move(configDirectory), std::move(migrations), Options{}) {}

SqliteBridge::SqliteBridge(QString configDirectory, QHash<QString, QList<Migration>> migrations,
                           Options options)
    : m_configDirectory(std::move(configDirectory))
    , m_options(options)
    , m_pending(std::move(migrations)) {}

SqliteBridge::~SqliteBridge() = default;

QString SqliteBridge::filePathFor(const QString& address) const {
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0 || QStringView(address).left(colon) != QLatin1String("sqlite"))
        return {};
    const QString name = address.mid(colon + 1);
    // The name must stay a plain file inside the configuration directory:
    // no separators, no parent references, no names SQLite reserves.
    static const QString forbidden = QStringLiteral("/\\:");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(u'\0')) ||
        std::any_of(name.cbegin(), name.cend(), [](QChar c) { return forbidden.contains(c); }))
        return {};
    return QDir(m_configDirectory).filePath(name);
}

QString SqliteBridge::load(const QString& address) {
    const QString path = filePathFor(address);
    if (path.isEmpty())
        throw HostError(QStringLiteral("invalid connection url: %1").arg(address));

    std::shared_ptr<Pool> replaced;
    QWriteLocker lock(&m_lock);
    if (!makeOwnerOnlyDirectory(m_configDirectory))
        throw HostError(
            QStringLiteral("unable to create the configuration directory %1").arg(m_configDirectory));

    // An empty file is what a start stopped right after creating it leaves:
    // it is set up as a new one.
    const QFileInfo file(path);
    const bool created = !file.exists() || (file.isFile() && file.size() == 0);
    // SQLite gives the write-ahead log and its index the rights of the
    // database file when it creates them; ones already there are narrowed here.
    if (!file.exists())
        createOwnerOnlyFile(path);
    for (const char* suffix : {"", "-wal", "-shm"})
        tightenToOwner(path + QLatin1String(suffix));
    auto first = std::make_unique<Connection>(path, created);
    if (created)
        first->exec("PRAGMA journal_mode = WAL");
    // Reading the schema makes a file that is not a database fail here, at
    // load, rather than at the interface's first statement.
    first->exec("SELECT count(*) FROM sqlite_schema");

    // Migrations are taken out only once they succeed, so that a retried load
    // checks them again instead of opening a database that failed them.
    if (auto it = m_pending.find(address); it != m_pending.end()) {
        sqlite_detail::migrate(*first, it.value());
        m_pending.erase(it);
    }

    auto pool = std::make_shared<Pool>(path, m_options.maxConnections, m_options.acquireTimeout);
    first->lastUser = std::this_thread::get_id();
    pool->release(std::move(first), false);
    replaced = std::exchange(m_open[address], std::move(pool));
    lock.unlock();
    return address;
}

std::shared_ptr<Pool> SqliteBridge::poolFor(const QString& db) const {
    QReadLocker lock(&m_lock);
    auto pool = m_open.value(db);
    if (!pool)
        throw HostError(notLoaded(db));
    return pool;
}

ExecuteResult SqliteBridge::execute(const QString& db, const QString& sql, const QJsonArray& values) {
    const auto pool = poolFor(db);
    auto connection = pool->acquire();
    ExecuteResult result;
    result.rowsAffected = connection->run(sql, values, nullptr);
    result.lastInsertId = sqlite3_last_insert_rowid(connection->handle());
    return result;
}

RowSet SqliteBridge::read(const QString& db, const QString& sql, const QJsonArray& values) {
    const auto pool = poolFor(db);
    auto connection = pool->acquire();
    sqlite_detail::RowCollector rows;
    connection->run(sql, values, &rows);
    return rows.take();
}

QList<ExecuteResult> SqliteBridge::executeBatch(const QString& db, const QList<SqlStatement>& statements) {
    const auto pool = poolFor(db);
    QList<ExecuteResult> results;
    if (statements.isEmpty())
        return results;
    auto connection = pool->acquire();
    // Taking the write lock up front: a deferred transaction that reads first
    // could not be upgraded later while another connection writes.
    connection->exec("BEGIN IMMEDIATE");
    try {
        results.reserve(statements.size());
        for (const SqlStatement& statement : statements) {
            ExecuteResult result;
            result.rowsAffected = connection->run(statement.sql, statement.values, nullptr);
            result.lastInsertId = sqlite3_last_insert_rowid(connection->handle());
            results.append(result);
        }
        connection->exec("COMMIT");
    } catch (...) {
        sqlite3_exec(connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return results;
}

bool SqliteBridge::close(const std::optional<QString>& db) {
    // Pools are released after the lock: closing a connection checkpoints the
    // write-ahead log, which need not hold up other addresses.
    QHash<QString, std::shared_ptr<Pool>> closed;
    {
        QWriteLocker lock(&m_lock);
        if (db) {
            auto it = m_open.find(*db);
            if (it == m_open.end())
                throw HostError(notLoaded(*db));
            closed.insert(it.key(), it.value());
            m_open.erase(it);
        } else {
            closed.swap(m_open);
        }
    }
    return true;
}

} // namespace brevaro::host
