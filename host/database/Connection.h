#pragma once

#include "host/database/Binding.h"
#include "host/database/RowReader.h"

#include <QJsonArray>
#include <QString>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brevaro::host::sqlite_detail {

// One prepared statement with what is worth keeping between runs.
struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    std::vector<ParameterSlot> parameters;
    RowShape shape;

    void finalize();
};

// One SQLite connection with foreign keys on, a 5 s busy timeout and a cache
// of prepared statements keyed by SQL text. Used by one thread at a time.
class Connection {
public:
    // Opens the file; `create` lets SQLite create it. Throws HostError.
    Connection(const QString& path, bool create);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }

    // Runs a script of one or more statements without parameters.
    void exec(const char* sql);

    // Runs the SQL text with the values bound to every statement in it;
    // collects result rows into `rows` when given. Returns the rows changed.
    quint64 run(const QString& sql, const QJsonArray& values, RowCollector* rows);

    bool inTransaction() const;

    // The thread that borrowed this connection last (guarded by the pool).
    std::thread::id lastUser;

private:
    quint64 step(Prepared& prepared, const QJsonArray& values, RowCollector* rows);
    void clearCache();

    struct QStringHash {
        std::size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };

    sqlite3* m_db = nullptr;
    BoundText m_boundText;
    std::unordered_map<QString, Prepared, QStringHash> m_cache;
};

} // namespace brevaro::host::sqlite_detail
