/*
 * Turns the server's pull answer into parameterised upserts and runs them on the local database,
 * in two halves. Planning parses the body and writes nothing: it walks two static lists of
 * sections, where a field list or a build callback turns each JSON item into one array of bound
 * values. Applying then runs the planned steps in order, each section cut into batches, and does
 * all the logging. An item that cannot be read is left out on its own, while a database error ends
 * the run at once. The position of a value in its array is what ties it to its SQL placeholder, so
 * field lists, callbacks and statements must change together.
 */
#include "ui/sync/PullApply.h"

#include "host/api/HostError.h"
#include "ui/runtime/Log.h"
#include "ui/store/DbService.h"
#include "ui/runtime/JsonText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace brevaro::sync {

namespace {

// How a raw JSON value is read before binding. Id and Text always bind strings, Int and Real bind
// numbers, and Flag binds 0 or 1 and cannot fail.
enum class Kind { Id, Text, Int, Real, Flag };

// Describes one bound value. The place of a Field in its list decides its placeholder: the first
// is $1, the second $2. The column name is not put into the SQL; it serves as the JSON key, which
// may differ from the table's column, as "statut" does for attendances.status.
struct Field {
    QString column;
    Kind kind = Kind::Text;
    // Matters only when no fallback is set, since readFields looks at the fallback first.
    bool required = false;
    // Undefined means no fallback. The value is bound as it stands, without going through convert,
    // so it must already have the type the column expects.
    QJsonValue fallback = QJsonValue::Undefined;
    QStringList sources = {}; // read in turn; the column's own name when empty
    // When set, "" counts as missing, so the next source or the fallback is tried. Ids behave this
    // way whatever this says.
    bool emptyIsAbsent = false;
};

// Only a truly empty string can count as absent; a string of spaces is a present value.
bool absent(const QJsonValue& v, bool emptyIsAbsent) {
    return v.isUndefined() || v.isNull() || (emptyIsAbsent && v.isString() && v.toString().isEmpty());
}

// The value to bind for one field, or Undefined when the field is unusable.
QJsonValue convert(const QJsonValue& raw, Kind kind) {
    switch (kind) {
    case Kind::Id: {
        // An empty result is refused as well, so convert never yields an empty key, even when
        // called without readField's check for absence.
        auto text = runtime::idText(raw);
        if (!text || text->isEmpty())
            return QJsonValue::Undefined;
        return *text;
    }
    case Kind::Text:
        if (raw.isString())
            return raw;
        if (raw.isDouble()) {
            // Whole numbers are spelled from the integer, so 12 becomes "12" with no exponent or
            // decimal part.
            if (auto whole = runtime::exactInteger(raw))
                return QString::number(*whole);
            // JSON has no spelling for infinity or NaN, so they are refused before the JSON writer
            // is asked for the number's text.
            if (!std::isfinite(raw.toDouble()))
                return QJsonValue::Undefined;
            return QString::fromUtf8(runtime::toJsonText(raw));
        }
        if (raw.isBool())
            return raw.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // Objects and arrays end here: they have no text form a column could hold, so the item
        // that carries one is set aside.
        return QJsonValue::Undefined;
    case Kind::Int:
    case Kind::Real: {
        // The integer route comes first because a double holds integers exactly only up to 2^53; a
        // larger value would be rounded on the path below. A number that is not whole, such as
        // 2.5, falls through and is bound as a double.
        if (kind == Kind::Int) {
            if (auto whole = runtime::exactInteger(raw))
                return QJsonValue(*whole);
            if (raw.isString()) {
                bool ok = false;
                // " 42 " gives 42. "4.5" fails here and is tried again below as a double, giving
                // 4.5.
                const qint64 whole = raw.toString().trimmed().toLongLong(&ok);
                if (ok)
                    return QJsonValue(whole);
            }
        }
        double d = 0;
        if (raw.isDouble()) {
            d = raw.toDouble();
        } else if (raw.isBool()) {
            d = raw.toBool() ? 1 : 0;
        } else if (raw.isString()) {
            bool ok = false;
            d = raw.toString().trimmed().toDouble(&ok);
            if (!ok)
                return QJsonValue::Undefined;
        } else {
            return QJsonValue::Undefined;
        }
        if (!std::isfinite(d))
            return QJsonValue::Undefined;
        return QJsonValue(d);
    }
    case Kind::Flag:
        // Any present value gives 0 or 1, so a flag never sets its item aside. A missing flag does
        // not get here: readField reports it absent and readFields then binds NULL, unless a
        // fallback is set.
        return QJsonValue(qint64(runtime::isTruthy(raw) ? 1 : 0));
    }
    return QJsonValue::Undefined;
}

// One field of an item: absent (missing or null), present with a usable
// value, or present but unusable (an object where an id is expected, a word
// for an amount). Only an absent field may fall back or become NULL: an
// unusable one sets the whole item aside, since writing NULL would wipe
// what the row held.
struct FieldRead {
    // Absent is the state of a default-built FieldRead, which lets readField return an empty one
    // for a missing value.
    enum class State { Absent, Usable, Unusable };
    State state = State::Absent;
    // Meaningful only when state is Usable.
    QJsonValue value;
};

// Tells a missing value from a broken one. Absence has to be tested before convert, which answers
// Undefined for null too and would make a missing field look unusable.
FieldRead readField(const QJsonValue& raw, Kind kind, bool emptyIsAbsent = false) {
    // An empty id names nothing, like null; it is not a broken value.
    if (absent(raw, emptyIsAbsent || kind == Kind::Id))
        return {};
    const QJsonValue bound = convert(raw, kind);
    if (bound.isUndefined())
        return {FieldRead::State::Unusable, {}};
    return {FieldRead::State::Usable, bound};
}

// Values of an item in field order; nullopt when a required field is missing
// or any field present is unusable.
std::optional<QJsonArray> readFields(const QJsonObject& item, const std::vector<Field>& fields) {
    // Each field adds exactly one value, NULL included, or the whole item is given up. Leaving a
    // value out would shift the later ones onto the wrong placeholders.
    QJsonArray values;
    for (const Field& f : fields) {
        FieldRead read;
        const QStringList sources = f.sources.isEmpty() ? QStringList{f.column} : f.sources;
        for (const QString& name : sources) {
            read = readField(item.value(name), f.kind, f.emptyIsAbsent);
            // The first source that is present decides, even if it is unusable: a broken first
            // name is not covered up by a good second one.
            if (read.state != FieldRead::State::Absent)
                break;
        }
        switch (read.state) {
        case FieldRead::State::Unusable:
            return std::nullopt;
        case FieldRead::State::Usable:
            values.append(read.value);
            // Moves on to the next field, as continue acts on the loop and not on the switch. Only
            // the Absent case breaks out and reaches the fallback code below.
            continue;
        case FieldRead::State::Absent:
            break;
        }
        // For an absent field the order is fallback, then refusal if required, then NULL. A field
        // that is required and has a fallback therefore never refuses an item for being absent.
        if (!f.fallback.isUndefined())
            values.append(f.fallback);
        else if (f.required)
            return std::nullopt;
        else
            values.append(QJsonValue::Null);
    }
    return values;
}

Field requiredId(const QString& column = QStringLiteral("id")) {
    return {column, Kind::Id, true};
}
Field text(const QString& column, bool required) {
    return {column, Kind::Text, required};
}
Field requiredText(const QString& column) {
    return text(column, true);
}
Field optionalText(const QString& column) {
    // An empty string is present here, so "" is stored as "" and only a missing or null field
    // becomes NULL.
    return text(column, false);
}
Field optionalId(const QString& column) {
    return {column, Kind::Id, false};
}
// Required unless told otherwise, so an optional number must pass false.
Field integer(const QString& column, bool required = true) {
    return {column, Kind::Int, required};
}
// There is no fallback, so an item without a revision is set aside. Sections that tolerate a
// missing revision declare the field themselves, with 1 as fallback.
Field revision() {
    return integer(QStringLiteral("revision_id"));
}

// One list of the answer and the statement that stores each of its items. The key is both the name
// looked up in "data" and the name shown in warnings. When build is set, planSection calls it and
// does not read fields itself.
struct Section {
    QString key;
    std::vector<Field> fields;
    QString sql;
    QString logSuffix; // empty: no log line
    // Items that need more than reading fields; returns nullopt to leave the
    // item out (counted as skipped when `countSkip` is set).
    std::function<std::optional<QJsonArray>(const QJsonObject&, bool& countSkip)> build = {};
};

// Steps run in the order pushed here. Classes come before students, and students before
// attendances and balances, so that a row is written after the ones it names. Keep parents first
// when adding a section.
std::vector<Section> makeSectionsBeforeMetadata() {
    std::vector<Section> s;
    // A missing or null fee is stored as 0, but a fee that cannot be read, such as "abc", leaves
    // the class out and its existing row untouched.
    s.push_back({QStringLiteral("classes"),
                 {requiredId(),
                  requiredText("name"),
                  requiredText("school_year"),
                  {QStringLiteral("frais_inscription"), Kind::Int, true, qint64(0)},
                  {QStringLiteral("scolarite_annuelle"), Kind::Int, true, qint64(0)},
                  revision()},
                 QStringLiteral("INSERT INTO classes (id, name, school_year, frais_inscription, "
                                "scolarite_annuelle, revision_id) VALUES ($1, $2, $3, $4, $5, $6) "
                                "ON CONFLICT(id) DO UPDATE SET name = excluded.name, school_year = "
                                "excluded.school_year, frais_inscription = excluded.frais_inscription, "
                                "scolarite_annuelle = excluded.scolarite_annuelle, revision_id = "
                                "excluded.revision_id"),
                 {}});
    // A student that comes back from the server is no longer local only, so the mark is cleared on
    // update as well as on insert. A missing class_id is written as NULL and replaces the class
    // held before.
    s.push_back(
        {QStringLiteral("students"),
         {requiredId(), requiredText("first_name"), requiredText("last_name"), optionalId("class_id"), revision()},
         QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id, revision_id, "
                        "is_local_only) VALUES ($1, $2, $3, $4, $5, 0) ON CONFLICT(id) DO UPDATE SET "
                        "first_name = excluded.first_name, last_name = excluded.last_name, class_id = "
                        "excluded.class_id, revision_id = excluded.revision_id, is_local_only = 0"),
         QStringLiteral(" élèves synchronisés.")});
    // A mark taken on this machine and not yet confirmed (is_synced 0) is
    // never replaced: the WHERE clause of the upsert keeps it, in the same
    // statement, so a mark written by a screen during the pull is safe too.
    s.push_back(
        {QStringLiteral("attendances"),
         {requiredId(QStringLiteral("student_id")),
          optionalId("class_id"),
          {QStringLiteral("creneau_id"), Kind::Id, true, QStringLiteral("journee"), {}, true},
          requiredText("date"),
          {QStringLiteral("statut"), Kind::Text, true},
          {QStringLiteral("revision_id"), Kind::Int, true, qint64(1)}},
         QStringLiteral("INSERT INTO attendances (student_id, class_id, creneau_id, date, status, "
                        "server_revision_id, id, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, 1) "
                        "ON CONFLICT(student_id, date, creneau_id) DO UPDATE SET class_id = "
                        "excluded.class_id, status = excluded.status, server_revision_id = "
                        "excluded.server_revision_id, is_synced = 1 WHERE attendances.is_synced <> 0"),
         QStringLiteral(" présences synchronisées.")});
    // The field list is captured by value, since a reference into s would dangle once a later
    // push_back moves the sections. An absent or empty creneau_id arrives here as "journee" and
    // not NULL: NULLs do not conflict with each other in a unique key, so a NULL slot would add a
    // new row at each pull.
    s.back().build = [fields = s.back().fields](const QJsonObject& item, bool& countSkip) {
        countSkip = true;
        auto values = readFields(item, fields);
        // This is the seventh value, $7, which is why it is appended after the six fields. The new
        // id serves only a first insert: the conflict is on student, date and slot, and the update
        // does not set id, so an existing mark keeps its own.
        if (values)
            values->append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return values;
    };
    // The default kind applies only when the field is missing or null; an empty string is stored
    // as it is.
    s.push_back({QStringLiteral("employees"),
                 {requiredId(),
                  requiredText("first_name"),
                  requiredText("last_name"),
                  optionalText("role"),
                  {QStringLiteral("kind"), Kind::Text, true, QStringLiteral("personnel")},
                  revision()},
                 QStringLiteral("INSERT INTO employees (id, first_name, last_name, role, kind, revision_id) "
                                "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT(id) DO UPDATE SET first_name = "
                                "excluded.first_name, last_name = excluded.last_name, role = excluded.role, "
                                "kind = excluded.kind, revision_id = excluded.revision_id"),
                 QStringLiteral(" employés synchronisés.")});
    // A missing balance is stored as NULL, which stays distinct from a balance of 0. The revision
    // is set to 0 on insert and left alone on update.
    s.push_back(
        {QStringLiteral("balances"),
         {requiredId(QStringLiteral("student_id")), {QStringLiteral("balance"), Kind::Real, false}},
         QStringLiteral("INSERT INTO student_balances (student_id, balance, revision_id) VALUES ($1, $2, "
                        "0) ON CONFLICT(student_id) DO UPDATE SET balance = excluded.balance"),
         QStringLiteral(" soldes élèves (impayés) synchronisés.")});
    // A timetable row that a PENDING change names (an edit or a deletion
    // queued while the run was under way) is left as this terminal has it,
    // in the upsert itself: the server's older copy must not revert the edit
    // or bring the deleted row back. The change's own push settles it.
    s.push_back(
        {QStringLiteral("schedules"),
         {requiredId(), requiredId(QStringLiteral("class_id")), optionalId("matiere_id"), optionalId("enseignant_id"),
          optionalId("creneau_id"), optionalId("salle_id"), optionalId("annee_scolaire_id"), optionalText("teacher_name"),
          requiredText("subject_name"), optionalText("room_name"), requiredText("day_of_week"), requiredText("start_time"), requiredText("end_time"),
          revision()},
         QStringLiteral("INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, "
                        "salle_id, annee_scolaire_id, teacher_name, subject_name, room_name, day_of_week, "
                        "start_time, end_time, revision_id) SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9, "
                        "$10, $11, $12, $13, $14 WHERE NOT EXISTS (SELECT 1 FROM offline_mutations WHERE "
                        "status = 'PENDING' AND entity_type = 'schedule_seance' AND entity_id = $1) "
                        "ON CONFLICT(id) DO UPDATE SET class_id = "
                        "excluded.class_id, matiere_id = excluded.matiere_id, enseignant_id = "
                        "excluded.enseignant_id, creneau_id = excluded.creneau_id, salle_id = "
                        "excluded.salle_id, annee_scolaire_id = excluded.annee_scolaire_id, "
                        "teacher_name = excluded.teacher_name, subject_name = excluded.subject_name, "
                        "room_name = excluded.room_name, day_of_week = excluded.day_of_week, start_time "
                        "= excluded.start_time, end_time = excluded.end_time, revision_id = "
                        "excluded.revision_id"),
         QStringLiteral(" séances EDT synchronisées.")});
    // Has the same guard as the timetable rows, on its own entity type. While a change to this
    // slot is PENDING the SELECT gives no row, so neither the insert nor the update takes place.
    s.push_back(
        {QStringLiteral("schedule_creneaux"),
         {requiredId(), requiredText("libelle"), requiredText("heure_debut"), requiredText("heure_fin"), requiredText("type"),
          integer(QStringLiteral("ordre")), revision()},
         QStringLiteral("INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, type, ordre, "
                        "revision_id) SELECT $1, $2, $3, $4, $5, $6, $7 WHERE NOT EXISTS (SELECT 1 FROM "
                        "offline_mutations WHERE status = 'PENDING' AND entity_type = 'schedule_creneau' "
                        "AND entity_id = $1) ON CONFLICT(id) DO UPDATE SET libelle = excluded.libelle, heure_debut = excluded.heure_debut, heure_fin = "
                        "excluded.heure_fin, type = excluded.type, ordre = excluded.ordre, revision_id = "
                        "excluded.revision_id"),
         {}});
    // A missing active flag is stored as NULL, not 0; a present one is stored as 0 or 1.
    s.push_back(
        {QStringLiteral("schedule_salles"),
         {requiredId(), requiredText("nom"), optionalText("type"), {QStringLiteral("active"), Kind::Flag}, revision()},
         QStringLiteral("INSERT INTO schedule_salles (id, nom, type, active, revision_id) SELECT $1, $2, "
                        "$3, $4, $5 WHERE NOT EXISTS (SELECT 1 FROM offline_mutations WHERE status = "
                        "'PENDING' AND entity_type = 'schedule_salle' AND entity_id = $1) "
                        "ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, type = "
                        "excluded.type, active = excluded.active, revision_id = excluded.revision_id"),
         {}});
    // Unlike the rooms above, these rows are written without looking at pending changes.
    s.push_back(
        {QStringLiteral("schedule_matieres"),
         {requiredId(), requiredText("nom"), optionalText("code"), revision()},
         QStringLiteral("INSERT INTO schedule_matieres (id, nom, code, revision_id) VALUES ($1, $2, $3, "
                        "$4) ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, code = excluded.code, "
                        "revision_id = excluded.revision_id"),
         {}});
    s.push_back(
        {QStringLiteral("schedule_enseignants"),
         {requiredId(), requiredText("nom"), optionalText("prenom"), revision()},
         QStringLiteral("INSERT INTO schedule_enseignants (id, nom, prenom, revision_id) VALUES ($1, $2, "
                        "$3, $4) ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, prenom = "
                        "excluded.prenom, revision_id = excluded.revision_id"),
         {}});
    // The guard tests one fixed entity_id instead of the row's own, so a single PENDING
    // "plages-batch" change holds back every row of this section.
    s.push_back(
        {QStringLiteral("schedule_plages"),
         {requiredId(QStringLiteral("classe_id")), requiredText("classe"), requiredText("mode"), revision()},
         QStringLiteral("INSERT INTO schedule_plages (classe_id, classe, mode, revision_id) SELECT $1, "
                        "$2, $3, $4 WHERE NOT EXISTS (SELECT 1 FROM offline_mutations WHERE status = "
                        "'PENDING' AND entity_type = 'schedule_plage' AND entity_id = 'plages-batch') "
                        "ON CONFLICT(classe_id) DO UPDATE SET classe = excluded.classe, mode "
                        "= excluded.mode, revision_id = excluded.revision_id"),
         {}});
    return s;
}

