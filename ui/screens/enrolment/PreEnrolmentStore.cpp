/*
 * Holds the data side of the family pre-enrolment: the levels on offer, the local draft, the
 * completeness test and the file that is sent. Levels come from the pulled table through levels(),
 * or from a server answer through levelsFromOptions(), and both end as the same Level values. The
 * free functions work on the wizard's JSON state alone: firstIncompleteStep() must return 0 before
 * submissionPayload() is given that state, because the payload copies required answers without
 * testing them. An offline file then goes through queuePreEnrolment(), while an online one is
 * posted by the caller, which calls deleteDraft() itself.
 */
#include "ui/screens/enrolment/PreEnrolmentStore.h"

#include "ui/runtime/Ids.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/enrolment/EnrolmentStore.h"
#include "ui/store/DbService.h"
#include "ui/store/Sql.h"

#include <QJsonArray>

namespace brevaro::screens::enrolment {

using namespace Qt::StringLiterals;

namespace {

// levels() finds these columns by name, so a renamed column must change there too.
constexpr store::Sql kLevels("SELECT id, code, libelle FROM preinscription_niveaux ORDER BY libelle");
// Written after each step and never read back: a trace of the family's file
// should the window close before it is sent.
constexpr store::Sql
    kSaveDraft("INSERT INTO preinscription_drafts (id, payload, updated_at) VALUES ('active', $1, "
               "CURRENT_TIMESTAMP) ON CONFLICT(id) DO UPDATE SET payload = excluded.payload, "
               "updated_at = excluded.updated_at");

// The id must stay the one kSaveDraft inserts. It runs from deleteDraft() after an online
// submission and from queuePreEnrolment() for an offline one.
constexpr store::Sql kDeleteDraft("DELETE FROM preinscription_drafts WHERE id = 'active'");

// A level's id may come as a number or as its digits in a text, from the
// server's answer as from the pulled table.
Level levelOf(const QJsonObject& row) {
    // Both 12 and "12" give 12. A missing id, or a text that is not a whole number, gives 0 rather
    // than an error.
    const QJsonValue id = row.value(QLatin1String("id"));
    return {.id = id.isString() ? id.toString().toLongLong() : id.toInteger(),
            .code = row.value(QLatin1String("code")).toString(),
            .label = row.value(QLatin1String("libelle")).toString()};
}

} // namespace

QList<Level> PreEnrolmentStore::levels() const {
    const host::RowSet rows = m_db.read(kLevels.text());
    // The column positions are looked up once, before the loop, and hold for every row of the set.
    const int id = rows.column("id"_L1), code = rows.column("code"_L1), label = rows.column("libelle"_L1);
    QList<Level> levels;
    levels.reserve(rows.size());
    for (const auto row : rows) {
        // The stored type is tested row by row, since one table may hold ids of both kinds; each
        // kind has its own accessor.
        const bool idAsText = std::holds_alternative<QString>(row.value(id));
        levels.append({.id = idAsText ? row.text(id).toLongLong() : row.integer(id),
                       .code = row.text(code),
                       .label = row.text(label)});
    }
    return levels;
}

// The state is bound as one JSON text. The fixed id makes each later save overwrite the same row,
// so the table holds one "active" draft however many steps are passed.
void PreEnrolmentStore::saveDraft(const QJsonObject& state) const {
    m_db.execute(kSaveDraft.text(), QJsonArray{QString::fromUtf8(runtime::toJsonText(state))});
}

void PreEnrolmentStore::deleteDraft() const {
    m_db.execute(kDeleteDraft.text());
}

// Qt's conversions return empty objects and arrays for a value of another type, so an answer
// without `data` or `niveaux` gives an empty list and no exception.
QList<Level> levelsFromOptions(const QJsonValue& answer) {
    QList<Level> levels;
    const QJsonArray list =
        answer.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("niveaux")).toArray();
    for (const QJsonValue& v : list)
        levels.append(levelOf(v.toObject()));
    return levels;
}

