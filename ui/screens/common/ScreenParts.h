#pragma once

#include "host/api/RowSet.h"

#include <QJsonValue>
#include <QString>
#include <optional>

class QLabel;

namespace brevaro::shell {
struct AppContext;
}
namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::common {

// A wrapped line of a card that shows stored text as written, in one of the
// style sheet's label roles ("sectionTitle", "secondary", "tertiary", "mono" …).
QLabel* cardLine(const QString& text, const char* kitRole);

// A stored 0/1 flag.
bool rowFlag(const host::RowSet::Row& row, int column);
// The named column of a read's first row as idTextOrEmpty reads it; nothing
// when the read found no row.
std::optional<QString> firstRowText(const host::RowSet& rows, QLatin1StringView column);
// A value that may be absent, as a bound parameter or a payload value.
QJsonValue orNull(const std::optional<QString>& value);

// A stored YYYY-MM-DD as "dd/mm/yyyy"; any other text as it is stored.
QString shortDateOf(const QString& iso);

// Today as the context's clock says, the UTC date YYYY-MM-DD.
QString today(const shell::AppContext& context);

// The context's database and engine; a screen built without them (a frame
// that failed to open the store) throws, which its guarded load shows.
const store::DbService& localDb(const shell::AppContext& context);
sync::SyncEngine& syncEngine(const shell::AppContext& context);

} // namespace brevaro::screens::common
