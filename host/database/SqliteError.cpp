#include "host/database/SqliteError.h"

#include "host/api/HostError.h"

#include <sqlite3.h>

namespace brevaro::host::sqlite_detail {

QString databaseError(sqlite3* db) {
    // Extended result codes are never enabled on our connections, so this is
    // SQLite's primary result code; the mask keeps it so should that change.
    const int code = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_NOMEM;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    return QStringLiteral("error returned from database: (code: %1) %2")
        .arg(code)
        .arg(QString::fromUtf8(message));
}

void throwDatabaseError(sqlite3* db) {
    throw HostError(databaseError(db));
}

} // namespace brevaro::host::sqlite_detail
