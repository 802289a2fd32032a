#include "host/database/SqliteBridge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringEncoder>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brevaro::host {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Statements kept prepared per connection. The application uses a bounded
// set of SQL texts; the limit only guards against texts built on the fly.
constexpr std::size_t kStatementCacheLimit = 256;
constexpr qsizetype kKeptRowText = 64 * 1024;

const QString kPoolTimeout = QStringLiteral("pool timed out while waiting for an open connection");

QString databaseError(sqlite3* db) {
    // Extended result codes are never enabled on our connections, so this is
    // SQLite's primary result code; the mask keeps it so should that change.
    const int code = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_NOMEM;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    return QStringLiteral("error returned from database: (code: %1) %2")
        .arg(code)
        .arg(QString::fromUtf8(message));
}

[[noreturn]] void throwDatabaseError(sqlite3* db) {
    throw HostError(databaseError(db));
}

QString notLoaded(const QString& db) {
    return QStringLiteral("database %1 not loaded").arg(db);
}

// How a parameter slot of a statement is filled: from the value at `valueIndex`
// of the list, or NULL when the list is shorter.
struct ParameterSlot {
    int sqliteIndex = 0;
    qsizetype valueIndex = 0;
};

bool isAllDigits(const char* text) {
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// Maps the statement's parameters to positions in the value list. `$N` and
// `?N` take the N-th value; plain `?` takes the next one in order (SQLite
// numbers it one past the highest so far, which is its own slot index).
// Named parameters are refused: the interface binds by position only.
std::vector<ParameterSlot> mapParameters(sqlite3_stmt* stmt) {
    std::vector<ParameterSlot> parameters;
    const int count = sqlite3_bind_parameter_count(stmt);
    parameters.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        if (!name) {
            parameters.push_back({i, i - 1});
            continue;
        }
        if ((name[0] == '?' || name[0] == '$') && isAllDigits(name + 1)) {
            bool ok = false;
            const qlonglong number = QByteArray(name + 1).toLongLong(&ok);
            if (ok && number >= 1) {
                parameters.push_back({i, static_cast<qsizetype>(number - 1)});
                continue;
            }
            if (!ok) {
                // A number too large for any list: always beyond its end.
                parameters.push_back({i, std::numeric_limits<qsizetype>::max()});
                continue;
            }
        }
        throw HostError(
            QStringLiteral("unsupported parameter %1: parameters are written $1, $2, … (or ?N, ?)")
                .arg(QString::fromUtf8(name)));
    }
    return parameters;
}

// Whole numbers are bound as INTEGER so that an id such as 812 is stored as
// 812 in a TEXT column and not as "812.0"; other numbers are bound as REAL.
int bindNumber(sqlite3_stmt* stmt, int index, const QJsonValue& value) {
    const qint64 whole = value.toInteger(0);
    if (whole != 0 || value.toDouble() == 0.0)
        return sqlite3_bind_int64(stmt, index, whole);
    return sqlite3_bind_double(stmt, index, value.toDouble());
}

// Where bound text lives until the statement is reset, so SQLite can use it
// where it lies instead of copying it. Strings are encoded into buffers that
// are kept between runs, one per parameter slot, so a warm statement binds
// without allocating.
struct BoundText {
    std::vector<std::string> slotBuffers;
    std::vector<QByteArray> documents;

    // Drops the documents and any buffer grown by an unusually long text.
    void clear() {
        documents.clear();
        constexpr std::size_t kKeptCapacity = 4096;
        for (std::string& slot : slotBuffers)
            if (slot.capacity() > kKeptCapacity)
                std::string().swap(slot);
    }
};

int bindDocument(sqlite3_stmt* stmt, int index, QByteArray utf8, BoundText& keep) {
    keep.documents.push_back(std::move(utf8));
    const QByteArray& text = keep.documents.back();
    return sqlite3_bind_text64(stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                               SQLITE_STATIC, SQLITE_UTF8);
}

// Encoded into the slot's kept buffer. A string with a lone surrogate is left
// to QString::toUtf8, whose replacement for it is what has always been stored.
int bindString(sqlite3_stmt* stmt, int index, const QString& text, std::string& buffer, BoundText& keep) {
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    buffer.resize(static_cast<std::size_t>(encoder.requiredSpace(text.size())));
    const char* end = encoder.appendToBuffer(buffer.data(), text);
    if (encoder.hasError())
        return bindDocument(stmt, index, text.toUtf8(), keep);
    return sqlite3_bind_text64(stmt, index, buffer.data(), static_cast<sqlite3_uint64>(end - buffer.data()),
                               SQLITE_STATIC, SQLITE_UTF8);
}

