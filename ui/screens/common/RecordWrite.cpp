#include "ui/screens/common/RecordWrite.h"

#include "ui/runtime/Ids.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"


namespace brevaro::screens::common {

QString writeRecord(sync::SyncEngine& engine, const Record& record) {
    QList<host::SqlStatement> writes;
    writes.reserve(1 + record.alongside.size());
    writes.append(record.row.toHost());
    for (const store::Statement& statement : record.alongside)
        writes.append(statement.toHost());
    const Change& change = record.change;
    return engine.queueMutationWith(writes, change.entityType, change.action, change.entityId, change.payload);
}

QString writeNewRecord(sync::SyncEngine& engine, const NewRecord& record) {
    const QString id = runtime::uuidV4();
    QJsonArray values{id};
    for (const QJsonValue& v : record.valuesAfterId)
        values.append(v);
    writeRecord(engine, {{record.insert, values}, {}, {record.entityType, record.action, id, record.payload}});
    return id;
}

QStringList writeRecords(shell::AppContext& context, const QList<Record>& records) {
    QList<host::SqlStatement> writes;
    QStringList ids;
    for (const Record& record : records) {
        writes.append(record.row.toHost());
        for (const store::Statement& statement : record.alongside)
            writes.append(statement.toHost());
        const Change& change = record.change;
        ids.append(runtime::uuidV4());
        writes.append(sync::SyncEngine::outboxInsert(ids.last(), change.entityType, change.action, change.entityId,
                                                     change.payload));
    }
    if (writes.isEmpty())
        return ids;
    context.db->executeBatch(writes);
    if (context.network && context.network->isOnline()) {
        // The run goes on by itself once its handle is dropped.
        auto run = context.sync->triggerSync();
        Q_UNUSED(run);
    }
    return ids;
}

} // namespace brevaro::screens::common
