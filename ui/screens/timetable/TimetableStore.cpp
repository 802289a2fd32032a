/*
 * Reads a school's weekly timetable from the local database and records edits to it. A read runs
 * one of the statements in sql, resolves the columns by name and turns the rows into plain
 * structs; nothing is cached, so a later call sees the latest data. A write first checks its input
 * and throws Refusal with a text for the user, then hands common::writeRecord both the local
 * statement and the Change to be sent. Because the checks come first, a refused call leaves no row
 * and no change behind. The local row also keeps copies of names and times for display, while the
 * change carries ids and the values the user chose.
 */
#include "ui/screens/timetable/TimetableStore.h"

#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace brevaro::screens::timetable {

using namespace Qt::StringLiterals;
using common::Change;
using common::Record;
using common::rowFlag;
using store::Statement;

namespace sql {
// Scalar subqueries, so one row comes back even when the tables are empty. The underscore is a
// wildcard in LIKE, hence the escape: the pattern has to match the literal prefix "schedule_" that
// the entity types of the writes below share. An entity type added without that prefix would drop
// out of the pending count.
const QString hubFigures = QStringLiteral(
    "SELECT (SELECT COUNT(*) FROM schedules) AS sessions, (SELECT COUNT(*) FROM schedule_creneaux) AS slots, "
    "(SELECT COUNT(*) FROM schedule_salles) AS rooms, (SELECT COUNT(*) FROM offline_mutations WHERE status = "
    "'PENDING' AND entity_type LIKE 'schedule\\_%' ESCAPE '\\') AS pending, (SELECT value FROM sync_metadata "
    "WHERE key = 'last_pull_at') AS last_pull_at");
// Has to stay above the two statements built from it: these are globals of one source file,
// initialised from top to bottom. sessionsOf looks up all of these columns by name, so a column
// removed here must go there too.
const QString sessionColumns = QStringLiteral(
    "SELECT id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, annee_scolaire_id, teacher_name, "
    "subject_name, room_name, day_of_week, start_time, end_time FROM schedules ");
const QString sessionsOfClass = sessionColumns + QStringLiteral("WHERE class_id = $1 ORDER BY start_time");
const QString session = sessionColumns + QStringLiteral("WHERE id = $1");
// ordre comes first and the start time settles ties, which insertSlot relies on.
const QString timeSlots = QStringLiteral(
    "SELECT id, libelle, heure_debut, heure_fin, type FROM schedule_creneaux ORDER BY ordre, heure_debut");
const QString rooms = QStringLiteral("SELECT id, nom, type, active FROM schedule_salles ORDER BY nom");
const QString subjects = QStringLiteral("SELECT id, nom, code FROM schedule_matieres ORDER BY nom");
const QString teachers = QStringLiteral("SELECT id, nom, prenom FROM schedule_enseignants ORDER BY nom");
const QString schoolYear = QStringLiteral("SELECT value FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'");
// The join serves the sort alone: classes are ordered by their current name, or by the name kept
// in the row when the class is not in the local table.
const QString layouts = QStringLiteral("SELECT p.classe_id, p.classe, p.mode FROM schedule_plages p "
                                       "LEFT JOIN classes c ON c.id = p.classe_id ORDER BY coalesce(c.name, p.classe)");
// Times are compared on their first five characters: a pulled "08:00:00" is 08:00.
const QString overlaps = QStringLiteral(
    "SELECT s.class_id, s.enseignant_id, s.salle_id, coalesce(c.name, '') AS class_name FROM schedules s "
    "LEFT JOIN classes c ON c.id = s.class_id WHERE lower(s.day_of_week) = $1 AND substr(s.start_time, 1, 5) "
    "< $3 AND $2 < substr(s.end_time, 1, 5) AND s.id <> $4 AND (s.class_id = $5 OR s.enseignant_id = $6 OR "
    "($7 <> '' AND s.salle_id = $7)) ORDER BY c.name");
} // namespace sql