// These steps run after the metadata has been written, so a database error in an earlier section
// or in the metadata keeps them from running.
std::vector<Section> makeSectionsAfterMetadata() {
    std::vector<Section> s;
    // A new event is inserted with is_synced 1, while an update of an existing one does not touch
    // that mark.
    s.push_back(
        {QStringLiteral("events"),
         {requiredId(), requiredText("title"), requiredText("type"), requiredText("date_start"), requiredText("date_end"), optionalText("description"),
          optionalText("lieu"), revision()},
         QStringLiteral("INSERT INTO school_events (id, title, type, date_start, date_end, description, "
                        "lieu, revision_id, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 1) ON "
                        "CONFLICT(id) DO UPDATE SET title = excluded.title, type = excluded.type, "
                        "date_start = excluded.date_start, date_end = excluded.date_end, description = "
                        "excluded.description, lieu = excluded.lieu, revision_id = excluded.revision_id"),
         QStringLiteral(" événements scolaires synchronisés.")});
    // A deadline without an amount is left out, whereas a missing paid_amount is stored as NULL.
    // Amounts sent as text are read too: "150.50" binds 150.5.
    s.push_back(
        {QStringLiteral("deadlines"),
         {requiredId(),
          requiredId(QStringLiteral("student_id")),
          requiredText("libelle"),
          {QStringLiteral("amount"), Kind::Real, true},
          {QStringLiteral("paid_amount"), Kind::Real, false},
          requiredText("due_date"),
          requiredText("status"),
          revision()},
         QStringLiteral("INSERT INTO payment_deadlines (id, student_id, libelle, amount, paid_amount, "
                        "due_date, status, revision_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON "
                        "CONFLICT(id) DO UPDATE SET student_id = excluded.student_id, libelle = "
                        "excluded.libelle, amount = excluded.amount, paid_amount = excluded.paid_amount, "
                        "due_date = excluded.due_date, status = excluded.status, revision_id = "
                        "excluded.revision_id"),
         QStringLiteral(" échéances de paiement synchronisées.")});
    // The recommended quantity is the one optional integer here; it and the mandatory flag become
    // NULL when missing.
    s.push_back(
        {QStringLiteral("supplies"),
         {requiredId(),
          requiredId(QStringLiteral("class_id")),
          requiredText("libelle"),
          integer(QStringLiteral("quantite_recommandee"), false),
          {QStringLiteral("est_obligatoire"), Kind::Flag},
          revision()},
         QStringLiteral("INSERT INTO school_supplies (id, class_id, libelle, quantite_recommandee, "
                        "est_obligatoire, revision_id) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT(id) "
                        "DO UPDATE SET class_id = excluded.class_id, libelle = excluded.libelle, "
                        "quantite_recommandee = excluded.quantite_recommandee, est_obligatoire = "
                        "excluded.est_obligatoire, revision_id = excluded.revision_id"),
         QStringLiteral(" fournitures scolaires synchronisées.")});
    // The label is looked for under two names. With libelle "" and nom "CP", the empty libelle
    // counts as absent and "CP" is stored; with both missing or empty, "Niveau" is.
    s.push_back(
        {QStringLiteral("preinscription_niveaux"),
         {requiredId(),
          optionalText("code"),
          {QStringLiteral("libelle"),
           Kind::Text,
           true,
           QStringLiteral("Niveau"),
           {QStringLiteral("libelle"), QStringLiteral("nom")},
           true},
          {QStringLiteral("revision_id"), Kind::Int, true, qint64(1)}},
         QStringLiteral(
             "INSERT INTO preinscription_niveaux (id, code, libelle, revision_id) VALUES ($1, $2, $3, "
             "$4) ON CONFLICT(id) DO UPDATE SET code = excluded.code, libelle = excluded.libelle, "
             "revision_id = excluded.revision_id"),
         QStringLiteral(" niveaux préinscription synchronisés.")});
    // Only canteen marks are kept from the school-life records; a mark that
    // is already here is left as it is.
    s.push_back(
        {QStringLiteral("offline_records"),
         {},
         QStringLiteral("INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu, "
                        "a_mange, is_synced) VALUES ($1, $2, $3, $4, $5, 1) ON CONFLICT(id) DO NOTHING"),
         QStringLiteral(" enregistrements vie scolaire synchronisés.")});
    // The field list stays empty because part of the values sit inside a nested payload. The array
    // built here must follow the statement's order: id, student, date, menu, eaten.
    s.back().build = [](const QJsonObject& item, bool& countSkip) -> std::optional<QJsonArray> {
        // Other record types and records naming no student are not ours to
        // keep; a canteen mark we cannot read is set aside with the warning.
        countSkip = false;
        // toString gives an empty string for anything that is not a string, so a record with an
        // odd or missing type is passed over quietly as well.
        if (item.value(QLatin1String("record_type")).toString() != QLatin1String("cantine_pointage"))
            return std::nullopt;
        const FieldRead student = readField(item.value(QLatin1String("student_id")), Kind::Id);
        if (student.state == FieldRead::State::Absent)
            return std::nullopt;
        countSkip = true;
        const FieldRead record = readField(item.value(QLatin1String("id")), Kind::Id);
        // A missing record id counts as invalid too: the id is the conflict key that keeps a
        // repeated pull from adding the same mark twice.
        if (student.state != FieldRead::State::Usable || record.state != FieldRead::State::Usable)
            return std::nullopt;
        QJsonValue payloadValue = item.value(QLatin1String("payload"));
        // The payload may come as an object or as JSON text holding one; text is parsed first so
        // that both forms are read the same way below.
        if (payloadValue.isString()) {
            if (auto parsed = runtime::parseJsonText(payloadValue.toString().toUtf8()))
                payloadValue = *parsed;
        }
        const QJsonObject payload = payloadValue.toObject();
        QJsonArray values{record.value, student.value};
        for (const char* key : {"date_repas", "menu"}) {
            const FieldRead text = readField(payload.value(QLatin1String(key)), Kind::Text);
            if (text.state == FieldRead::State::Unusable)
                return std::nullopt;
            // A missing date or menu is bound as an empty string, not NULL.
            values.append(text.state == FieldRead::State::Usable ? text.value : QJsonValue(QString()));
        }
        values.append(qint64(runtime::isTruthy(payload.value(QLatin1String("a_mange"))) ? 1 : 0));
        return values;
    };
    s.push_back(
        {QStringLiteral("class_seating"),
         {},
         QStringLiteral("INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, "
                        "is_synced) VALUES ($1, $2, $3, $4, $5, 1) ON CONFLICT(id) DO UPDATE SET row_num "
                        "= excluded.row_num, col_num = excluded.col_num, is_synced = 1"),
         QStringLiteral(" placements plan de classe synchronisés.")});
    // Builds the row by hand because its id is not in the answer but derived from two other
    // fields.
    s.back().build = [](const QJsonObject& item, bool& countSkip) -> std::optional<QJsonArray> {
        const FieldRead classId = readField(item.value(QLatin1String("class_id")), Kind::Id);
        const FieldRead studentId = readField(item.value(QLatin1String("student_id")), Kind::Id);
        // An entry lacking either id is skipped quietly; one whose ids or
        // position cannot be read is set aside with the warning.
        countSkip = classId.state == FieldRead::State::Unusable || studentId.state == FieldRead::State::Unusable;
        if (classId.state != FieldRead::State::Usable || studentId.state != FieldRead::State::Usable)
            return std::nullopt;
        countSkip = true;
        // Class "7" and student "42" give the id "7-42". The same pair gives the same id at every
        // pull, so a moved student updates the existing row instead of adding a second one.
        QJsonArray values{classId.value.toString() + QLatin1Char('-') + studentId.value.toString(), classId.value,
                          studentId.value};
        for (const char* key : {"row_num", "col_num"}) {
            const FieldRead position = readField(item.value(QLatin1String(key)), Kind::Int);
            if (position.state == FieldRead::State::Unusable)
                return std::nullopt;
            // A missing row or column number becomes 0, while one that cannot be read drops the
            // entry.
            values.append(position.state == FieldRead::State::Usable ? position.value : QJsonValue(qint64(0)));
        }
        return values;
    };
    return s;
}

