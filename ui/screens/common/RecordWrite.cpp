#include "ui/screens/common/RecordWrite.h"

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

} // namespace brevaro::screens::common
