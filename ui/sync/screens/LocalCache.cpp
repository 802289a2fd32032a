#include "ui/sync/screens/LocalCache.h"

#include "ui/store/DbService.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>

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

qint64 LocalCache::pendingCount() const {
    const auto rows =
        m_db.select(QStringLiteral("SELECT COUNT(*) AS count FROM offline_mutations WHERE status = $1"),
                    QJsonArray{QStringLiteral("PENDING")});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("count")).toInteger();
}

QStringList LocalCache::tablesToEmpty() const {
    QSet<QString> existing;
    for (const auto& row : m_db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                      "AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        existing.insert(row.value(QStringLiteral("name")).toString());

    // child -> parents and parent -> children, from the declared foreign keys.
    QHash<QString, QStringList> children;
    const auto edges = m_db.select(QStringLiteral("SELECT m.name AS child, f.\"table\" AS parent FROM "
                                                  "sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
                                                  "WHERE m.type = 'table' ORDER BY m.name, f.id"));
    for (const auto& edge : edges) {
        const QString child = edge.value(QStringLiteral("child")).toString();
        const QString parent = edge.value(QStringLiteral("parent")).toString();
        if (child != parent && existing.contains(child) && !children.value(parent).contains(child))
            children[parent].append(child);
    }

    QStringList order;
    QSet<QString> done;
    QSet<QString> visiting;
    // Depth first over the dependents: a table is written after all the
    // tables that name it, so deleting in this order never breaks a key.
    std::function<void(const QString&)> visit = [&](const QString& table) {
        if (done.contains(table) || visiting.contains(table))
            return;
        visiting.insert(table);
        for (const QString& child : children.value(table))
            visit(child);
        visiting.remove(table);
        done.insert(table);
        order.append(table);
    };
    for (const QString& table : requestedTables()) {
        if (existing.contains(table))
            visit(table);
    }
    return order;
}

void LocalCache::empty() const {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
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
