#pragma once

#include "host/api/LocalDatabase.h"

#include <QJsonArray>
#include <QString>
#include <cstddef>

namespace brevaro::store {

// SQL text that can only be written as a string literal in the source: the
// statements of a store are its constants, and values go in as bound $1, $2 …
// parameters. Text built at run time from data does not compile into one.
class Sql {
public:
    template <std::size_t N>
    consteval Sql(const char (&text)[N])
        : m_text(text)
        , m_size(N - 1) {}

    QString text() const { return QString::fromUtf8(m_text, qsizetype(m_size)); }

private:
    const char* m_text;
    std::size_t m_size;
};

// A constant statement and the values bound to it.
struct Statement {
    Sql sql;
    QJsonArray values;

    host::SqlStatement toHost() const { return {sql.text(), values}; }
};

} // namespace brevaro::store
