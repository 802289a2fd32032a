/*
 * Reads and writes the school events, announcements, employees and delegations, and holds the
 * fixed lists of types and audiences that the forms offer. Each read function runs one ordered
 * query and turns its rows into plain records, so the order on screen is decided here. Each create
 * function hands writeNewRecord() an insert statement, its values, an entity name, an operation
 * name and a JSON payload, and returns its result. New rows start with is_synced at 0. The
 * statement and the payload name the same fields separately, so a new field has to be added to
 * both.
 */
#include "ui/screens/organisation/OrganisationStore.h"

#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"

#include <QJsonObject>

namespace brevaro::screens::organisation {

using namespace Qt::StringLiterals;
using common::orNull;
using common::rowFlag;
using kit::Tone;

namespace {

// Returns a reference and copies nothing, so the list and the fallback must outlive the caller's
// use of it. Both callers pass static lists and one of their own elements.
const Kind& findKind(const QList<Kind>& kinds, const QString& code, const Kind& fallback) {
    for (const Kind& k : kinds)
        if (k.code == code)
            return k;
    return fallback;
}

} // namespace

const QList<Kind>& eventTypes() {
    // Built at the first call and kept until the program ends, which is what lets eventType() hand
    // out references into it.
    static const QList<Kind> types{
        {QStringLiteral("examen"), QStringLiteral("Examen / Évaluation"),
         QStringLiteral("Examen / Évaluation"), Tone::Green},
        {QStringLiteral("reunion"), QStringLiteral("Réunion / Conseil"), QStringLiteral("Réunion / Conseil"),
         Tone::Green},
        {QStringLiteral("ferie"), QStringLiteral("Jour Férié"), QStringLiteral("Jour Férié"), Tone::Red},
        {QStringLiteral("vacances"), QStringLiteral("Vacances / Congés"), QStringLiteral("Vacances / Congés"),
         Tone::Gold},
        {QStringLiteral("pedagogique"), QStringLiteral("Journée Pédagogique"),
         QStringLiteral("Journée Pédagogique"), Tone::Teal},
        {QStringLiteral("autre"), QStringLiteral("Autre Événement"), QStringLiteral("Autre Événement"),
         Tone::Neutral},
    };
    return types;
}

const Kind& eventType(const QString& code) {
    // The fallback is the last entry, "autre", so an unknown code reads as another kind of event.
    // Keep that entry at the end when adding types.
    return findKind(eventTypes(), code, eventTypes().constLast());
}

const QList<Kind>& announcementTypes() {
    // A type has one text for the form's choice and another for the card's badge, and they can
    // differ: "urgent" is offered as "Urgent / Alerte" but is badged "Urgent / Important".
    static const QList<Kind> types{
        {QStringLiteral("information"), QStringLiteral("Information"), QStringLiteral("Information Générale"),
         Tone::Green},
        {QStringLiteral("urgent"), QStringLiteral("Urgent / Alerte"), QStringLiteral("Urgent / Important"),
         Tone::Red},
        {QStringLiteral("pedagogique"), QStringLiteral("Pédagogique"), QStringLiteral("Pédagogique"),
         Tone::Green},
        {QStringLiteral("evenement"), QStringLiteral("Événement"), QStringLiteral("Vie de l'École"),
         Tone::Green},
    };
    return types;
}

const Kind& announcementType(const QString& code) {
    // Here the fallback is the first entry, "information", unlike eventType(), which takes the
    // last. Putting another type first would change how unknown codes are shown.
    return findKind(announcementTypes(), code, announcementTypes().constFirst());
}

// Pairs of stored code and displayed label, in the order the form offers them.
const QList<QPair<QString, QString>>& audiences() {
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("tous"), QStringLiteral("Toute l'école")},
        {QStringLiteral("enseignants"), QStringLiteral("Enseignants uniquement")},
        {QStringLiteral("parents"), QStringLiteral("Parents d'élèves")},
        {QStringLiteral("eleves"), QStringLiteral("Élèves")},
    };
    return list;
}

// Ties keep the order the rows were written in.
QList<SchoolEvent> readEvents(const store::DbService& db) {
    const host::RowSet rows = db.read(QStringLiteral(
        "SELECT id, title, type, date_start, date_end, description, lieu, is_synced FROM school_events "
        "ORDER BY date_start ASC, rowid ASC"));
    // Column positions are looked up by name once, before the rows are walked, so the order of the
    // SELECT list does not matter.
    const int id = rows.column("id"_L1), title = rows.column("title"_L1), type = rows.column("type"_L1),
              start = rows.column("date_start"_L1), end = rows.column("date_end"_L1),
              description = rows.column("description"_L1), place = rows.column("lieu"_L1),
              synced = rows.column("is_synced"_L1);
    // The braces fill SchoolEvent by position, so these values must follow the order of its
    // fields. Two swapped texts would still compile.
    return rows.records<SchoolEvent>([&](const auto& r) -> SchoolEvent {
        return {r.idTextOrEmpty(id),    r.idTextOrEmpty(title), r.idTextOrEmpty(type),
                r.idTextOrEmpty(start), r.idTextOrEmpty(end),   r.idTextOrEmpty(description),
                r.idTextOrEmpty(place), rowFlag(r, synced)};
    });
}

