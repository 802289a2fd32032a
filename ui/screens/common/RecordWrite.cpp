/*
 * Turns records into SQL statements plus a change description and passes both to the sync engine
 * in one call. writeNewRecord() draws the id and goes through writeRecord(); writeRecords() queues
 * a whole list at once.
 */
#include "ui/screens/common/RecordWrite.h"

#include "ui/runtime/Ids.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::screens::common {

QString writeRecord(sync::SyncEngine& engine, const Record& record) {
    QList<host::SqlStatement> writes;
    // One place for the record's own row, which goes first, then one per accompanying statement.
    writes.reserve(1 + record.alongside.size());
    writes.append(record.row.toHost());
    for (const store::Statement& statement : record.alongside)
        writes.append(statement.toHost());
    const Change& change = record.change;
    return engine.queueMutationWith(writes, change.entityType, change.action, change.entityId,
                                    change.payload);
}

QString writeNewRecord(sync::SyncEngine& engine, const NewRecord& record) {
    const QString id = runtime::uuidV4();
    // The id is the first bound value, so the insert must name its column first; two values after
    // it make three. The same id goes into the queued change.
    QJsonArray values{id};
    for (const QJsonValue& v : record.valuesAfterId)
        values.append(v);
    writeRecord(engine,
                {{record.insert, values}, {}, {record.entityType, record.action, id, record.payload}});
    // Callers get the new record's id, not the string writeRecord() returns.
    return id;
}

QStringList writeRecords(sync::SyncEngine& engine, const QList<Record>& records) {
    QList<sync::SyncEngine::QueuedChange> changes;
    changes.reserve(records.size());
    for (const Record& record : records) {
        QList<host::SqlStatement> writes{record.row.toHost()};
        for (const store::Statement& statement : record.alongside)
            writes.append(statement.toHost());
        const Change& change = record.change;
        changes.append({writes, change.entityType, change.action, change.entityId, change.payload});
    }
    return engine.queueMutationsWith(changes);
}

} // namespace brevaro::screens::common
