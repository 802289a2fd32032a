#pragma once

#include <QString>

struct sqlite3;

namespace brevaro::host::sqlite_detail {

// "error returned from database: (code: N) message" for the connection's last
// failure; out of memory when there is no connection at all.
QString databaseError(sqlite3* db);
[[noreturn]] void throwDatabaseError(sqlite3* db);

} // namespace brevaro::host::sqlite_detail
