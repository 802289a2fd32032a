/*
 * Counts rows of the local SQLite database and empties its cached tables in an order that the
 * foreign keys allow. Counts go through one helper that reads a single figure. Emptying starts
 * from a fixed list of tables, follows the declared foreign keys to the tables that depend on
 * them, and sends the resulting DELETE statements as one batch. No count or order is kept between
 * calls, so each call works from the schema and rows of that moment.
 */
#include "ui/sync/screens/LocalCache.h"

#include "ui/store/DbService.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>

using namespace Qt::StringLiterals;

namespace brevaro::sync {

const QStringList& LocalCache::requestedTables() {
    static const QStringList tables{
        QStringLiteral("students"),         QStringLiteral("classes"),
        QStringLiteral("offline_payments"), QStringLiteral("attendances"),
        QStringLiteral("employees"),        QStringLiteral("employee_attendances"),
        QStringLiteral("grades"),           QStringLiteral("offline_mutations"),
    };
    return tables;
}

namespace {

// The one figure of a COUNT(*) query.
qint64 countOf(const store::DbService& db, const QString& sql, const QJsonArray& values = {}) {
    // The query must name its figure "count", because the column is looked up by that name.
    const host::RowSet rows = db.read(sql, values);
    return rows.isEmpty() ? 0 : rows.integer(0, rows.column("count"_L1));
}

} // namespace

qint64 LocalCache::pendingCount() const {
    return countOf(m_db, QStringLiteral("SELECT COUNT(*) AS count FROM offline_mutations WHERE status = $1"),
                   QJsonArray{QStringLiteral("PENDING")});
}

qint64 LocalCache::rowCount(const QString& table) const {
    // SQLite cannot bind a table name as a value, so the name goes straight into the text,
    // unquoted, and must be a plain identifier.
    return countOf(m_db, QStringLiteral("SELECT COUNT(*) AS count FROM %1").arg(table));
}

QStringList LocalCache::tablesToEmpty() const {
    QSet<QString> existing;
    const host::RowSet tables =
        m_db.read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                 "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    const int name = tables.column("name"_L1);
    for (const auto row : tables)
        existing.insert(row.text(name));

    // child -> parents and parent -> children, from the declared foreign keys.
    QHash<QString, QStringList> children;
    // A foreign key over two columns gives two rows here, and a child may name the same parent
    // twice. The contains() test on the parent's list below keeps a single edge.
    const host::RowSet edges =
        m_db.read(QStringLiteral("SELECT m.name AS child, f.\"table\" AS parent FROM "
                                 "sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
                                 "WHERE m.type = 'table' ORDER BY m.name, f.id"));
    const int childColumn = edges.column("child"_L1), parentColumn = edges.column("parent"_L1);
    for (const auto edge : edges) {
        const QString child = edge.text(childColumn);
        const QString parent = edge.text(parentColumn);
        // A table that names itself adds no edge, since all its rows go in one DELETE.
        if (child != parent && existing.contains(child) && !children.value(parent).contains(child))
            children[parent].append(child);
    }

    QStringList order;
    QSet<QString> done;
    QSet<QString> visiting;
    // Depth first over the dependents: a table is written after all the
    // tables that name it, so deleting in this order never breaks a key.
    std::function<void(const QString&)> visit = [&](const QString& table) {
        // With grades naming students, visit(students) appends grades and then students, and a
        // later visit(grades) returns here. The visiting set ends the recursion when tables name
        // each other in a ring.
        if (done.contains(table) || visiting.contains(table))
            return;
        visiting.insert(table);
        for (const QString& child : children.value(table))
            visit(child);
        visiting.remove(table);
        done.insert(table);
        order.append(table);
    };
    // A requested table that the database lacks is skipped, so no DELETE is written for it.
    for (const QString& table : requestedTables()) {
        if (existing.contains(table))
            visit(table);
    }
    return order;
}

void LocalCache::empty() const {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The statements are all built before executeBatch() runs, so a refused name leaves every
    // table untouched.
    QList<host::SqlStatement> statements;
    for (const QString& table : tablesToEmpty()) {
        // Names come from the database's own schema; anything unusual is
        // refused rather than written into a statement.
        if (!plainName.match(table).hasMatch())
            throw host::HostError(QStringLiteral("Nom de table inattendu : ") + table);
        statements.append({QStringLiteral("DELETE FROM \"%1\"").arg(table), {}});
    }
    m_db.executeBatch(statements);
}

} // namespace brevaro::sync