int bindValue(sqlite3_stmt* stmt, int index, const QJsonValue& value, BoundText& keep, std::size_t slot) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return sqlite3_bind_null(stmt, index);
    case QJsonValue::Bool:
        return sqlite3_bind_text(stmt, index, value.toBool() ? "true" : "false", -1, SQLITE_STATIC);
    case QJsonValue::Double:
        return bindNumber(stmt, index, value);
    case QJsonValue::String:
        return bindString(stmt, index, value.toString(), keep.slotBuffers[slot], keep);
    case QJsonValue::Array:
        return bindDocument(stmt, index, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact), keep);
    case QJsonValue::Object:
        return bindDocument(stmt, index, QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact),
                            keep);
    }
    return sqlite3_bind_null(stmt, index);
}

QJsonValue columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QJsonValue(static_cast<qint64>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QJsonValue(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        // Plain ASCII, by far the most common, goes into the value as it is;
        // only other text takes the detour through a decoded QString.
        if (std::all_of(text, text + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return QJsonValue(QLatin1StringView(text, size));
        return QJsonValue(QString::fromUtf8(text, size));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        QJsonArray array;
        for (int i = 0; i < size; ++i)
            array.append(static_cast<int>(bytes[i]));
        return array;
    }
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

bool onlySeparatorsLeft(const char* tail) {
    for (; tail && *tail; ++tail)
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail)))
            return false;
    return true;
}

// Text as a JSON string; bytes from 0x80 up are left to the parser, which
// refuses what is not valid UTF-8.
void appendJsonString(QByteArray& out, QByteArrayView text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    out += '"';
}

template <typename Number> void appendNumber(QByteArray& out, Number value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// Writes the current row as JSON text, for Qt's parser to build the object
// in one pass: cheaper than setting each value, which copies every string
// twice on its way in. The parser sorts the keys and keeps the last of equal
// ones, as setting them in column order does, and stores numbers the way a
// QJsonValue set into an object is stored. Returns false for what the text
// cannot carry the same way (infinities, negative zero); the caller then
// builds the row value by value.
bool writeRowText(sqlite3_stmt* stmt, const std::vector<QByteArray>& keys, QByteArray& out) {
    out.resize(0);
    out += '{';
    for (int c = 0; c < static_cast<int>(keys.size()); ++c) {
        if (c)
            out += ',';
        out += keys[static_cast<std::size_t>(c)];
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            appendNumber(out, static_cast<qint64>(sqlite3_column_int64(stmt, c)));
            break;
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(stmt, c);
            if (!std::isfinite(value) || (value == 0 && std::signbit(value)))
                return false;
            appendNumber(out, value);
            break;
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            appendJsonString(out, QByteArrayView(text, sqlite3_column_bytes(stmt, c)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
            const int size = sqlite3_column_bytes(stmt, c);
            out += '[';
            for (int i = 0; i < size; ++i) {
                if (i)
                    out += ',';
                appendNumber(out, static_cast<int>(bytes[i]));
            }
            out += ']';
            break;
        }
        default:
            out += "null";
        }
    }
    out += '}';
    return true;
}

} // namespace

namespace sqlite_detail {

// One prepared statement with what is worth keeping between runs.
struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    std::vector<ParameterSlot> parameters;
    // Result column names, checked against SQLite's on each run because a
    // schema change re-prepares the statement and may change its columns.
    std::vector<QByteArray> columnUtf8;
    QStringList columnNames;
    // A row with every key and null values: copying it and filling the values
    // in costs far less than building each row's object key by key.
    QJsonObject rowTemplate;
    // Where each column's value sits in the row (keys are kept sorted), so a
    // row is filled by position without looking its keys up. Columns of the
    // same name share a place and the later one is written last.
    std::vector<qsizetype> columnPlace;
    // SQLite's count of re-preparations when the names were last checked.
    int timesPrepared = -1;
    // Each column's key as JSON text, `"name":`, for rows built as text.
    std::vector<QByteArray> jsonKeys;

    void finalize() {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }

