#include "ui/screens/enrolment/PreEnrolmentStore.h"

#include "ui/runtime/JsonText.h"
#include "ui/store/DbService.h"
#include "ui/store/Sql.h"

#include <QJsonArray>

namespace brevaro::screens::enrolment {

namespace {

constexpr store::Sql kLevels("SELECT id, code, libelle FROM preinscription_niveaux ORDER BY libelle");
// Written after each step and never read back: a trace of the family's file
// should the window close before it is sent.
constexpr store::Sql kSaveDraft("INSERT INTO preinscription_drafts (id, payload, updated_at) VALUES ('active', $1, "
                                "CURRENT_TIMESTAMP) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload, "
                                "updated_at = excluded.updated_at");

Level levelOf(const QJsonObject& row) {
    const QJsonValue id = row.value(QLatin1String("id"));
    return {.id = id.isString() ? id.toString().toLongLong() : id.toInteger(),
            .code = row.value(QLatin1String("code")).toString(),
            .label = row.value(QLatin1String("libelle")).toString()};
}

} // namespace

QList<Level> PreEnrolmentStore::levels() const {
    QList<Level> levels;
    for (const QJsonObject& row : m_db.select(kLevels.text()))
        levels.append(levelOf(row));
    return levels;
}

void PreEnrolmentStore::saveDraft(const QJsonObject& state) const {
    m_db.execute(kSaveDraft.text(), QJsonArray{QString::fromUtf8(runtime::toJsonText(state))});
}

QList<Level> levelsFromOptions(const QJsonValue& answer) {
    QList<Level> levels;
    const QJsonArray list =
        answer.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("niveaux")).toArray();
    for (const QJsonValue& v : list)
        levels.append(levelOf(v.toObject()));
    return levels;
}

} // namespace brevaro::screens::enrolment