// Built on first use and then shared by every pull. C++ makes this first initialisation
// thread-safe, and the list is const afterwards, so the build callbacks must not keep state
// between items.
const std::vector<Section>& sectionsBeforeMetadata() {
    static const std::vector<Section> s = makeSectionsBeforeMetadata();
    return s;
}
const std::vector<Section>& sectionsAfterMetadata() {
    static const std::vector<Section> s = makeSectionsAfterMetadata();
    return s;
}

// Upper bound on the statements given to one executeBatch call. A larger value means fewer batches
// but longer waits for screens that need to write.
constexpr qsizetype kStatementsPerTransaction = 5000;

const QString kMetadataUpsert = QStringLiteral("INSERT INTO sync_metadata (key, value) VALUES ($1, $2) ON "
                                               "CONFLICT(key) DO UPDATE SET value = excluded.value");

// Turns one section into its statements.
void planSection(PullPlan& plan, const Section& section, const QJsonObject& data) {
    // A section that is missing or null plans nothing, and what the database holds for it stays.
    // An empty list is different: it yields a step without statements that still logs a count of
    // 0.
    const QJsonValue raw = data.value(section.key);
    if (raw.isUndefined() || raw.isNull())
        return;
    PullPlan::Step step;
    step.key = section.key;
    // The problem is only recorded here; applyPullPlan gives the warning, and the other sections
    // go on as usual.
    if (!raw.isArray()) {
        step.notAList = true;
        plan.steps.push_back(std::move(step));
        return;
    }
    const QJsonArray items = raw.toArray();
    step.statements.reserve(items.size());
    for (const QJsonValue& entry : items) {
        // Starts true so that entries that are not objects, and items refused by readFields, are
        // counted. Only a build callback can turn it off for an item that is left out on purpose.
        bool countSkip = true;
        std::optional<QJsonArray> values;
        if (entry.isObject()) {
            values = section.build ? section.build(entry.toObject(), countSkip)
                                   : readFields(entry.toObject(), section.fields);
        }
        if (!values) {
            if (countSkip)
                ++step.skipped;
            continue;
        }
        step.statements.append({section.sql, *values});
    }
    // The figure is the number of items received, skipped ones included: 30 items of which 2 are
    // unreadable log 30 here and 2 in the warning.
    if (!section.logSuffix.isEmpty())
        step.logLine = QString::number(items.size()) + section.logSuffix;
    plan.steps.push_back(std::move(step));
}