    const QStringList& names() {
        // Columns can only change when SQLite prepares the statement again,
        // which it counts; until then the names need no comparing.
        const int prepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (prepared == timesPrepared)
            return columnNames;
        timesPrepared = prepared;
        const int count = sqlite3_column_count(stmt);
        bool same = static_cast<int>(columnUtf8.size()) == count;
        for (int i = 0; same && i < count; ++i)
            same = std::strcmp(sqlite3_column_name(stmt, i),
                               columnUtf8[static_cast<std::size_t>(i)].constData()) == 0;
        if (!same) {
            columnUtf8.clear();
            columnNames.clear();
            rowTemplate = QJsonObject();
            columnPlace.clear();
            for (int i = 0; i < count; ++i) {
                columnUtf8.emplace_back(sqlite3_column_name(stmt, i));
                columnNames.append(QString::fromUtf8(columnUtf8.back()));
                rowTemplate.insert(columnNames.back(), QJsonValue::Null);
            }
            jsonKeys.clear();
            for (const QString& name : std::as_const(columnNames)) {
                columnPlace.push_back(std::distance(rowTemplate.constBegin(), rowTemplate.constFind(name)));
                QByteArray key;
                appendJsonString(key, name.toUtf8());
                jsonKeys.push_back(key + ':');
            }
        }
        return columnNames;
    }
};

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

class Connection {
public:
    Connection(const QString& path, bool create) {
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

    ~Connection() {
        clearCache();
        sqlite3_close_v2(m_db);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }

    // Runs a script of one or more statements without parameters.
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwDatabaseError(m_db);
    }

    // Runs the SQL text with the values bound to every statement in it;
    // appends result rows to `rows` when given. Returns the rows changed.
    quint64 run(const QString& sql, const QJsonArray& values, QList<QJsonObject>* rows) {
        if (auto it = m_cache.find(sql); it != m_cache.end())
            return step(it->second, values, rows);

        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        Prepared first;
        if (sqlite3_prepare_v3(m_db, utf8.constData(), static_cast<int>(utf8.size()),
                               SQLITE_PREPARE_PERSISTENT, &first.stmt, &tail) != SQLITE_OK)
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
            if (sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &current.stmt, &tail) !=
                SQLITE_OK)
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

    bool inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

    // The thread that borrowed this connection last (guarded by the pool).
    std::thread::id lastUser;

private:
    quint64 step(Prepared& prepared, const QJsonArray& values, QList<QJsonObject>* rows) {
        sqlite3_stmt* stmt = prepared.stmt;
        ResetGuard guard{stmt, m_boundText};
        // Sized before any binding: growing the list later would move the
        // buffers (short texts live inside them) under SQLite's feet.
        if (m_boundText.slotBuffers.size() < prepared.parameters.size())
            m_boundText.slotBuffers.resize(prepared.parameters.size());
        for (std::size_t k = 0; k < prepared.parameters.size(); ++k) {
            const ParameterSlot& slot = prepared.parameters[k];
            const int rc = slot.valueIndex < values.size()
                               ? bindValue(stmt, slot.sqliteIndex, values.at(slot.valueIndex), m_boundText, k)
                               : sqlite3_bind_null(stmt, slot.sqliteIndex);
            if (rc != SQLITE_OK)
                throwDatabaseError(m_db);
        }
        const QStringList* names = nullptr;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throwDatabaseError(m_db);
            if (!rows)
                continue;
            if (!names)
                names = &prepared.names();
            if (writeRowText(stmt, prepared.jsonKeys, m_rowText)) {
                QJsonParseError error;
                const QJsonDocument parsed = QJsonDocument::fromJson(m_rowText, &error);
                if (error.error == QJsonParseError::NoError) {
                    rows->append(parsed.object());
                    continue;
                }
                // Text that is not valid UTF-8: decoded below with replacements.
            }
            QJsonObject row = prepared.rowTemplate;
            const QJsonObject::iterator first = row.begin(); // the one copy of the template
            for (int c = 0; c < names->size(); ++c)          // a later equal name overwrites
                (first + prepared.columnPlace[static_cast<std::size_t>(c)]).value() = columnValue(stmt, c);
            rows->append(std::move(row));
        }
        if (m_rowText.capacity() > kKeptRowText)
            m_rowText = QByteArray(); // a rare wide row does not stay in memory
        return sqlite3_stmt_readonly(stmt) ? 0 : static_cast<quint64>(sqlite3_changes64(m_db));
    }

    void clearCache() {
        for (auto& [sql, prepared] : m_cache)
            prepared.finalize();
        m_cache.clear();
    }

    struct QStringHash {
        std::size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };

    sqlite3* m_db = nullptr;
    BoundText m_boundText;
    QByteArray m_rowText;
    std::unordered_map<QString, Prepared, QStringHash> m_cache;
};

