/*
 * Wraps the SQLite C interface so that failed opens, scripts, prepares, binds and steps surface as
 * SqlError exceptions. A Database owns the connection and hands out Statements, each owning one
 * compiled query: values are bound first, then next() moves through the rows, and the column
 * readers apply to the current row. A Transaction brackets several calls on the same connection
 * and rolls back unless commit() was reached.
 */
#include "devserver/Sql.h"

#include <sqlite3.h>

namespace devserver {

namespace {
// SQLite keeps the message on the connection until another call replaces it, so this must directly
// follow the failing call.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw SqlError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

Statement::Statement(sqlite3* db, const char* sql)
    : m_db(db) {
    // Only the first statement of the text is compiled; scripts with several go through
    // Database::exec. On failure SQLite leaves the handle null, so nothing leaks although the
    // destructor will not run.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt) {
    // Without this, both objects would finalize the same handle.
    other.m_stmt = nullptr;
}

Statement& Statement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // buffer is gone before the statement is stepped.
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement& Statement::bindAll(std::initializer_list<QVariant> values) {
    // SQLite numbers parameters from 1, so the first value goes to ?1.
    int i = 1;
    for (const QVariant& v : values)
        bind(i++, v);
    return *this;
}

bool Statement::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

void Statement::run() {
    while (next()) {
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    // A reset alone keeps the old values; clearing them makes any parameter not bound again NULL.
    sqlite3_clear_bindings(m_stmt);
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}
bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Statement::text(int column) const {
    // The text must be fetched before its length, since fetching may convert the value to UTF-8
    // and change the byte count. NULL comes back as an empty text; isNull() tells them apart.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return {};
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::blob(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

QJsonValue Statement::json(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QJsonValue(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QJsonValue(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return QJsonValue(QJsonValue::Null);
    default:
        return QJsonValue(text(column));
    }
}

void appendJsonString(QByteArray& out, const char* p, qsizetype n) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // As a signed char, a UTF-8 byte above 0x7F would be negative and be taken for a control
        // character.
        const unsigned char ch = static_cast<unsigned char>(p[i]);
        if (ch >= 0x20 && ch != '"' && ch != '\\')
            continue;
        // Copies the pending run of ordinary bytes in one go. For a"b, the quote at index 1
        // flushes a, writes the escape and sets start to 2; the b follows after the loop.
        out.append(p + start, i - start);
        start = i + 1;
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char esc[] = {'\\', 'u', '0', '0', hex[ch >> 4], hex[ch & 15]};
            out.append(esc, 6);
        }
        }
    }
    out.append(p + start, n - start);
    out += '"';
}

void Statement::appendJson(int column, QByteArray& out) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_column_int64(m_stmt, column));
        break;
    case SQLITE_FLOAT:
        // Seventeen significant digits are enough to read back the same double.
        out += QByteArray::number(sqlite3_column_double(m_stmt, column), 'g', 17);
        break;
    case SQLITE_NULL:
        out += "null";
        break;
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        appendJsonString(out, p ? p : "", sqlite3_column_bytes(m_stmt, column));
    }
    }
}

Database::~Database() {
    close();
}

void Database::open(const QString& path) {
    close();
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and has to be closed;
        // the text is copied first.
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : "open failed";
        close();
        throw SqlError("open: " + msg);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    // SQLite applies this setting per connection; the REFERENCES clauses of the schema depend on
    // it.
    exec("PRAGMA foreign_keys = ON");
}

void Database::close() {
    if (m_db) {
        // The v2 form tolerates statements still alive: the connection is released when the last
        // one is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "exec failed";
        sqlite3_free(err);
        throw SqlError("exec: " + msg);
    }
}

Statement Database::prepare(const char* sql) {
    return Statement(m_db, sql);
}
qint64 Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}
int Database::changes() const {
    return sqlite3_changes(m_db);
}

qint64 Database::scalar(const char* sql, std::initializer_list<QVariant> values) {
    Statement st = prepare(sql);
    st.bindAll(values);
    // Zero stands for no row, for NULL and for a real 0 alike, which suits counts.
    return st.next() ? st.integer(0) : 0;
}

Transaction::Transaction(Database& db)
    : m_db(db) {
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the changes.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!m_done) {
        // An exception leaving a destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
    m_done = true;
}

} // namespace devserver
