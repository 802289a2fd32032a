#pragma once

#include "host/api/LocalDatabase.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <optional>

namespace brevaro::store {
class DbService;
}

namespace brevaro::sync {

// The worker-thread halves of the push: reading the pending rows into the
// request body, and, once the server has accepted them, reconciling the
// students created offline and marking the rows delivered.

struct SentRow {
    QString clientMutationId;
    QString entityType;
    QString entityId;
};

struct PreparedPush {
    QList<SentRow> rows;
    QByteArray body; // JSON array of the rows as the database returns them
    QString error;   // non-empty when the rows could not be read
};

// Pending rows in queuing order: created_at, then the local sequence, so rows
// queued within the same second keep their order.
PreparedPush preparePush(const store::DbService& db);

// Applies an accepted push, given the answer's `mutation_results`: every
// student reconciliation and the SYNCED marks in one transaction, so either
// all of it lands or the rows stay PENDING and the next push resends them.
// Returns the error text on failure.
std::optional<QString> completePush(const store::DbService& db, const QList<SentRow>& rows,
                                    const QJsonObject& results);

// Moves a student created offline from its local id to the server's id,
// with every local record that names it. Part of a larger transaction when
// called from completePush; exposed for tests.
QList<host::SqlStatement> reconcileStatements(const QString& localId, const QString& serverId,
                                              const QStringList& existingTables);

// Where the change of one entity type lives on this machine, so that the
// push can mark that local row delivered in the transaction that marks its
// outbox row SYNCED. Screens show "✅"/"⏳" from that mark alone, which keeps
// it true after the outbox is emptied and across pulls. The key columns of
// the local table are matched, in order, with SQL expressions over the
// outbox row `m` (its entity_id, or a field of its payload).
struct DeliveredMark {
    QString entityType;
    QString table;
    QString deliveredSet; // "is_synced = 1"
    QStringList keyColumns;
    QStringList keySources;
};
const QList<DeliveredMark>& deliveredMarks();

// The statements that mark delivered the local rows of the changes sent
// (their client_mutation_id by entity type). Run after the SYNCED marks: a
// row that has another change still PENDING (queued or changed while the
// push was in flight) stays unmarked.
QList<host::SqlStatement> deliveredMarkStatements(const QHash<QString, QJsonArray>& sentByType);

// The tables whose student_id names students(id), all moved by the
// reconciliation (not only attendances, grades, payments and balances: a
// record left on the local id would block deleting it at every push).
const QStringList& studentChildTables();

} // namespace brevaro::sync
