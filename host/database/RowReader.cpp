#include "host/database/RowReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace brevaro::host::sqlite_detail {

namespace {

constexpr qsizetype kKeptRowText = 64 * 1024;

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

// Text as a JSON string; bytes from 0x80 up are left to the parser, which
// refuses what is not valid UTF-8. Characters that need no escape go in by
// runs, not one append each: most stored text is such.
void appendJsonString(QByteArray& out, QByteArrayView text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto plain = [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c != '"' && c != '\\';
    };
    out += '"';
    const char* at = text.begin();
    while (at != text.end()) {
        const char* runEnd = std::find_if_not(at, text.end(), plain);
        out.append(at, runEnd - at);
        if (runEnd == text.end())
            break;
        const auto c = static_cast<unsigned char>(*runEnd);
        if (c < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            out.append(escape, sizeof escape);
        } else {
            const char escape[] = {'\\', *runEnd};
            out.append(escape, sizeof escape);
        }
        at = runEnd + 1;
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

void RowShape::refresh(sqlite3_stmt* stmt) {
    const int prepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepared == m_timesPrepared)
        return;
    m_timesPrepared = prepared;
    const int count = sqlite3_column_count(stmt);
    bool same = static_cast<int>(m_columnUtf8.size()) == count;
    for (int i = 0; same && i < count; ++i)
        same = std::strcmp(sqlite3_column_name(stmt, i),
                           m_columnUtf8[static_cast<std::size_t>(i)].constData()) == 0;
    if (same)
        return;
    m_columnUtf8.clear();
    m_columnNames.clear();
    m_rowTemplate = QJsonObject();
    m_columnPlace.clear();
    for (int i = 0; i < count; ++i) {
        m_columnUtf8.emplace_back(sqlite3_column_name(stmt, i));
        m_columnNames.append(QString::fromUtf8(m_columnUtf8.back()));
        m_rowTemplate.insert(m_columnNames.back(), QJsonValue::Null);
    }
    m_jsonKeys.clear();
    for (const QString& name : std::as_const(m_columnNames)) {
        m_columnPlace.push_back(std::distance(m_rowTemplate.constBegin(), m_rowTemplate.constFind(name)));
        QByteArray key;
        appendJsonString(key, name.toUtf8());
        m_jsonKeys.push_back(key + ':');
    }
}

void RowReader::append(sqlite3_stmt* stmt, const RowShape& shape, QList<QJsonObject>& rows) {
    if (writeRowText(stmt, shape.m_jsonKeys, m_rowText)) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(m_rowText, &error);
        if (error.error == QJsonParseError::NoError) {
            rows.append(parsed.object());
            return;
        }
        // Text that is not valid UTF-8: decoded below with replacements.
    }
    QJsonObject row = shape.m_rowTemplate;
    const QJsonObject::iterator first = row.begin();     // the one copy of the template
    for (int c = 0; c < shape.m_columnNames.size(); ++c) // a later equal name overwrites
        (first + shape.m_columnPlace[static_cast<std::size_t>(c)]).value() = columnValue(stmt, c);
    rows.append(std::move(row));
}

void RowReader::releaseWideBuffer() {
    if (m_rowText.capacity() > kKeptRowText)
        m_rowText = QByteArray();
}

} // namespace brevaro::host::sqlite_detail
