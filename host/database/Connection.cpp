#include "host/database/Connection.h"

#include "host/api/HostError.h"
#include "host/database/SqliteError.h"

#include <QFile>
#include <cctype>
#include <sqlite3.h>

namespace brevaro::host::sqlite_detail {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Statements kept prepared per connection. The application uses a bounded
// set of SQL texts; the limit only guards against texts built on the fly.
constexpr std::size_t kStatementCacheLimit = 256;

bool onlySeparatorsLeft(const char* tail) {
    for (; tail && *tail; ++tail)
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail)))
            return false;
    return true;
}

// Resets a statement however its run ends, so that no read transaction stays
// open and no stale binding leaks into the next run.
struct ResetGuard {
    sqlite3_stmt* stmt;
    BoundText& boundText;
    ~ResetGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        boundText.clear(); // only once SQLite no longer points into it
    }
};

} // namespace

void Prepared::finalize() {
    sqlite3_finalize(stmt);
    stmt = nullptr;
}

Connection::Connection(const QString& path, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString error = databaseError(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw HostError(error);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    exec("PRAGMA foreign_keys = ON");
}

Connection::~Connection() {
    clearCache();
    sqlite3_close_v2(m_db);
}

void Connection::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throwDatabaseError(m_db);
}

bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

quint64 Connection::run(const QString& sql, const QJsonArray& values, RowCollector* rows) {
    if (auto it = m_cache.find(sql); it != m_cache.end())
        return step(it->second, values, rows);

    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    Prepared first;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &first.stmt, &tail) != SQLITE_OK)
        throwDatabaseError(m_db);
    if (!first.stmt)
        return 0; // only white space or comments
    try {
        first.parameters = mapParameters(first.stmt);
    } catch (...) {
        first.finalize();
        throw;
    }

    if (onlySeparatorsLeft(tail)) {
        if (m_cache.size() >= kStatementCacheLimit)
            clearCache();
        auto& cached = m_cache.emplace(sql, std::move(first)).first->second;
        return step(cached, values, rows);
    }

    // Several statements in one text: each is prepared only once the one
    // before it has run, since it may use what that one created. Such
    // texts are rare and are not cached.
    quint64 changes = 0;
    Prepared current = std::move(first);
    const char* end = utf8.constData() + utf8.size();
    for (;;) {
        try {
            changes += step(current, values, rows);
        } catch (...) {
            current.finalize();
            throw;
        }
        current.finalize();
        if (!tail || tail >= end)
            break;
        current.shape = RowShape(); // a new statement: its names are read afresh
        if (sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &current.stmt, &tail) != SQLITE_OK)
            throwDatabaseError(m_db);
        if (!current.stmt)
            break;
        try {
            current.parameters = mapParameters(current.stmt);
        } catch (...) {
            current.finalize();
            throw;
        }
    }
    return changes;
}

quint64 Connection::step(Prepared& prepared, const QJsonArray& values, RowCollector* rows) {
    sqlite3_stmt* stmt = prepared.stmt;
    ResetGuard guard{stmt, m_boundText};
    if (bindValues(stmt, prepared.parameters, values, m_boundText) != SQLITE_OK)
        throwDatabaseError(m_db);
    bool shaped = false;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throwDatabaseError(m_db);
        if (!rows)
            continue;
        if (!shaped) {
            prepared.shape.refresh(stmt);
            rows->begin(prepared.shape);
            shaped = true;
        }
        rows->append(stmt);
    }
    return sqlite3_stmt_readonly(stmt) ? 0 : static_cast<quint64>(sqlite3_changes64(m_db));
}

void Connection::clearCache() {
    for (auto& [sql, prepared] : m_cache)
        prepared.finalize();
    m_cache.clear();
}

} // namespace brevaro::host::sqlite_detail