// Plans one key of sync_metadata. A value that is missing, null or without a text form plans
// nothing, so the stored one stays in place. An empty string is a value and overwrites it.
void planMetadata(PullPlan& plan, const QString& key, const QJsonValue& value) {
    if (absent(value, false))
        return;
    // Stored as text whatever its JSON type, so the number 5 is kept as "5".
    const QJsonValue text = convert(value, Kind::Text);
    if (!text.isString())
        return;
    PullPlan::Step step;
    step.key = key;
    step.statements.append({kMetadataUpsert, QJsonArray{key, text}});
    plan.steps.push_back(std::move(step));
}

// The match is exact and case-sensitive; a value of another type never counts as revoked.
bool isRevoked(const QJsonValue& v) {
    return v.isString() && v.toString() == QLatin1String("revoked");
}

} // namespace

// Works on the body alone, without the database or the log, so everything worth reporting has to
// be carried in the plan.
PullPlan planPullAnswer(const QByteArray& body) {
    PullPlan plan;
    QString parseError;
    const auto parsed = runtime::parseJsonText(body, &parseError);
    if (!parsed) {
        plan.kind = PullOutcome::Kind::Failed;
        plan.error = QStringLiteral("Réponse du serveur illisible : %1").arg(parseError);
        return plan;
    }
    if (!parsed->isObject()) {
        plan.kind = PullOutcome::Kind::Failed;
        plan.error = QStringLiteral("Réponse de synchronisation invalide.");
        return plan;
    }
    const QJsonObject answer = parsed->toObject();
    const QJsonValue dataValue = answer.value(QLatin1String("data"));
    // toObject gives an empty object when "data" is missing or of another type, so the revocation
    // test below can look into it without a check first.
    const QJsonObject data = dataValue.toObject();
    // Comes before any section is planned, so a revoked terminal gets no rows even if the answer
    // carries some. The status is accepted at either level of the answer.
    if (isRevoked(answer.value(QLatin1String("terminal_status"))) ||
        isRevoked(data.value(QLatin1String("terminal_status")))) {
        plan.kind = PullOutcome::Kind::Revoked;
        return plan;
    }
    if (!dataValue.isObject()) {
        // A missing or null "data" is quiet, while another type, such as a list, is flagged for a
        // warning. Both return before the metadata is planned, so last_pull_at does not move.
        plan.dataIgnored = !dataValue.isUndefined() && !dataValue.isNull();
        return plan;
    }
    for (const Section& section : sectionsBeforeMetadata())
        planSection(plan, section, data);
    // With no edt_context the chain ends in Undefined, and planMetadata leaves the stored school
    // year as it is.
    planMetadata(
        plan, QStringLiteral("edt_annee_scolaire_id"),
        data.value(QLatin1String("edt_context")).toObject().value(QLatin1String("annee_scolaire_id")));
    // The time is the server's, not this machine's clock, and sits beside "data", not inside it.
    // It is written only once all the steps planned before it have gone through.
    planMetadata(plan, QStringLiteral("last_pull_at"), answer.value(QLatin1String("server_time")));
    for (const Section& section : sectionsAfterMetadata())
        planSection(plan, section, data);
    return plan;
}

