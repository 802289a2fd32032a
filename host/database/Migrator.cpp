/*
 * Brings a database's schema up to a given list of migrations, keeping its records in the
 * _schema_migrations table. A row marked unsuccessful, or a recorded version the list lacks, stops
 * the call before a script runs. The list is then walked in ascending version order: recorded
 * entries only have their checksum compared, the others are run and recorded in one transaction
 * each. The connection must have no open transaction on entry, because SQLite refuses a nested
 * BEGIN.
 */
#include "host/database/Migrator.h"

#include "host/database/Connection.h"
#include "host/database/SqliteError.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <algorithm>
#include <map>
#include <sqlite3.h>

namespace brevaro::host::sqlite_detail {

namespace {

// Only the SQL text is hashed, byte for byte in UTF-8. Changing a space or a comment in an applied
// script therefore counts as a modification, while changing its description does not.
QByteArray checksumOf(const Migration& migration) {
    return QCryptographicHash::hash(migration.sql.toUtf8(), QCryptographicHash::Sha384);
}

// A bookkeeping statement, prepared apart from the connection's cache.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db) {
        // On failure SQLite leaves m_stmt null, so nothing leaks although a throwing constructor
        // skips the destructor.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throwDatabaseError(db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    // True means a row is ready to be read from get(), false that the statement has finished; any
    // other result code throws.
    bool next() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throwDatabaseError(m_db);
        return false;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void applyMigration(Connection& connection, const Migration& migration, const QByteArray& checksum) {
    sqlite3* db = connection.handle();
    QElapsedTimer timer;
    timer.start();
    connection.exec("BEGIN IMMEDIATE");
    try {
        const QByteArray script = migration.sql.toUtf8();
        connection.exec(script.constData());
        // Recording the version in the script's own transaction means that both persist or neither
        // does. The -1 stands in the row until the duration is known, after the commit.
        Statement insert(
            db, "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time)"
                " VALUES (?1, ?2, TRUE, ?3, -1)");
        const QByteArray description = migration.description.toUtf8();
        sqlite3_bind_int64(insert.get(), 1, migration.version);
        sqlite3_bind_text(insert.get(), 2, description.constData(), static_cast<int>(description.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.get(), 3, checksum.constData(), static_cast<int>(checksum.size()),
                          SQLITE_TRANSIENT);
        insert.next();
        connection.exec("COMMIT");
    } catch (...) {
        // Called directly, with its result ignored, so that a failing ROLLBACK, for instance when
        // SQLite has already ended the transaction itself, cannot replace the error being
        // rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Statement update(db, "UPDATE _schema_migrations SET execution_time = ?1 WHERE version = ?2");
    // The time is in nanoseconds and covers everything from before BEGIN to after COMMIT, which is
    // why it needs a second statement.
    sqlite3_bind_int64(update.get(), 1, timer.nsecsElapsed());
    sqlite3_bind_int64(update.get(), 2, migration.version);
    update.next();
}

} // namespace

void migrate(Connection& connection, QList<Migration> migrations) {
    // The list is taken by value, so sorting leaves the caller's order alone. Versions must be
    // unique: if two new entries both had version 3, the second INSERT would break the primary key
    // and its script would be rolled back.
    std::sort(migrations.begin(), migrations.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    sqlite3* db = connection.handle();
    connection.exec("CREATE TABLE IF NOT EXISTS _schema_migrations (\n"
                    "    version BIGINT PRIMARY KEY,\n"
                    "    description TEXT NOT NULL,\n"
                    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                    "    success BOOLEAN NOT NULL,\n"
                    "    checksum BLOB NOT NULL,\n"
                    "    execution_time BIGINT NOT NULL\n"
                    ")");
    {
        Statement dirty(db,
                        "SELECT version FROM _schema_migrations WHERE NOT success ORDER BY version LIMIT 1");
        // applyMigration inserts only TRUE, so a row found here was written by something else.
        if (dirty.next())
            throw HostError(
                QStringLiteral("migration %1 is partially applied; repair the database, then remove "
                               "its row from _schema_migrations")
                    .arg(sqlite3_column_int64(dirty.get(), 0)));
    }
    std::map<qint64, QByteArray> applied;
    {
        Statement rows(db, "SELECT version, checksum FROM _schema_migrations ORDER BY version");
        while (rows.next()) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
            applied.emplace(sqlite3_column_int64(rows.get(), 0),
                            QByteArray(bytes, sqlite3_column_bytes(rows.get(), 1)));
        }
    }
    for (const auto& [version, checksum] : applied) {
        const bool known = std::any_of(migrations.cbegin(), migrations.cend(),
                                       [v = version](const Migration& m) { return m.version == v; });
        if (!known)
            throw HostError(
                QStringLiteral(
                    "migration %1 was previously applied but is missing in the resolved migrations")
                    .arg(version));
    }
    for (const Migration& migration : migrations) {
        const QByteArray checksum = checksumOf(migration);
        if (auto it = applied.find(migration.version); it != applied.end()) {
            if (it->second != checksum)
                throw HostError(QStringLiteral("migration %1 was previously applied but has been modified")
                                    .arg(migration.version));
            continue;
        }
        applyMigration(connection, migration, checksum);
    }
}

} // namespace brevaro::host::sqlite_detail
