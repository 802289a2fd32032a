#pragma once

#include "host/api/LocalDatabase.h"

#include <QHash>
#include <QReadWriteLock>
#include <chrono>
#include <memory>

namespace brevaro::host {

namespace sqlite_detail {
class Pool;
}

// The host's SQLite bridge. An address "sqlite:<file>" names a file in the
// configuration directory; the address text is also the handle.
//
// Each loaded address owns a small pool of connections. A call borrows one
// connection for its whole duration (a batch keeps it for all its statements),
// so a connection is only ever used by one thread at a time and concurrent
// threads each get their own; a thread is handed back the connection it used
// last whenever that one is free. The pool is bounded, and connections are not
// tied to threads for life, so worker threads that come and go leave nothing
// open behind them. Every connection has foreign keys on, a 5 s busy timeout
// and a cache of prepared statements keyed by SQL text. A transaction that a
// call leaves open is rolled back when the connection is handed back.
//
// The directory, the database file, its write-ahead log and its index are the
// user's alone (0700 / 0600), tightened at load when found more open.
//
// Rows come back by position (`RowSet`), each value of the class SQLite
// stored; of two columns of the same name the later one is found by name.
class SqliteBridge final : public LocalDatabase {
public:
    struct Options {
        // Connections open at the same time for one address.
        int maxConnections = 8;
        // How long a call waits for a free connection before it fails.
        std::chrono::milliseconds acquireTimeout{30000};
    };

    // `migrations` are the pending migrations per address; an address's list
    // is consumed by its first successful load in this process.
    SqliteBridge(QString configDirectory, QHash<QString, QList<Migration>> migrations);
    SqliteBridge(QString configDirectory, QHash<QString, QList<Migration>> migrations, Options options);
    ~SqliteBridge() override;

    SqliteBridge(const SqliteBridge&) = delete;
    SqliteBridge& operator=(const SqliteBridge&) = delete;

    QString load(const QString& address) override;
    ExecuteResult execute(const QString& db, const QString& sql, const QJsonArray& values) override;
    RowSet read(const QString& db, const QString& sql, const QJsonArray& values) override;
    QList<ExecuteResult> executeBatch(const QString& db, const QList<SqlStatement>& statements) override;
    bool close(const std::optional<QString>& db = std::nullopt) override;

    // The file an address resolves to, or an empty string for an address the
    // bridge refuses. Exposed for tests and diagnostics.
    QString filePathFor(const QString& address) const;

private:
    std::shared_ptr<sqlite_detail::Pool> poolFor(const QString& db) const;

    const QString m_configDirectory;
    const Options m_options;

    mutable QReadWriteLock m_lock;
    QHash<QString, std::shared_ptr<sqlite_detail::Pool>> m_open;
    QHash<QString, QList<Migration>> m_pending;
};

} // namespace brevaro::host
