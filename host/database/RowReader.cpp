/*
 * Reads result columns and rows from a SQLite statement into a RowSet. RowShape caches the column
 * names across runs; RowCollector takes them in begin, adds one row per append and hands
 * everything over in take, so the calls must come in that order.
 */
#include "host/database/RowReader.h"

#include "host/api/HostError.h"

#include <cstring>
#include <sqlite3.h>

namespace brevaro::host::sqlite_detail {

void RowShape::refresh(sqlite3_stmt* stmt) {
    // The final 0 leaves SQLite's counter running; resetting it would hide later re-preparations.
    // The first call gets past the comparison because m_timesPrepared starts at -1.
    const int prepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepared == m_timesPrepared)
        return;
    m_timesPrepared = prepared;
    const int count = sqlite3_column_count(stmt);
    bool same = static_cast<int>(m_utf8.size()) == count;
    // Comparing raw UTF-8 bytes avoids decoding the names when a re-preparation left them
    // unchanged.
    for (int i = 0; same && i < count; ++i)
        same = std::strcmp(sqlite3_column_name(stmt, i), m_utf8[static_cast<std::size_t>(i)].constData()) == 0;
    if (same)
        return;
    m_utf8.clear();
    m_names.clear();
    for (int i = 0; i < count; ++i) {
        m_utf8.emplace_back(sqlite3_column_name(stmt, i));
        m_names.append(QString::fromUtf8(m_utf8.back()));
    }
}

void RowCollector::begin(const RowShape& shape) {
    if (!m_begun) {
        m_columns = shape.names();
        m_begun = true;
    } else if (m_columns != shape.names()) {
        throw HostError(QStringLiteral("statements in one text return different columns"));
    }
}

// Values go into one flat list, row after row: with 3 columns, the second value of the second row
// lands at index 4. Before begin the column count is 0 and nothing is added.
void RowCollector::append(sqlite3_stmt* stmt) {
    const int count = static_cast<int>(m_columns.size());
    for (int c = 0; c < count; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            m_values.emplace_back(static_cast<qint64>(sqlite3_column_int64(stmt, c)));
            break;
        case SQLITE_FLOAT:
            m_values.emplace_back(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_TEXT: {
            // Text that is not valid UTF-8 is decoded with replacements.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            m_values.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
            m_values.emplace_back(QByteArray(bytes, sqlite3_column_bytes(stmt, c)));
            break;
        }
        default:
            // NULL still takes a slot, otherwise later values would shift a column.
            m_values.emplace_back();
        }
    }
}

RowSet RowCollector::take() {
    return RowSet(std::move(m_columns), std::move(m_values));
}

} // namespace brevaro::host::sqlite_detail
