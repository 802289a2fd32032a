/*
 * Reads the staff and school-life lists from the local database and builds the records that the
 * forms save. A reader runs one fixed statement, looks its columns up by name and turns the rows
 * into plain structs. A builder writes nothing itself: it returns a Record holding the INSERT, any
 * further statements, and the Change that tells the server. Each INSERT sets is_synced to 0, and
 * the recent lists read that column back as the delivered flag. No state is kept between calls, so
 * a list shows a new row once it is read again.
 */
#include "ui/screens/schoollife/SchoolLifeStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Ids.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"
#include "ui/store/Sql.h"

#include <QDate>
#include <QJsonArray>

namespace brevaro::screens::schoollife {

using common::Change;
using common::Record;
using host::RowSet;
using store::Sql;
using namespace Qt::StringLiterals;

namespace {

// Shared by both employee lists. The substitution statement selects no kind column, so this relies
// on a missing column reading as empty text, which then becomes "personnel".
QList<Employee> employees(const RowSet& rows) {
    const int id = rows.column("id"_L1), first = rows.column("first_name"_L1),
              last = rows.column("last_name"_L1), role = rows.column("role"_L1), kind = rows.column("kind"_L1);
    // Columns are looked up once, before the loop over the rows, and the lambda then reads by
    // index.
    return rows.records<Employee>([&](const auto& r) -> Employee {
        const QString kindText = r.idTextOrEmpty(kind);
        // Filled by position: the values must follow the field order of Employee. All five are
        // strings, so two swapped values would still compile.
        return {r.idTextOrEmpty(id), r.idTextOrEmpty(first), r.idTextOrEmpty(last), r.idTextOrEmpty(role),
                kindText.isEmpty() ? QStringLiteral("personnel") : kindText};
    });
}

// Recent lists: newest first; rows of the same second by insertion, newest
// first too. A row whose student is not on this machine is left out.
constexpr Sql kClockInEmployees("SELECT id, first_name, last_name, role, kind FROM employees "
                                 "ORDER BY last_name, first_name");
// The kind is not selected, so every Employee from this list carries the default kind, whatever
// the table holds.
constexpr Sql kSubstitutionEmployees("SELECT id, first_name, last_name, role FROM employees ORDER BY last_name ASC");
// The rowid order is what clockDays depends on: it overwrites as it goes, so the row read last
// decides. Sorting by time instead would let a later correction to an earlier hour lose.
constexpr Sql kClockEvents(
    "SELECT employee_id, type, time FROM employee_attendances WHERE date = $1 ORDER BY rowid");
// The INSERT in leaveRecord names no created_at, so the sort rests on the value the table itself
// supplies. The rowid settles ties between leaves saved within the same second.
constexpr Sql kRecentLeaves("SELECT type, date_debut, date_fin, statut, is_synced FROM offline_conges "
                            "ORDER BY created_at DESC, rowid DESC LIMIT 20");
// The employees table is joined twice, once for each side, so a substitution is left out when
// either person is missing from it. In SQL, joining text with NULL gives NULL: a missing first
// name would lose the whole name, not just that part.
constexpr Sql kRecentSubstitutions(
    "SELECT a.last_name || ' ' || a.first_name AS absent_name, "
    "r.last_name || ' ' || r.first_name AS substitute_name, x.date, x.motif, x.is_synced "
    "FROM offline_suppleances x JOIN employees a ON a.id = x.enseignant_absent_id "
    "JOIN employees r ON r.id = x.enseignant_remplacant_id "
    "ORDER BY x.created_at DESC, x.rowid DESC LIMIT 10");
// No limit here: the picker needs the whole list, unlike the recent lists.
constexpr Sql kPickableStudents("SELECT id, first_name, last_name FROM students ORDER BY last_name ASC");
// lower() accepts the mark in either case, "ABSENT" or "absent". Once justificationRecord's update
// has run, the status is 'JUSTIFIED' and the absence drops out at the next read. The inner join on
// classes also leaves out a student without a known class. With 30 rows at most, older open
// absences appear only as newer ones are justified.
constexpr Sql kOpenAbsences(
    "SELECT a.id, a.student_id, a.date, s.first_name, s.last_name, c.name AS class_name "
    "FROM attendances a JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
    "WHERE lower(a.status) = 'absent' ORDER BY a.date DESC LIMIT 30");

// Sorted by when the report was entered, not by its own date: one entered today about last Monday
// comes before one entered yesterday about yesterday.
constexpr Sql kRecentReports(
    "SELECT r.id, r.type, r.date, r.is_synced, s.last_name || ' ' || s.first_name AS student_name "
    "FROM offline_signalements r JOIN students s ON s.id = r.student_id "
    "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 10");
// Only today's departures: the gate must not take yesterday's for today's.
// Today by the clock that wrote created_at (SQLite's, in UTC).
constexpr Sql kRecentDepartures(
    "SELECT r.id, r.personne_retrait_nom, r.personne_retrait_lien, r.heure_sortie, r.motif, r.is_synced, "
    "s.last_name || ' ' || s.first_name AS student_name "
    "FROM offline_sorties_anticipees r JOIN students s ON s.id = r.student_id "
    "WHERE date(r.created_at) = date('now') ORDER BY r.created_at DESC, r.rowid DESC LIMIT 15");
// Here too the order follows the entry, so a return dated next week does not jump ahead of a slip
// written later. The LIMIT counts after the join, so rows without a student use up none of the 15.
constexpr Sql kRecentReadmissions("SELECT r.id, r.date_reprise, r.motif, r.conditions_reprise, r.is_synced, "
                                  "s.last_name || ' ' || s.first_name AS student_name "
                                  "FROM offline_billets_reprise r JOIN students s ON s.id = r.student_id "
                                  "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 15");
// No filter on the day, unlike the departures: visits of earlier days stay listed until 15 newer
// ones push them out. Only heure_arrivee is selected, so the row itself does not tell its day.
constexpr Sql
    kRecentVisits("SELECT r.id, r.heure_arrivee, r.temperature, r.symptomes, r.decision, r.is_synced, "
                  "s.last_name || ' ' || s.first_name AS student_name "
                  "FROM offline_infirmerie_visites r JOIN students s ON s.id = r.student_id "
                  "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 15");
// Several checks of one student for the same night are all listed: nothing here groups them or
// keeps just the last.
constexpr Sql kRecentBoarding("SELECT r.id, r.numero_chambre, r.date_nuit, r.statut, r.is_synced, "
                              "s.last_name || ' ' || s.first_name AS student_name "
                              "FROM offline_internat_pointages r JOIN students s ON s.id = r.student_id "
                              "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 20");

} // namespace

// ---- staff ------------------------------------------------------------------

QString Employee::nameWithRole() const {
    // The empty role is tested first so that the name does not end in " ()".
    return role.isEmpty() ? name() : name() + QStringLiteral(" (") + role + QLatin1Char(')');
}

// This statement sorts by first name too, so people who share a last name keep a steady order.
QList<Employee> clockInEmployees(const store::DbService& db) {
    return employees(db.read(kClockInEmployees.text()));
}

QList<Employee> substitutionEmployees(const store::DbService& db) {
    return employees(db.read(kSubstitutionEmployees.text()));
}

// Folds the day's events into one entry per employee. With IN 07:58, IN 08:10 and OUT 16:00
// written in that order, the entry ends as arrival 08:10 and departure 16:00. The date is compared
// as text, so today must be in the same form and time zone as ClockEvent::date.
QHash<QString, ClockDay> clockDays(const store::DbService& db, const QString& today) {
    QHash<QString, ClockDay> days;
    const RowSet rows = db.read(kClockEvents.text(), {today});
    const int employee = rows.column("employee_id"_L1), type = rows.column("type"_L1),
              time = rows.column("time"_L1);
    for (const auto r : rows) {
        // operator[] creates the entry at the first event. An employee without events has no key
        // at all, so a caller must look up with a default rather than expect an empty ClockDay.
        ClockDay& day = days[r.idTextOrEmpty(employee)];
        const QString typeText = r.idTextOrEmpty(type);
        // The comparison is case-sensitive. A type other than IN or OUT changes neither time,
        // though the employee still gets an entry.
        if (typeText == "IN"_L1)
            day.arrival = r.idTextOrEmpty(time);
        else if (typeText == "OUT"_L1)
            day.departure = r.idTextOrEmpty(time);
    }
    return days;
}

QList<LeaveRow> recentLeaves(const store::DbService& db) {
    const RowSet rows = db.read(kRecentLeaves.text());
    const int type = rows.column("type"_L1), start = rows.column("date_debut"_L1),
              end = rows.column("date_fin"_L1), statut = rows.column("statut"_L1),
              synced = rows.column("is_synced"_L1);
    // The row has no id: LeaveRow is told apart by its contents alone, so two leaves with equal
    // fields compare equal.
    return rows.records<LeaveRow>([&](const auto& r) -> LeaveRow {
        return {r.idTextOrEmpty(type), r.idTextOrEmpty(start), r.idTextOrEmpty(end), r.idTextOrEmpty(statut),
                common::rowFlag(r, synced)};
    });
}

QList<SubstitutionRow> recentSubstitutions(const store::DbService& db) {
    const RowSet rows = db.read(kRecentSubstitutions.text());
    // absent_name and substitute_name are the aliases given in the statement; renaming one there
    // means renaming it here.
    const int absent = rows.column("absent_name"_L1), substitute = rows.column("substitute_name"_L1),
              date = rows.column("date"_L1), motif = rows.column("motif"_L1),
              synced = rows.column("is_synced"_L1);
    return rows.records<SubstitutionRow>([&](const auto& r) -> SubstitutionRow {
        return {r.idTextOrEmpty(absent), r.idTextOrEmpty(substitute), r.idTextOrEmpty(date),
                r.idTextOrEmpty(motif), common::rowFlag(r, synced)};
    });
}

// Unlike the other builders this takes no id. The local row gets a fresh UUID, while the Change is
// filed under the employee's id, and the UUID is not sent. Building the record twice for one event
// therefore gives two rows, so build it once per click.
Record clockEventRecord(const ClockEvent& event) {
    return {{"INSERT INTO employee_attendances (id, employee_id, date, time, type, is_synced) "
             "VALUES ($1, $2, $3, $4, $5, 0)",
             {runtime::uuidV4(), event.employeeId, event.date, event.time, event.type}},
            {},
            Change{QStringLiteral("employee_attendance"),
                   QStringLiteral("MARK_EMPLOYEE_ATTENDANCE"),
                   event.employeeId,
                   {{"date", event.date},
                    {"time", event.time},
                    {"type", event.type},
                    {"employee_kind", event.employeeKind}}}};
}

// The same id names the local row and the Change, which lets the two be matched later. The caller
// supplies it.
Record leaveRecord(const QString& id, const Leave& leave) {
    // Trimmed once, before both uses, so the local row and the server get the same text.
    const QString motif = leave.motif.trimmed();
    // The parameters are bound by position: $1 is the id and $5 the motif. The 'en_attente' status
    // is written locally and is not part of the Change.
    return {{"INSERT INTO offline_conges (id, type, date_debut, date_fin, motif, statut, is_synced) "
             "VALUES ($1, $2, $3, $4, $5, 'en_attente', 0)",
             {id, leave.type, leave.dateDebut, leave.dateFin, motif}},
            {},
            Change{QStringLiteral("conge"),
                   QStringLiteral("CREATE_CONGE"),
                   id,
                   {{"type", leave.type},
                    {"date_debut", leave.dateDebut},
                    {"date_fin", leave.dateFin},
                    {"motif", motif}}}};
}

Record substitutionRecord(const QString& id, const Substitution& s) {
    // A motif of nothing but spaces counts as none: "   " becomes "Remplacement ponctuel", while "
    // Stage " becomes "Stage". The default goes to the server as well, so both sides show the same
    // reason.
    const QString motif = s.motif.trimmed().isEmpty() ? kDefaultSubstitutionMotif : s.motif.trimmed();
    // The local row starts as 'confirme', with no waiting state such as a leave has. That status
    // is not sent.
    return {
        {"INSERT INTO offline_suppleances (id, date, enseignant_absent_id, enseignant_remplacant_id, motif, "
         "statut, is_synced) VALUES ($1, $2, $3, $4, $5, 'confirme', 0)",
         {id, s.date, s.absentId, s.substituteId, motif}},
        {},
        Change{QStringLiteral("suppleance"),
               QStringLiteral("CREATE_SUPPLEANCE"),
               id,
               {{"enseignant_absent_id", s.absentId},
                {"enseignant_remplacant_id", s.substituteId},
                {"date", s.date},
                {"motif", motif}}}};
}

// ---- school life --------------------------------------------------------------

QList<kit::StudentChoice> pickableStudents(const store::DbService& db) {
    const RowSet rows = db.read(kPickableStudents.text());
    const int id = rows.column("id"_L1), first = rows.column("first_name"_L1),
              last = rows.column("last_name"_L1);
    // The values go by position into the kit's own type: id, first name, last name, though the
    // list is sorted by last name.
    return rows.records<kit::StudentChoice>([&](const auto& r) -> kit::StudentChoice {
        return {r.idTextOrEmpty(id), r.idTextOrEmpty(first), r.idTextOrEmpty(last)};
    });
}

// The stored date must be ISO text: "2025-03-12" is parsed and shown as "12/03/2025". Text in
// another form gives an invalid QDate, which is then passed on to the formatter.
QString Absence::label() const {
    return studentName() + QStringLiteral(" (") + className + QStringLiteral(") — Absent le ") +
           runtime::formatShortDate(QDate::fromString(date, Qt::ISODate));
}

// Keeps both the mark's id and the student's id, because justificationRecord needs the first to
// update the mark and the second for its own row.
QList<Absence> openAbsences(const store::DbService& db) {
    const RowSet rows = db.read(kOpenAbsences.text());
    const int id = rows.column("id"_L1), student = rows.column("student_id"_L1), date = rows.column("date"_L1),
              first = rows.column("first_name"_L1), last = rows.column("last_name"_L1),
              className = rows.column("class_name"_L1);
    return rows.records<Absence>([&](const auto& r) -> Absence {
        return {r.idTextOrEmpty(id),    r.idTextOrEmpty(student), r.idTextOrEmpty(date),
                r.idTextOrEmpty(first), r.idTextOrEmpty(last),    r.idTextOrEmpty(className)};
    });
}

QList<ReportRow> recentReports(const store::DbService& db) {
    const RowSet rows = db.read(kRecentReports.text());
    // Lookup by name frees the reader from the SELECT's order: the statement gives type before
    // date and the student's name last, while ReportRow wants name, date, type.
    const int id = rows.column("id"_L1), student = rows.column("student_name"_L1), date = rows.column("date"_L1),
              type = rows.column("type"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<ReportRow>([&](const auto& r) -> ReportRow {
        return {r.idTextOrEmpty(id), r.idTextOrEmpty(student), r.idTextOrEmpty(date), r.idTextOrEmpty(type),
                common::rowFlag(r, synced)};
    });
}

// The result depends on the moment of the read: the list empties when the UTC day changes, even if
// nothing was written, so a screen left open must read again.
QList<DepartureRow> recentDepartures(const store::DbService& db) {
    const RowSet rows = db.read(kRecentDepartures.text());
    const int id = rows.column("id"_L1), student = rows.column("student_name"_L1),
              name = rows.column("personne_retrait_nom"_L1), relation = rows.column("personne_retrait_lien"_L1),
              time = rows.column("heure_sortie"_L1), motif = rows.column("motif"_L1),
              synced = rows.column("is_synced"_L1);
    return rows.records<DepartureRow>([&](const auto& r) -> DepartureRow {
        return {r.idTextOrEmpty(id),       r.idTextOrEmpty(student), r.idTextOrEmpty(name),
                r.idTextOrEmpty(relation), r.idTextOrEmpty(time),    r.idTextOrEmpty(motif),
                common::rowFlag(r, synced)};
    });
}

// The conditions_reprise column is held as decision, the same pairing that readmissionRecord uses
// when it writes.
QList<ReadmissionRow> recentReadmissions(const store::DbService& db) {
    const RowSet rows = db.read(kRecentReadmissions.text());
    const int id = rows.column("id"_L1), student = rows.column("student_name"_L1),
              date = rows.column("date_reprise"_L1), motif = rows.column("motif"_L1),
              decision = rows.column("conditions_reprise"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<ReadmissionRow>([&](const auto& r) -> ReadmissionRow {
        return {r.idTextOrEmpty(id),    r.idTextOrEmpty(student),  r.idTextOrEmpty(date),
                r.idTextOrEmpty(motif), r.idTextOrEmpty(decision), common::rowFlag(r, synced)};
    });
}

QList<VisitRow> recentVisits(const store::DbService& db) {
    const RowSet rows = db.read(kRecentVisits.text());
    const int id = rows.column("id"_L1), student = rows.column("student_name"_L1),
              arrival = rows.column("heure_arrivee"_L1), temperature = rows.column("temperature"_L1),
              symptoms = rows.column("symptomes"_L1), decision = rows.column("decision"_L1),
              synced = rows.column("is_synced"_L1);
    // temperature is the one value read as a number. infirmaryRecord stores NULL when none was
    // taken, and VisitRow shows that as 0, so a display must treat 0 as "not measured" and not as
    // a reading.
    return rows.records<VisitRow>([&](const auto& r) -> VisitRow {
        return {r.idTextOrEmpty(id),       r.idTextOrEmpty(student),  r.idTextOrEmpty(arrival),
                r.real(temperature),       r.idTextOrEmpty(symptoms), r.idTextOrEmpty(decision),
                common::rowFlag(r, synced)};
    });
}

// The status is returned as stored; boardingRecord writes it unchanged, so the codes a screen
// saves are the codes it must know how to show.
QList<BoardingRow> recentBoarding(const store::DbService& db) {
    const RowSet rows = db.read(kRecentBoarding.text());
    const int id = rows.column("id"_L1), student = rows.column("student_name"_L1),
              room = rows.column("numero_chambre"_L1), night = rows.column("date_nuit"_L1),
              status = rows.column("statut"_L1), synced = rows.column("is_synced"_L1);
    return rows.records<BoardingRow>([&](const auto& r) -> BoardingRow {
        return {r.idTextOrEmpty(id),    r.idTextOrEmpty(student), r.idTextOrEmpty(room),
                r.idTextOrEmpty(night), r.idTextOrEmpty(status),  common::rowFlag(r, synced)};
    });
}

// Only the details are trimmed: label "Maladie" with "  grippe " gives "[Maladie] grippe". The
// label goes in as it is, and it is the only trace of the chosen type, since neither the table nor
// the Change has a field for it.
QString Justification::motif() const {
    return QLatin1Char('[') + typeLabel + QStringLiteral("] ") + details.trimmed();
}

// Only the description is trimmed; the type and the date are stored as given. An empty description
// is kept as empty text, with no default and no refusal, so any check on it belongs before this
// call.
Record reportRecord(const QString& id, const Report& r) {
    const QString description = r.description.trimmed();
    return {
        {"INSERT INTO offline_signalements (id, student_id, type, description, date, is_synced) "
         "VALUES ($1, $2, $3, $4, $5, 0)",
         {id, r.studentId, r.type, description, r.date}},
        {},
        Change{
            QStringLiteral("signalement"),
            QStringLiteral("CREATE_SIGNALEMENT"),
            id,
            {{"student_id", r.studentId}, {"type", r.type}, {"description", description}, {"date", r.date}}}};
}

// The absence should come from openAbsences: its attendanceId selects the mark to update. An id
// that matches no mark makes the UPDATE change nothing, without an SQL error, while the
// justification is still inserted. The attendance_id goes out in the Change but is not kept in the
// local justification row.
Record justificationRecord(const QString& id, const Justification& j) {
    const Absence& a = j.absence;
    const QString motif = j.motif();
    // The mark turns justified in the same transaction; its is_synced stays,
    // and no change of the mark itself is queued: the server turns its own
    // marks when it hears of the justification.
    return {{"INSERT INTO offline_absence_justifications (id, student_id, date, motif, is_synced) "
             "VALUES ($1, $2, $3, $4, 0)",
             {id, a.studentId, a.date, motif}},
            {{"UPDATE attendances SET status = 'JUSTIFIED' WHERE id = $1", {a.attendanceId}}},
            Change{QStringLiteral("attendance_justification"),
                   QStringLiteral("JUSTIFY_ATTENDANCE"),
                   id,
                   {{"attendance_id", a.attendanceId},
                    {"student_id", a.studentId},
                    {"date", a.date},
                    {"motif", motif}}}};
}

Record departureRecord(const QString& id, const Departure& d) {
    const QString name = d.collectorName.trimmed();
    // Same rule as for a substitution: blank text turns into the default motif, here "Rendez-vous
    // / Urgence familiale". The collector's name has no such default and may end up empty.
    const QString motif = d.motif.trimmed().isEmpty() ? kDefaultDepartureMotif : d.motif.trimmed();
    // $4 is the relation, $5 the motif and $6 the time. All are text, so a wrong order would be
    // stored without complaint. The status is spelled 'confirmee' here but 'confirme' for a
    // substitution; a query on either table must use its own spelling.
    return {{"INSERT INTO offline_sorties_anticipees (id, student_id, personne_retrait_nom, "
             "personne_retrait_lien, "
             "motif, heure_sortie, statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'confirmee', 0)",
             {id, d.studentId, name, d.relation, motif, d.time}},
            {},
            Change{QStringLiteral("sortie_anticipee"),
                   QStringLiteral("RECORD_SORTIE_ANTICIPEE"),
                   id,
                   {{"student_id", d.studentId},
                    {"personne_retrait_nom", name},
                    {"personne_retrait_lien", d.relation},
                    {"motif", motif},
                    {"heure_sortie", d.time}}}};
}

// No default motif here: a blank one stays empty, both locally and in the Change.
Record readmissionRecord(const QString& id, const Readmission& r) {
    const QString motif = r.motif.trimmed();
    return {{"INSERT INTO offline_billets_reprise (id, student_id, date_reprise, motif, conditions_reprise, "
             "is_synced) VALUES ($1, $2, $3, $4, $5, 0)",
             {id, r.studentId, r.date, motif, r.decision}},
            {},
            Change{QStringLiteral("billet_reprise"),
                   QStringLiteral("CREATE_BILLET_REPRISE"),
                   id,
                   {{"student_id", r.studentId},
                    {"date_reprise", r.date},
                    {"motif", motif},
                    {"conditions_reprise", r.decision}}}};
}

Record infirmaryRecord(const QString& id, const InfirmaryVisit& v) {
    const QString symptoms = v.symptoms.trimmed();
    const QString care = v.care.trimmed();
    // Held as a JSON value so that one variable serves the SQL parameter and the Change. A reading
    // of 38.2 stays the number 38.2; no reading becomes null, not 0, so the server can tell "not
    // taken" from a measured value.
    const QJsonValue temperature = v.temperature ? QJsonValue(*v.temperature) : QJsonValue(QJsonValue::Null);
    // The parent call is stored locally as 1 or 0, since SQLite has no boolean type, but travels
    // in the Change as true or false. Eight parameters are bound in column order, with the
    // temperature seventh, after the decision.
    return {{"INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, symptomes, "
             "soins_administres, "
             "decision, temperature, contact_parent_appele, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, "
             "$8, 0)",
             {id, v.studentId, v.arrival, symptoms, care, v.decision, temperature, v.parentCalled ? 1 : 0}},
            {},
            Change{QStringLiteral("infirmerie_visite"),
                   QStringLiteral("RECORD_INFIRMERIE_VISITE"),
                   id,
                   {{"student_id", v.studentId},
                    {"heure_arrivee", v.arrival},
                    {"symptomes", symptoms},
                    {"soins_administres", care},
                    {"decision", v.decision},
                    {"temperature", temperature},
                    {"contact_parent_appele", v.parentCalled}}}};
}

// Nothing is trimmed or defaulted: room, night and status go out exactly as given. The status
// comes from the check itself and is sent too, unlike the fixed ones of leaves, substitutions and
// departures.
Record boardingRecord(const QString& id, const BoardingCheck& c) {
    return {{"INSERT INTO offline_internat_pointages (id, student_id, numero_chambre, date_nuit, statut, "
             "is_synced) VALUES ($1, $2, $3, $4, $5, 0)",
             {id, c.studentId, c.room, c.night, c.status}},
            {},
            Change{QStringLiteral("internat_pointage"),
                   QStringLiteral("RECORD_INTERNAT_POINTAGE"),
                   id,
                   {{"student_id", c.studentId},
                    {"numero_chambre", c.room},
                    {"date_nuit", c.night},
                    {"statut", c.status}}}};
}

} // namespace brevaro::screens::schoollife
