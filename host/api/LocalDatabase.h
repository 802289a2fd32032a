#pragma once

#include "host/api/HostError.h"
#include "host/api/RowSet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace brevaro::host {

struct Migration {
    qint64 version = 0;
    QString description;
    QString sql;
};

struct ExecuteResult {
    quint64 rowsAffected = 0;
    qint64 lastInsertId = 0;
};

struct SqlStatement {
    QString sql;
    QJsonArray values;
};

// The local database operations. Every call is thread-safe and runs on a
// connection owned by the calling thread; failures throw HostError with the
// bridge's rejection text.
class LocalDatabase {
public:
    virtual ~LocalDatabase() = default;

    // Opens (creating and migrating on first use) the database named by an
    // address such as "sqlite:offline.db" and returns the handle: the address.
    virtual QString load(const QString& address) = 0;
    virtual ExecuteResult execute(const QString& db, const QString& sql, const QJsonArray& values) = 0;
    virtual RowSet read(const QString& db, const QString& sql, const QJsonArray& values) = 0;
    // Runs the statements in order inside one transaction on one connection:
    // all of them take effect or none does. Used where a record and its outbox
    // row must never be separated by a crash.
    virtual QList<ExecuteResult> executeBatch(const QString& db, const QList<SqlStatement>& statements) = 0;
    // Closes the named database, or every open one when none is named.
    virtual bool close(const std::optional<QString>& db = std::nullopt) = 0;
};

} // namespace brevaro::host