namespace {

// Tells whether an answer counts as filled in. Any number or boolean does, even 0 or false; a text
// must hold more than blanks, so "  " fails. Null, an absent key, an array or an object count as
// missing.
bool given(const QJsonObject& state, const char* key) {
    const QJsonValue v = state.value(QLatin1String(key));
    return v.isDouble() || v.isBool() || (v.isString() && !v.toString().trimmed().isEmpty());
}

// Turns only an absent key into null, so that the key still appears in the payload: inserting an
// Undefined value into a QJsonObject would leave the key out. An empty text stays an empty text.
QJsonValue orNull(const QJsonObject& state, const char* key) {
    const QJsonValue v = state.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

} // namespace

// Goes through the steps in order and stops at the first gap, so a state lacking answers in steps
// 2 and 5 returns 2. Optional answers such as lieu_naissance, telephone_eleve and
// numero_extrait_naissance are not looked at. The conditions must stay in line with each step's
// own check(), or a family could be sent back to a step that lets them straight through.
int firstIncompleteStep(const QJsonObject& state) {
    const auto all = [&state](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            if (!given(state, key))
                return false;
        return true;
    };
    const bool withoutNumber = state.value(QLatin1String("sans_matricule")).toBool();
    const bool stateDone = state.value(QLatin1String("preinscription_etat_faite")).toBool();
    const bool assigned = state.value(QLatin1String("statut_eleve")).toString() == kAssigned;
    if (!all({"prenom", "nom", "date_naissance"}))
        return 1;
    if (!all({"ecole_precedente", "classe_precedente"}))
        return 2;
    if (!all({"niveau_id"}))
        return 3;
    // The number is required only of an assigned pupil whose sans_matricule is not true. With
    // statut_eleve equal to kAssigned and no matricule_desps, the result is 4; with sans_matricule
    // set to true as well, the test moves on to step 5.
    if (!all({"statut_eleve"}) || (assigned && !withoutNumber && !all({"matricule_desps"})))
        return 4;
    if (!all({"nom_parent", "prenom_parent", "telephone_parent"}))
        return 5;
    // The reference matters only once the state pre-enrolment is declared done; otherwise its
    // absence still leads to 0.
    if (stateDone && !all({"reference_inscription_etat"}))
        return 6;
    return 0;
}

// Expects a state for which firstIncompleteStep() returned 0. Required answers are copied as they
// are, and one that was absent would drop out of the object without notice; optional ones go
// through orNull() and stay present as null.
QJsonObject submissionPayload(const QJsonObject& state, const QString& password,
                              const QString& confirmation) {
    QJsonObject p;
    // The key is sent only when the state has it, unlike the optional answers, which are sent as
    // null.
    if (state.contains(QLatin1String("etablissement_id")))
        p.insert(QStringLiteral("etablissement_id"), state.value(QLatin1String("etablissement_id")));
    for (const char* key : {"niveau_id", "nom", "prenom", "date_naissance"})
        p.insert(QLatin1String(key), state.value(QLatin1String(key)));
    p.insert(QStringLiteral("lieu_naissance"), orNull(state, "lieu_naissance"));
    for (const char* key : {"ecole_precedente", "classe_precedente"})
        p.insert(QLatin1String(key), state.value(QLatin1String(key)));
    // An unticked box is absent from the state; toBool() turns that into an explicit false.
    p.insert(QStringLiteral("preinscription_etat_faite"),
             state.value(QLatin1String("preinscription_etat_faite")).toBool());
    p.insert(QStringLiteral("reference_inscription_etat"), orNull(state, "reference_inscription_etat"));
    p.insert(QStringLiteral("numero_extrait_naissance"), orNull(state, "numero_extrait_naissance"));
    p.insert(QStringLiteral("statut_eleve"), state.value(QLatin1String("statut_eleve")));
    // The tick wins over a number: with sans_matricule true the payload carries null even if the
    // state still holds a matricule_desps.
    p.insert(QStringLiteral("matricule_desps"), state.value(QLatin1String("sans_matricule")).toBool()
                                                    ? QJsonValue(QJsonValue::Null)
                                                    : orNull(state, "matricule_desps"));
    p.insert(QStringLiteral("nom_parent"), state.value(QLatin1String("nom_parent")));
    p.insert(QStringLiteral("prenom_parent"), state.value(QLatin1String("prenom_parent")));
    p.insert(QStringLiteral("profession_parent"), QJsonValue::Null);
    p.insert(QStringLiteral("telephone_parent"), state.value(QLatin1String("telephone_parent")));
    p.insert(QStringLiteral("telephone_eleve"), orNull(state, "telephone_eleve"));
    p.insert(QStringLiteral("redoublant"), false);
    p.insert(QStringLiteral("saisi_par"), QStringLiteral("parent"));
    p.insert(QStringLiteral("password"), password);
    p.insert(QStringLiteral("password_confirmation"), confirmation);
    p.insert(QStringLiteral("parcours_court"), false);
    p.insert(QStringLiteral("device_name"), QStringLiteral("Oska Desktop Client"));
    return p;
}

// The row statement handed over with the change is the draft's deletion, so the file's content
// travels only in the change's payload. Each call draws a new uuid, so calling twice queues two
// separate changes.
void queuePreEnrolment(sync::SyncEngine& engine, const QJsonObject& payload) {
    common::writeRecord(engine,
                        common::Record{
                            .row = {kDeleteDraft, QJsonArray{}},
                            .alongside = {},
                            .change = {QStringLiteral("preinscription"),
                                       QStringLiteral("CREATE_PREINSCRIPTION"), runtime::uuidV4(), payload},
                        });
}

} // namespace brevaro::screens::enrolment
