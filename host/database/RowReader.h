#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <vector>

struct sqlite3_stmt;

namespace brevaro::host::sqlite_detail {

// The result columns of one prepared statement, kept between its runs.
// Columns can only change when SQLite prepares the statement again, which it
// counts; until then the names need no comparing.
class RowShape {
public:
    // Checks the names against SQLite's once per run, before its first row.
    void refresh(sqlite3_stmt* stmt);

private:
    friend class RowReader;

    std::vector<QByteArray> m_columnUtf8;
    QStringList m_columnNames;
    // A row with every key and null values: copying it and filling the values
    // in costs far less than building each row's object key by key.
    QJsonObject m_rowTemplate;
    // Where each column's value sits in the row (keys are kept sorted), so a
    // row is filled by position without looking its keys up. Columns of the
    // same name share a place and the later one is written last.
    std::vector<qsizetype> m_columnPlace;
    // Each column's key as JSON text, `"name":`, for rows built as text.
    std::vector<QByteArray> m_jsonKeys;
    // SQLite's count of re-preparations when the names were last checked.
    int m_timesPrepared = -1;
};

// Turns rows into objects: each value by the class of what is stored, a later
// column of the same name replacing the earlier one. One per connection: it
// keeps the text buffer a row is written into.
class RowReader {
public:
    // Appends the statement's current row, whose shape is up to date.
    void append(sqlite3_stmt* stmt, const RowShape& shape, QList<QJsonObject>& rows);
    // After a statement's rows: a rare wide row does not stay in memory.
    void releaseWideBuffer();

private:
    QByteArray m_rowText;
};

} // namespace brevaro::host::sqlite_detail
