#pragma once

// A thin layer over the sqlite3 C interface: one connection, prepared
// statements with positional parameters, rows read as Qt values. The server
// runs on one thread, so one connection is enough.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

// Appends `n` bytes of UTF-8 as a JSON string literal.
void appendJsonString(QByteArray& out, const char* p, qsizetype n);

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    // Parameters are numbered from 1, as in the SQL text (?1, ?2 ...).
    Statement& bind(int index, const QVariant& value);
    Statement& bindAll(std::initializer_list<QVariant> values);

    // Advances to the next row; false at the end.
    bool next();
    // Runs to completion (for statements that return no rows).
    void run();
    void reset();

    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;
    // Integers stay integers and reals stay reals in JSON.
    QJsonValue json(int column) const;
    // Appends the column as JSON text (numbers, null, or an escaped string)
    // without going through Qt's JSON classes; the pull writes tens of
    // thousands of rows this way.
    void appendJson(int column, QByteArray& out) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    void exec(const char* sql);
    Statement prepare(const char* sql);
    qint64 lastInsertId() const;
    int changes() const;

    // A single integer from a query (0 when there is no row).
    qint64 scalar(const char* sql, std::initializer_list<QVariant> values = {});

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace devserver
