#pragma once

#include "host/api/LocalDatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace brevaro::store {

// The single way the interface reads and writes offline.db. It keeps only the
// handle: no cache, no transaction of its own. Calls are synchronous and may
// come from any thread once init has run; failures throw host::HostError.
class DbService {
public:
    static inline const QString address = QStringLiteral("sqlite:offline.db");

    explicit DbService(host::LocalDatabase* bridge);

    // Loads the database, then runs the schema upgrade.
    void init();
    // Brings any earlier database to the current columns; idempotent.
    void runSchema();

    // Rows by position, for the stores that turn them into structs.
    host::RowSet read(const QString& sql, const QJsonArray& values = {}) const;
    // The same rows as JSON objects, for rows passed on as JSON (a generic
    // table, a snapshot) and for tests; stores read by position.
    QList<QJsonObject> select(const QString& sql, const QJsonArray& values = {}) const;
    host::ExecuteResult execute(const QString& sql, const QJsonArray& values = {}) const;
    QList<host::ExecuteResult> executeBatch(const QList<host::SqlStatement>& statements) const;

    bool isOpen() const { return !m_db.isEmpty(); }

private:
    const QString& handle() const;

    host::LocalDatabase* m_bridge;
    QString m_db;
};

// The first migration handed to the bridge at start-up, read from the
// compiled-in resources.
host::Migration initialMigration();

} // namespace brevaro::store