// The array holds six values for seven placeholders: $1, the id, is left to writeNewRecord(), and
// the title is therefore $2. Description and lieu go through orNull in both the row and the
// payload, so the two carry the same value.
QString createEvent(sync::SyncEngine& engine, const NewEvent& e) {
    return common::writeNewRecord(
        engine,
        {"INSERT INTO school_events (id, title, type, date_start, date_end, description, lieu, is_synced, "
         "revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, 0, 0)",
         QJsonArray{e.title, e.type, e.dateStart, e.dateEnd, orNull(e.description), orNull(e.lieu)},
         QStringLiteral("school_event"), QStringLiteral("CREATE_SCHOOL_EVENT"),
         QJsonObject{{QStringLiteral("title"), e.title},
                     {QStringLiteral("type"), e.type},
                     {QStringLiteral("date_start"), e.dateStart},
                     {QStringLiteral("date_end"), e.dateEnd},
                     {QStringLiteral("lieu"), orNull(e.lieu)},
                     {QStringLiteral("description"), orNull(e.description)}}});
}

// Newest publication first; for one date, the newest written first, even
// within the second that created_at keeps.
QList<Announcement> readAnnouncements(const store::DbService& db) {
    // The insert in createAnnouncement() does not name created_at, so its value comes from the
    // table's own definition. The rowid settles what is still equal after it.
    const host::RowSet rows = db.read(QStringLiteral(
        "SELECT id, titre, contenu, type, audience, date_publication, is_synced FROM offline_annonces "
        "ORDER BY date_publication DESC, created_at DESC, rowid DESC"));
    const int id = rows.column("id"_L1), title = rows.column("titre"_L1), content = rows.column("contenu"_L1),
              type = rows.column("type"_L1), audience = rows.column("audience"_L1),
              published = rows.column("date_publication"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<Announcement>([&](const auto& r) -> Announcement {
        return {r.idTextOrEmpty(id),   r.idTextOrEmpty(title),    r.idTextOrEmpty(content),
                r.idTextOrEmpty(type), r.idTextOrEmpty(audience), r.idTextOrEmpty(published),
                rowFlag(r, synced)};
    });
}

// Five values fill $2 to $6, in the order of the columns after the id. There is no orNull here, as
// the texts are stored as given; publish() has already refused an empty title or content.
QString createAnnouncement(sync::SyncEngine& engine, const NewAnnouncement& a) {
    return common::writeNewRecord(
        engine,
        {"INSERT INTO offline_annonces (id, titre, contenu, type, audience, date_publication, is_synced) "
         "VALUES ($1, $2, $3, $4, $5, $6, 0)",
         QJsonArray{a.titre, a.contenu, a.type, a.audience, a.datePublication}, QStringLiteral("annonce"),
         QStringLiteral("CREATE_ANNONCE"),
         QJsonObject{{QStringLiteral("titre"), a.titre},
                     {QStringLiteral("contenu"), a.contenu},
                     {QStringLiteral("type"), a.type},
                     {QStringLiteral("audience"), a.audience},
                     {QStringLiteral("date_publication"), a.datePublication}}});
}

// Sorted by last name, with equal names in the order they were written. The first name plays no
// part in the order.
QList<Employee> readEmployees(const store::DbService& db) {
    const host::RowSet rows = db.read(QStringLiteral(
        "SELECT id, first_name, last_name, role FROM employees ORDER BY last_name ASC, rowid ASC"));
    const int id = rows.column("id"_L1), firstName = rows.column("first_name"_L1),
              lastName = rows.column("last_name"_L1), role = rows.column("role"_L1);
    // The role is trimmed here so that one made of blanks becomes empty, which is the test the
    // screens use before showing "Personnel" instead.
    return rows.records<Employee>([&](const auto& r) -> Employee {
        return {r.idTextOrEmpty(id), r.idTextOrEmpty(firstName), r.idTextOrEmpty(lastName),
                r.idTextOrEmpty(role).trimmed()};
    });
}

// The join supplies the employee's name, last name first, and leaves out a delegation whose
// employee is not in the employees table. There is no condition on statut or on the dates, so
// ended delegations are returned as well.
QList<GrantedDelegation> readDelegations(const store::DbService& db) {
    const host::RowSet rows = db.read(QStringLiteral(
        "SELECT d.id, e.last_name || ' ' || e.first_name AS employee_name, d.type_delegation, d.date_debut, "
        "d.date_fin, d.is_synced FROM offline_delegations d JOIN employees e ON e.id = d.employee_id "
        "ORDER BY d.created_at DESC, d.rowid DESC"));
    const int id = rows.column("id"_L1), employee = rows.column("employee_name"_L1),
              kind = rows.column("type_delegation"_L1), start = rows.column("date_debut"_L1),
              end = rows.column("date_fin"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<GrantedDelegation>([&](const auto& r) -> GrantedDelegation {
        return {r.idTextOrEmpty(id),    r.idTextOrEmpty(employee), r.idTextOrEmpty(kind),
                r.idTextOrEmpty(start), r.idTextOrEmpty(end),      rowFlag(r, synced)};
    });
}

// Five values fill $2 to $6 after the id. The statut is written as the fixed text 'active' in the
// row and is not part of the payload. The dates are stored as received; their order is checked by
// GovernanceScreen::grant(), so another caller has to check it too.
QString createDelegation(sync::SyncEngine& engine, const NewDelegation& d) {
    return common::writeNewRecord(
        engine,
        {"INSERT INTO offline_delegations (id, employee_id, type_delegation, date_debut, date_fin, motif, "
         "statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'active', 0)",
         QJsonArray{d.employeeId, d.typeDelegation, d.dateDebut, d.dateFin, d.motif},
         QStringLiteral("delegation"), QStringLiteral("CREATE_DELEGATION"),
         QJsonObject{{QStringLiteral("employee_id"), d.employeeId},
                     {QStringLiteral("type_delegation"), d.typeDelegation},
                     {QStringLiteral("date_debut"), d.dateDebut},
                     {QStringLiteral("date_fin"), d.dateFin},
                     {QStringLiteral("motif"), d.motif}}});
}

} // namespace brevaro::screens::organisation