class Pool : public std::enable_shared_from_this<Pool> {
public:
    Pool(QString path, int maxConnections, std::chrono::milliseconds acquireTimeout)
        : m_path(std::move(path))
        , m_max(std::max(1, maxConnections))
        , m_timeout(acquireTimeout) {}

    // Hands a connection back, or adopts the one load opened first.
    void release(std::unique_ptr<Connection> connection, bool counted = true) {
        bool keep = true;
        if (connection->inTransaction()) {
            // Nothing may carry an open transaction to the next borrower.
            sqlite3_exec(connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            keep = !connection->inTransaction();
        }
        std::unique_ptr<Connection> discarded;
        {
            std::lock_guard lock(m_mutex);
            if (!counted)
                ++m_total;
            if (keep) {
                m_idle.push_back(std::move(connection));
            } else {
                discarded = std::move(connection);
                --m_total;
            }
        }
        m_available.notify_one();
    }

    class Lease {
    public:
        Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
            : m_pool(std::move(pool))
            , m_connection(std::move(connection)) {}
        ~Lease() {
            if (m_connection)
                m_pool->release(std::move(m_connection));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() const { return m_connection.get(); }

    private:
        std::shared_ptr<Pool> m_pool;
        std::unique_ptr<Connection> m_connection;
    };

    Lease acquire() {
        std::unique_lock lock(m_mutex);
        if (!m_available.wait_for(lock, m_timeout, [this] { return !m_idle.empty() || m_total < m_max; }))
            throw HostError(kPoolTimeout);
        if (!m_idle.empty()) {
            // A thread gets back the connection it used last when it is free,
            // so in practice each thread keeps its own connection and its warm
            // statement cache; otherwise the most recently used one.
            auto chosen = std::prev(m_idle.end());
            const auto self = std::this_thread::get_id();
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it)
                if ((*it)->lastUser == self)
                    chosen = it;
            auto connection = std::move(*chosen);
            m_idle.erase(chosen);
            connection->lastUser = self;
            return Lease(shared_from_this(), std::move(connection));
        }
        ++m_total;
        lock.unlock();
        try {
            auto connection = std::make_unique<Connection>(m_path, false);
            connection->lastUser = std::this_thread::get_id();
            return Lease(shared_from_this(), std::move(connection));
        } catch (...) {
            lock.lock();
            --m_total;
            lock.unlock();
            m_available.notify_one();
            throw;
        }
    }

private:
    const QString m_path;
    const int m_max;
    const std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_idle;
    int m_total = 0;
};

} // namespace sqlite_detail

using sqlite_detail::Connection;
using sqlite_detail::Pool;

namespace {

QByteArray checksumOf(const Migration& migration) {
    return QCryptographicHash::hash(migration.sql.toUtf8(), QCryptographicHash::Sha384);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throwDatabaseError(db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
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
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Statement update(db, "UPDATE _schema_migrations SET execution_time = ?1 WHERE version = ?2");
    sqlite3_bind_int64(update.get(), 1, timer.nsecsElapsed());
    sqlite3_bind_int64(update.get(), 2, migration.version);
    update.next();
}

void migrate(Connection& connection, QList<Migration> migrations) {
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
    if (!QDir().mkpath(m_configDirectory))
        throw HostError(
            QStringLiteral("unable to create the configuration directory %1").arg(m_configDirectory));

    // An empty file is what a start stopped right after creating it leaves:
    // it is set up as a new one.
    const QFileInfo file(path);
    const bool created = !file.exists() || (file.isFile() && file.size() == 0);
    auto first = std::make_unique<Connection>(path, created);
    if (created)
        first->exec("PRAGMA journal_mode = WAL");
    // Reading the schema makes a file that is not a database fail here, at
    // load, rather than at the interface's first statement.
    first->exec("SELECT count(*) FROM sqlite_schema");

    // Migrations are taken out only once they succeed, so that a retried load
    // checks them again instead of opening a database that failed them.
    if (auto it = m_pending.find(address); it != m_pending.end()) {
        migrate(*first, it.value());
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

QList<QJsonObject> SqliteBridge::select(const QString& db, const QString& sql, const QJsonArray& values) {
    const auto pool = poolFor(db);
    auto connection = pool->acquire();
    QList<QJsonObject> rows;
    connection->run(sql, values, &rows);
    return rows;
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