namespace writes {
// An empty room id is stored as NULL, so a session without a room has no room reference at all.
// The values in createSession must follow this numbering, where the teacher's name ($8) comes
// before the subject's ($9).
constexpr store::Sql insertSession(
    "INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, annee_scolaire_id, "
    "teacher_name, subject_name, room_name, day_of_week, start_time, end_time, revision_id) "
    "VALUES ($1, $2, $3, $4, $5, nullif($6, ''), $7, $8, $9, $10, $11, $12, $13, 1)");
// The class, the school year and the revision are left as they are. Here the subject's name ($7)
// comes before the teacher's ($8), the reverse of insertSession, so the two value lists cannot be
// swapped or shared.
constexpr store::Sql updateSession(
    "UPDATE schedules SET day_of_week = $2, creneau_id = $3, matiere_id = $4, enseignant_id = $5, salle_id = "
    "nullif($6, ''), subject_name = $7, teacher_name = $8, room_name = $9, start_time = $10, end_time = $11 "
    "WHERE id = $1");
constexpr store::Sql deleteSession("DELETE FROM schedules WHERE id = $1");
// The position is the number of slots before the insert plus one: with three slots stored, the new
// one gets 4. If one of those three is deleted first, the new one gets 3, which may already be
// taken; the list then falls back on the start time.
constexpr store::Sql insertSlot(
    "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre, revision_id) "
    "VALUES ($1, $2, $3, $4, $5, (SELECT COUNT(*) + 1 FROM schedule_creneaux), 1)");
constexpr store::Sql deleteSlot("DELETE FROM schedule_creneaux WHERE id = $1");
constexpr store::Sql insertRoom(
    "INSERT INTO schedule_salles (id, nom, type, active, revision_id) VALUES ($1, $2, $3, 1, 1)");
constexpr store::Sql setRoomActive("UPDATE schedule_salles SET active = $2 WHERE id = $1");
// Needs a unique classe_id. For a class that already has a row, the mode alone changes; the stored
// name and revision stay.
constexpr store::Sql upsertLayout(
    "INSERT INTO schedule_plages (classe_id, classe, mode, revision_id) VALUES ($1, $2, $3, 1) "
    "ON CONFLICT (classe_id) DO UPDATE SET mode = excluded.mode");
} // namespace writes

// The codes are what is stored and sent, the labels what is shown. Sunday is absent, so
// refuseUnknownDay turns it down. The list is a function static, so the returned reference stays
// valid for the life of the program.
const QList<Choice>& days() {
    static const QList<Choice> list{{"lundi", "Lundi"},       {"mardi", "Mardi"},       {"mercredi", "Mercredi"},
                                    {"jeudi", "Jeudi"},       {"vendredi", "Vendredi"}, {"samedi", "Samedi"}};
    return list;
}
const QList<Choice>& slotKinds() {
    static const QList<Choice> list{{"cours", "Cours"}, {"pause", "Pause"}, {"etude", "Étude"}};
    return list;
}
const QList<Choice>& roomKinds() {
    static const QList<Choice> list{
        {"classe", "Classe"}, {"laboratoire", "Laboratoire"}, {"amphitheatre", "Amphithéâtre"}};
    return list;
}
// "libre" is also the mode that layouts() gives to classes when nothing is stored; renaming it
// here alone would make saveLayouts refuse those defaults.
const QList<Choice>& layoutModes() {
    static const QList<Choice> list{{"libre", "Libre (matin + après-midi)"},
                                    {"matin", "Matin seulement"},
                                    {"apres_midi", "Après-midi seulement"},
                                    {"aucun", "Aucune plage autorisée"}};
    return list;
}

// An unknown code comes back unchanged, so a value outside the list still shows as something. Use
// offers to find out whether a code is valid; this result cannot tell.
QString labelOf(const QList<Choice>& choices, const QString& code) {
    for (const Choice& c : choices)
        if (c.code == code)
            return c.label;
    return code;
}