// Runs the steps strictly in plan order and stops at the first database error. Batches that ran
// before the error are not undone here; every statement has an ON CONFLICT clause on its key, so a
// later pull can go over the same rows again.
PullOutcome applyPullPlan(const store::DbService& db, const PullPlan& plan) {
    // A failed or revoked plan goes straight back to the caller, with its error text, before any
    // database call.
    if (plan.kind != PullOutcome::Kind::Applied)
        return {plan.kind, plan.error};
    if (plan.dataIgnored)
        qCWarning(runtime::logPull).noquote() << "Champ « data » ignoré : ce n'est pas un objet.";
    for (const PullPlan::Step& step : plan.steps) {
        if (step.notAList) {
            qCWarning(runtime::logPull).noquote()
                << QStringLiteral("Section « %1 » ignorée : ce n'est pas une liste.").arg(step.key);
            continue;
        }
        // Given before the writes, so the warning is logged even when the section then fails.
        if (step.skipped > 0) {
            qCWarning(runtime::logPull).noquote()
                << QStringLiteral("%1 élément(s) invalide(s) ignoré(s) dans la section « %2 ».")
                       .arg(step.skipped)
                       .arg(step.key);
        }
        // Large sections go in slices so that the write lock is never held for
        // long: a screen that records something meanwhile waits a few
        // milliseconds, not the whole section.
        for (qsizetype from = 0; from < step.statements.size(); from += kStatementsPerTransaction) {
            try {
                // The last slice is simply shorter: 12000 statements run as 5000, 5000 and 2000. A
                // section without statements does not enter the loop at all.
                db.executeBatch(step.statements.mid(from, kStatementsPerTransaction));
            } catch (const host::HostError& e) {
                // The section's key is put before the message so that the caller can tell which
                // list was being written. Only HostError is turned into an outcome; other
                // exceptions pass through.
                return {PullOutcome::Kind::Failed, QStringLiteral("%1 : %2").arg(step.key, e.message())};
            }
        }
        // Reached only when all the slices of the section have run, so a section that failed
        // halfway logs no success line.
        if (!step.logLine.isEmpty())
            qCInfo(runtime::logPull).noquote() << step.logLine;
    }
    return {};
}

// Plans and applies in one call, both on the calling thread. A failure to read the body comes back
// the same way as a database failure, as an outcome of kind Failed.
PullOutcome applyPullAnswer(const store::DbService& db, const QByteArray& body) {
    return applyPullPlan(db, planPullAnswer(body));
}

} // namespace brevaro::sync
