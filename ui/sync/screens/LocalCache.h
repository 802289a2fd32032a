#pragma once

#include <QStringList>

namespace brevaro::store {
class DbService;
}

namespace brevaro::sync {

// The local cache as the sync screens see it: how much it holds, and
// emptying it from the settings screen.
//
// With foreign keys enforced, the students, classes and employees cannot be
// deleted while balances, deadlines, timetable rows or school-life records
// still name them. So the tables the user asks to empty are emptied together
// with every table that depends on them (directly or through another one),
// children before parents, all in one transaction: either the whole cache is
// gone or nothing is.
class LocalCache {
public:
    // The tables the action is about, in the order they are named to the user.
    static const QStringList& requestedTables();

    explicit LocalCache(store::DbService& db)
        : m_db(db) {}

    // Outbox rows still waiting for the server. Throws host::HostError.
    qint64 pendingCount() const;

    // The rows of one table, named by the screens' own fixed lists and never
    // from outside. Throws host::HostError (a table missing among them).
    qint64 rowCount(const QString& table) const;

    // The tables to empty, each after every table that names it. Read from
    // the database's own foreign keys, so a table added later is included
    // without touching this list. Throws host::HostError.
    QStringList tablesToEmpty() const;

    // Empties them in one transaction. Throws host::HostError; then nothing
    // has been deleted.
    void empty() const;

private:
    store::DbService& m_db;
};

} // namespace brevaro::sync
