#pragma once

#include "host/api/LocalDatabase.h"

#include <QList>

namespace brevaro::host::sqlite_detail {

class Connection;

// Brings the file up to the list, recorded in _schema_migrations: each
// migration not yet applied runs whole in one transaction; one applied with
// other SQL text, one applied but absent from the list, or one left half-done
// fails with HostError and changes nothing.
void migrate(Connection& connection, QList<Migration> migrations);

} // namespace brevaro::host::sqlite_detail
