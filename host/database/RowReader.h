#pragma once

#include "host/api/RowSet.h"

#include <QByteArray>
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
    const QStringList& names() const { return m_names; }

private:
    std::vector<QByteArray> m_utf8;
    QStringList m_names;
    // SQLite's count of re-preparations when the names were last checked.
    int m_timesPrepared = -1;
};

// Collects the rows of one call by position: the columns once, then each
// value by the class of what is stored.
class RowCollector {
public:
    // Before a statement's first row. Throws HostError when a text of several
    // statements returns rows of different columns: they cannot share a set.
    void begin(const RowShape& shape);
    void append(sqlite3_stmt* stmt);
    RowSet take();

private:
    QStringList m_columns;
    std::vector<SqlValue> m_values;
    bool m_begun = false;
};

} // namespace brevaro::host::sqlite_detail
