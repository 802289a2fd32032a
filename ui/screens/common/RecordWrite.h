#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>

namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::common {

// SQL text that can only be written as a string literal in the source: a
// record's statements are constants of its feature's store, and values go in
// as bound $1, $2 … parameters. Text built at run time does not compile here.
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

struct Statement {
    Sql sql;
    QJsonArray values;
};

// The change the server must hear of: one outbox row.
struct Change {
    QString entityType;
    QString action;
    std::optional<QString> entityId;
    QJsonObject payload; // exactly the keys the server expects; their order means nothing
};

// A record as a screen saves it: its own row, the statements that go with it
// (a balance, a counter, the status of the row it settles), and its change.
struct Record {
    Statement row;
    QList<Statement> alongside;
    Change change;
};

// Writes the row, the statements alongside and the outbox row in one
// transaction: all of them or none, so no record stays without its change and
// no change without its record. Returns the change's client_mutation_id.
// Throws host::HostError, with nothing written, when any statement fails.
// Online, the engine then starts a run without waiting for it.
QString writeRecord(sync::SyncEngine& engine, const Record& record);

} // namespace brevaro::screens::common
