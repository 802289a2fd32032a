#pragma once

#include "ui/store/Sql.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brevaro::sync {
class SyncEngine;
}
namespace brevaro::shell {
struct AppContext;
}

namespace brevaro::screens::common {

// The change the server must hear of: one outbox row.
struct Change {
    QString entityType;
    QString action;
    std::optional<QString> entityId;
    QJsonObject payload; // exactly the keys the server expects; their order means nothing
};

// A record as a screen saves it: its own row, the statements that go with it
// (a balance, a counter, the status of the row it settles), and its change.
// SQL comes from store::Sql constants only; a statement another module
// owns (the receipt book's advance) comes as that module's store::Statement.
struct Record {
    store::Statement row;
    QList<store::Statement> alongside;
    Change change;
};

// Writes the row, the statements alongside and the outbox row in one
// transaction: all of them or none, so no record stays without its change and
// no change without its record. Returns the change's client_mutation_id.
// Throws host::HostError, with nothing written, when any statement fails.
// Online, the engine then starts a run without waiting for it.
QString writeRecord(sync::SyncEngine& engine, const Record& record);

// A new record of its own table: its row, whose first value ($1) is a new
// UUID, and its change, named by that id. Returns the id; throws as writeRecord.
struct NewRecord {
    store::Sql insert;
    QJsonArray valuesAfterId; // $2, $3 …
    QString entityType;
    QString action;
    QJsonObject payload;
};
QString writeNewRecord(sync::SyncEngine& engine, const NewRecord& record);

// What a screen shows when writeRecord throws: the record and its change are
// both absent, so the user may simply try again.
inline const QString kWriteFailedMessage =
    QStringLiteral("L'enregistrement local a échoué : rien n'a été écrit. Veuillez réessayer.");
// Writes several records, each with its statements and its outbox row, in one
// transaction: a session of records is kept whole or not at all. Returns the
// changes' client_mutation_ids in order. Throws host::HostError, with nothing
// written, when any statement fails. Online, a run is then started.
QStringList writeRecords(sync::SyncEngine& engine, const QList<Record>& records);

} // namespace brevaro::screens::common