namespace {

// The match is exact and case-sensitive: "lundi" passes, "Lundi" does not.
bool offers(const QList<Choice>& choices, const QString& code) {
    for (const Choice& c : choices)
        if (c.code == code)
            return true;
    return false;
}

// Accepts two-digit 24-hour times: "08:00" and "23:59" pass, "8:00", "24:00" and "08:00:00" do
// not. The fixed width is what lets createSlot compare times as text.
bool isTime(const QString& hhmm) {
    static const QRegularExpression time(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d$"));
    return time.match(hhmm).hasMatch();
}

// An id in a change: the server's own as a number, one made here as text.
QJsonValue idValue(const QString& id) {
    // An id that gives no payload value becomes JSON null, so its key is still present in the
    // change.
    return runtime::payloadId(id).value_or(QJsonValue(QJsonValue::Null));
}

// Shared by the one-class and the single-session reads, which select the same columns. Column
// positions are looked up once, ahead of the rows. Times are passed on as stored, without the cut
// to five characters that timeSlots makes.
QList<Session> sessionsOf(const host::RowSet& rows) {
    const int id = rows.column("id"_L1), classId = rows.column("class_id"_L1),
              subjectId = rows.column("matiere_id"_L1), teacherId = rows.column("enseignant_id"_L1),
              slotId = rows.column("creneau_id"_L1), roomId = rows.column("salle_id"_L1),
              yearId = rows.column("annee_scolaire_id"_L1), teacherName = rows.column("teacher_name"_L1),
              subjectName = rows.column("subject_name"_L1), roomName = rows.column("room_name"_L1),
              day = rows.column("day_of_week"_L1), startTime = rows.column("start_time"_L1),
              endTime = rows.column("end_time"_L1);
    return rows.records<Session>([&](const auto& row) -> Session {
        return {.id = row.idTextOrEmpty(id),
                .classId = row.idTextOrEmpty(classId),
                .subjectId = row.idTextOrEmpty(subjectId),
                .teacherId = row.idTextOrEmpty(teacherId),
                .slotId = row.idTextOrEmpty(slotId),
                .roomId = row.idTextOrEmpty(roomId),
                .yearId = row.idTextOrEmpty(yearId),
                .teacherName = row.idTextOrEmpty(teacherName),
                .subjectName = row.idTextOrEmpty(subjectName),
                .roomName = row.idTextOrEmpty(roomName),
                .day = row.idTextOrEmpty(day),
                .startTime = row.idTextOrEmpty(startTime),
                .endTime = row.idTextOrEmpty(endTime)};
    });
}

// Returns nothing for an unknown id, so the caller picks the fallback: createSession uses an empty
// name, updateSession the name already stored.
std::optional<QString> labelIn(const QList<Named>& list, const QString& id) {
    for (const Named& n : list)
        if (n.id == id)
            return n.label;
    return std::nullopt;
}

std::optional<QString> nameIn(const QList<Room>& list, const QString& id) {
    for (const Room& r : list)
        if (r.id == id)
            return r.name;
    return std::nullopt;
}

// The day is compared as given, without lowering its case, because the same text goes into the row
// and the change.
void refuseUnknownDay(const SessionChoice& choice) {
    if (!offers(days(), choice.day))
        throw Refusal(QStringLiteral("Choisissez un jour du lundi au samedi."));
}

// The selections every session needs, each with what to do when the list was empty.
void refuseMissingSelections(const SessionChoice& choice) {
    // The first missing selection decides the message, in the order class, subject, teacher, day.
    // The slot is left to the callers, which treat it differently, and the room is optional, so
    // neither is tested here.
    if (choice.classId.isEmpty())
        throw Refusal(QStringLiteral("Synchronisez d'abord pour récupérer les classes."));
    if (choice.subjectId.isEmpty())
        throw Refusal(QStringLiteral("Synchronisez d'abord pour récupérer les matières."));
    if (choice.teacherId.isEmpty())
        throw Refusal(QStringLiteral("Synchronisez d'abord pour récupérer les enseignants."));
    refuseUnknownDay(choice);
}

} // namespace

HubFigures TimetableStore::hubFigures() const {
    const host::RowSet rows = m_db.read(sql::hubFigures);
    // Guards rows[0] below; without a row the figures keep their default values.
    if (rows.isEmpty())
        return {};
    const auto row = rows[0];
    // Filled by position, so this order must match the order of the fields in HubFigures.
    return {row.integer(rows.column("sessions"_L1)), row.integer(rows.column("slots"_L1)),
            row.integer(rows.column("rooms"_L1)), row.integer(rows.column("pending"_L1)),
            row.idTextOrEmpty(rows.column("last_pull_at"_L1))};
}

QList<SchoolClass> TimetableStore::classes() const {
    return school::AttendanceStore(m_db).classes();
}

QList<Session> TimetableStore::sessions(const QString& classId) const {
    return sessionsOf(m_db.read(sql::sessionsOfClass, QJsonArray{classId}));
}

std::optional<Session> TimetableStore::session(const QString& id) const {
    const QList<Session> found = sessionsOf(m_db.read(sql::session, QJsonArray{id}));
    // An unknown id is an ordinary result here, not an error.
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<TimeSlot> TimetableStore::timeSlots() const {
    const host::RowSet rows = m_db.read(sql::timeSlots);
    const int id = rows.column("id"_L1), label = rows.column("libelle"_L1),
              start = rows.column("heure_debut"_L1), end = rows.column("heure_fin"_L1),
              kind = rows.column("type"_L1);
    // Times are cut to "HH:MM", so a stored "08:00:00" becomes "08:00". overlaps needs this, since
    // its query compares these values with five-character texts.
    return rows.records<TimeSlot>([&](const auto& row) -> TimeSlot {
        return {row.idTextOrEmpty(id), row.idTextOrEmpty(label), row.idTextOrEmpty(start).left(5),
                row.idTextOrEmpty(end).left(5), row.idTextOrEmpty(kind)};
    });
}

// Searches the full list instead of running its own query, so the times it returns have been cut
// in the same way. An empty or deleted id gives nothing.
std::optional<TimeSlot> TimetableStore::timeSlot(const QString& id) const {
    for (const TimeSlot& s : timeSlots())
        if (s.id == id)
            return s;
    return std::nullopt;
}

QList<Room> TimetableStore::rooms() const {
    const host::RowSet rows = m_db.read(sql::rooms);
    const int id = rows.column("id"_L1), name = rows.column("nom"_L1), kind = rows.column("type"_L1),
              active = rows.column("active"_L1);
    return rows.records<Room>([&](const auto& row) -> Room {
        return {row.idTextOrEmpty(id), row.idTextOrEmpty(name), row.idTextOrEmpty(kind),
                rowFlag(row, active)};
    });
}

// Rooms switched off are left out here but remain in rooms(), which updateSession uses to name a
// room that a session already has.
QList<Room> TimetableStore::activeRooms() const {
    QList<Room> out;
    for (const Room& r : rooms())
        if (r.active)
            out.append(r);
    return out;
}

QList<Named> TimetableStore::subjects() const {
    const host::RowSet rows = m_db.read(sql::subjects);
    const int id = rows.column("id"_L1), nameColumn = rows.column("nom"_L1),
              codeColumn = rows.column("code"_L1);
    return rows.records<Named>([&](const auto& row) -> Named {
        const QString name = row.idTextOrEmpty(nameColumn), code = row.idTextOrEmpty(codeColumn);
        // A subject "Histoire" with code "HIS" reads "Histoire (HIS)"; without a code the name
        // stands alone, with no empty brackets. This label is also what gets stored as the
        // session's subject_name.
        return {row.idTextOrEmpty(id), code.isEmpty() ? name : name + QStringLiteral(" (") + code + ')'};
    });
}

QList<Named> TimetableStore::teachers() const {
    const host::RowSet rows = m_db.read(sql::teachers);
    const int id = rows.column("id"_L1), name = rows.column("nom"_L1), firstName = rows.column("prenom"_L1);
    return rows.records<Named>([&](const auto& row) -> Named {
        // Trimming removes the joining space when either the name or the first name is empty.
        return {row.idTextOrEmpty(id),
                (row.idTextOrEmpty(name) + ' ' + row.idTextOrEmpty(firstName)).trimmed()};
    });
}

QString TimetableStore::schoolYear() const {
    // A missing key reads as an empty string, which createSession takes to mean that the year is
    // not yet known.
    return common::firstRowText(m_db.read(sql::schoolYear), "value"_L1).value_or(QString());
}

QList<Layout> TimetableStore::layouts() const {
    const host::RowSet rows = m_db.read(sql::layouts);
    const int classId = rows.column("classe_id"_L1), className = rows.column("classe"_L1),
              mode = rows.column("mode"_L1);
    QList<Layout> out = rows.records<Layout>([&](const auto& row) -> Layout {
        return {row.idTextOrEmpty(classId), row.idTextOrEmpty(className), row.idTextOrEmpty(mode)};
    });
    // The defaults apply when no layout is stored at all; a single stored row is enough to skip
    // them. They exist in memory until saveLayouts writes them.
    if (out.isEmpty())
        for (const SchoolClass& c : classes())
            out.append({c.id, c.name, QStringLiteral("libre")});
    return out;
}

// Gives warnings, not refusals: createSession and updateSession do not call it, so a session that
// overlaps another can still be saved. excludedSessionId keeps a session being edited from
// clashing with itself.
QStringList TimetableStore::overlaps(const SessionChoice& choice, const QString& excludedSessionId) const {
    const std::optional<TimeSlot> slot = timeSlot(choice.slotId);
    // Without a known slot there are no times to compare, hence no warnings.
    if (!slot)
        return {};
    bool sameClass = false;
    // A null string means that no clash has been found yet, which is why the tests below use
    // isNull rather than isEmpty: a class name may itself be empty.
    QString teacherClass;
    QString roomClass;
    // Two periods overlap when each starts before the other ends. For a slot 09:00 to 10:00, a
    // session 08:30 to 09:30 matches, since 08:30 < 10:00 and 09:00 < 09:30. One from 08:00 to
    // 09:00 does not, since 09:00 < 09:00 is false, so back-to-back sessions raise no warning. The
    // day is lowered because the query lowers the stored one.
    const host::RowSet rows =
        m_db.read(sql::overlaps, QJsonArray{choice.day.toLower(), slot->start, slot->end, excludedSessionId,
                                            choice.classId, choice.teacherId, choice.roomId});
    const int classId = rows.column("class_id"_L1), teacherId = rows.column("enseignant_id"_L1),
              roomId = rows.column("salle_id"_L1), className = rows.column("class_name"_L1);
    // The query returns a row if class, teacher or room matches, without saying which, so each is
    // tested again. One row can set all three. Rows are sorted by class name, so the warnings name
    // the first class in that order.
    for (const auto row : rows) {
        sameClass = sameClass || row.idTextOrEmpty(classId) == choice.classId;
        if (teacherClass.isNull() && row.idTextOrEmpty(teacherId) == choice.teacherId)
            teacherClass = row.idTextOrEmpty(className);
        // The empty test matters: a row may be here for its class or teacher and have no room, and
        // two empty room ids would otherwise count as the same room.
        if (roomClass.isNull() && !choice.roomId.isEmpty() && row.idTextOrEmpty(roomId) == choice.roomId)
            roomClass = row.idTextOrEmpty(className);
    }
    QStringList out;
    if (sameClass)
        out << QStringLiteral("Attention : cette classe a déjà une séance sur ce créneau.");
    if (!teacherClass.isNull())
        out << QStringLiteral("Attention : cet enseignant a déjà une séance sur ce créneau (%1).").arg(teacherClass);
    if (!roomClass.isNull())
        out << QStringLiteral("Attention : cette salle est déjà occupée sur ce créneau (%1).").arg(roomClass);
    return out;
}

// Returns the new session's id. The year is checked first, then the slot, then the other
// selections, so the user is told about one obstacle at a time.
QString TimetableStore::createSession(sync::SyncEngine& engine, const SessionChoice& choice) const {
    const QString year = schoolYear();
    if (year.isEmpty())
        throw Refusal(QStringLiteral("Synchronisez d'abord pour récupérer l'année scolaire."));
    const std::optional<TimeSlot> slot = timeSlot(choice.slotId);
    if (!slot)
        throw Refusal(QStringLiteral("Ajoutez d'abord un créneau horaire."));
    refuseMissingSelections(choice);
    // The id is made on this machine and used for both the row and the change, which ties the two
    // together before any exchange with the server.
    const QString id = runtime::uuidV4();
    // With no room chosen, or one that is not active, the stored name is a dash.
    const QString roomName = nameIn(activeRooms(), choice.roomId).value_or(QStringLiteral("—"));
    // The row copies the slot's start and end, so deleting or changing the slot later does not
    // move the session. The change names the slot by id and carries no times.
    common::writeRecord(
        engine,
        Record{.row = {writes::insertSession,
                       {id, choice.classId, choice.subjectId, choice.teacherId, choice.slotId, choice.roomId, year,
                        labelIn(teachers(), choice.teacherId).value_or(QString()),
                        labelIn(subjects(), choice.subjectId).value_or(QString()), roomName, choice.day,
                        slot->start, slot->end}},
               .alongside = {},
               .change = Change{QStringLiteral("schedule_seance"), QStringLiteral("CREATE_SEANCE"), id,
                                QJsonObject{{"annee_scolaire_id", idValue(year)},
                                            {"jour", choice.day},
                                            {"classe_id", idValue(choice.classId)},
                                            {"matiere_id", idValue(choice.subjectId)},
                                            {"enseignant_id", idValue(choice.teacherId)},
                                            {"creneau_id", idValue(choice.slotId)},
                                            {"salle_id", idValue(choice.roomId)}}}});
    return id;
}

// stored is the session as last read; it supplies the id, the class and the fallbacks for names
// and times.
void TimetableStore::updateSession(sync::SyncEngine& engine, const Session& stored,
                                   const SessionChoice& choice) const {
    // The class is taken from the stored session and choice.classId is ignored, as an update
    // cannot move a session to another class.
    refuseMissingSelections({stored.classId, choice.day, choice.slotId, choice.subjectId, choice.teacherId,
                             choice.roomId});
    if (choice.slotId.isEmpty())
        throw Refusal(QStringLiteral("Ajoutez d'abord un créneau horaire."));
    // Unlike in createSession, a slot id that is no longer in the list is accepted: the session
    // then keeps its stored times, so one whose slot was deleted can still be edited.
    const std::optional<TimeSlot> slot = timeSlot(choice.slotId);
    // Looks among all rooms, inactive ones included, so a session keeps its room's name after the
    // room is switched off. If the room is gone altogether, the stored name stays.
    const QString roomName = choice.roomId.isEmpty()
                                 ? QStringLiteral("—")
                                 : nameIn(rooms(), choice.roomId).value_or(stored.roomName);
    // The class and the school year are missing from the change because an update leaves them
    // alone.
    common::writeRecord(
        engine,
        Record{.row = {writes::updateSession,
                       {stored.id, choice.day, choice.slotId, choice.subjectId, choice.teacherId, choice.roomId,
                        labelIn(subjects(), choice.subjectId).value_or(stored.subjectName),
                        labelIn(teachers(), choice.teacherId).value_or(stored.teacherName), roomName,
                        slot ? slot->start : stored.startTime, slot ? slot->end : stored.endTime}},
               .alongside = {},
               .change = Change{QStringLiteral("schedule_seance"), QStringLiteral("UPDATE_SEANCE"), stored.id,
                                QJsonObject{{"jour", choice.day},
                                            {"creneau_id", idValue(choice.slotId)},
                                            {"matiere_id", idValue(choice.subjectId)},
                                            {"enseignant_id", idValue(choice.teacherId)},
                                            {"salle_id", idValue(choice.roomId)}}}});
}

// The change needs no content: its type and the id say everything. An id without a row deletes
// nothing locally, and the change is handed over all the same.
void TimetableStore::deleteSession(sync::SyncEngine& engine, const QString& id) const {
    common::writeRecord(engine, Record{.row = {writes::deleteSession, {id}},
                                       .alongside = {},
                                       .change = Change{QStringLiteral("schedule_seance"),
                                                        QStringLiteral("DELETE_SEANCE"), id, QJsonObject{}}});
}

QString TimetableStore::createSlot(sync::SyncEngine& engine, const QString& label, const QString& start,
                                   const QString& end, const QString& kind) const {
    const QString name = label.trimmed();
    if (name.isEmpty())
        throw Refusal(QStringLiteral("Le libellé est obligatoire."));
    // Comparing as text works because isTime has already forced the "HH:MM" form: "10:00" sorts
    // after "08:00", whereas "8:00" would sort after "10:00". Equal times are refused too, so a
    // slot has a length of at least one minute. A badly formed time gets the same message.
    if (!isTime(start) || !isTime(end) || end <= start)
        throw Refusal(QStringLiteral("L'heure de fin doit être après l'heure de début."));
    if (!offers(slotKinds(), kind))
        throw Refusal(QStringLiteral("Choisissez un type de créneau."));
    const QString id = runtime::uuidV4();
    common::writeRecord(engine, Record{.row = {writes::insertSlot, {id, name, start, end, kind}},
                                       .alongside = {},
                                       .change = Change{QStringLiteral("schedule_creneau"),
                                                        QStringLiteral("CREATE_CRENEAU"), id,
                                                        QJsonObject{{"libelle", name},
                                                                    {"heure_debut", start},
                                                                    {"heure_fin", end},
                                                                    {"type", kind}}}});
    return id;
}

// Sessions that use the slot are not touched; they keep its id and their own copy of the times.
void TimetableStore::deleteSlot(sync::SyncEngine& engine, const QString& id) const {
    common::writeRecord(engine, Record{.row = {writes::deleteSlot, {id}},
                                       .alongside = {},
                                       .change = Change{QStringLiteral("schedule_creneau"),
                                                        QStringLiteral("DELETE_CRENEAU"), id, QJsonObject{}}});
}

// A new room starts active, which insertRoom sets itself; the change does not mention it. Names
// are not compared with existing ones, so two rooms may share a name.
QString TimetableStore::createRoom(sync::SyncEngine& engine, const QString& name, const QString& kind) const {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw Refusal(QStringLiteral("Le nom de la salle est obligatoire."));
    if (!offers(roomKinds(), kind))
        throw Refusal(QStringLiteral("Choisissez un type de salle."));
    const QString id = runtime::uuidV4();
    common::writeRecord(engine, Record{.row = {writes::insertRoom, {id, trimmed, kind}},
                                       .alongside = {},
                                       .change = Change{QStringLiteral("schedule_salle"),
                                                        QStringLiteral("CREATE_SALLE"), id,
                                                        QJsonObject{{"nom", trimmed}, {"type", kind}}}});
    return id;
}

void TimetableStore::toggleRoom(sync::SyncEngine& engine, const Room& room) const {
    // The state after the switch travels, so two terminals that both
    // deactivate a room agree instead of cancelling out.
    const bool active = !room.active;
    common::writeRecord(engine, Record{.row = {writes::setRoomActive, {room.id, active ? 1 : 0}},
                                       .alongside = {},
                                       .change = Change{QStringLiteral("schedule_salle"),
                                                        QStringLiteral("TOGGLE_SALLE"), room.id,
                                                        QJsonObject{{"active", active}}}});
}

void TimetableStore::saveLayouts(sync::SyncEngine& engine, const QList<Layout>& layouts) const {
    // Also what makes takeFirst below valid, as it needs at least one statement.
    if (layouts.isEmpty())
        throw Refusal(QStringLiteral("Aucune classe à enregistrer."));
    QList<Statement> rows;
    QJsonArray items;
    for (const Layout& l : layouts) {
        // Checked while the lists are being built and before anything is written, so one bad mode
        // rejects the whole batch.
        if (!offers(layoutModes(), l.mode))
            throw Refusal(QStringLiteral("Choisissez une plage pour chaque classe."));
        rows.append({writes::upsertLayout, {l.classId, l.className, l.mode}});
        items.append(QJsonObject{{"classe_id", idValue(l.classId)}, {"mode", l.mode}});
    }
    // writeRecord takes one main statement and a list of others. With three classes, the first
    // goes in as row, the other two alongside, and a single change carries all three items.
    const Statement first = rows.takeFirst();
    // The change covers many classes, so it has a fixed id in place of a record's own; the class
    // ids are inside items.
    common::writeRecord(engine, Record{.row = first,
                                       .alongside = rows,
                                       .change = Change{QStringLiteral("schedule_plage"),
                                                        QStringLiteral("UPDATE_CLASSE_PLAGES"),
                                                        QStringLiteral("plages-batch"),
                                                        QJsonObject{{"items", items}}}});
}

} // namespace brevaro::screens::timetable
