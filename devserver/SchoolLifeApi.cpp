// Staff and school-life records: clock-in events, leave requests,
// substitutions and the six registers of the school-life office. Each change
// is checked field by field and stored in a table of its own, scoped to the
// caller's school; the tables and their statements are written from one
// description per entity type.

#include "devserver/Schema.h"
#include "devserver/ServerCore.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace devserver {

namespace {

// The kind of a field decides two things: its column type in columnType and its check in
// applySchoolLife. A new kind needs a case in the latter's switch, which has no default; without
// one no value would be appended, and the values after it would be bound to the wrong columns.
enum class Kind {
    Student,  // a student of the school, offline-created ones included; stored resolved
    Employee, // an employee of the school; stored resolved
    Date,     // YYYY-MM-DD
    Time,     // HH:MM, 24-hour
    Text,     // not blank once trimmed
    LongText, // at least 10 characters once trimmed
    Choice,   // one of the listed values
    Number,   // a number or null
    Flag,     // true or false
    Id,       // a non-empty text or a number, stored as text
};

// key is both the name read from the JSON payload and the column name in the table, so it must be
// a valid SQL identifier and differ from the shared columns. choices is consulted for Kind::Choice
// alone.
struct FieldRule {
    const char* key;
    Kind kind;
    QSet<QString> choices = {};
};

// One entry drives the table, the insert, the listing and the checks of a type, so these cannot
// drift apart. entityType is the name a change arrives under and the key of the SQL cache.
struct RecordType {
    const char* entityType;
    const char* table;
    // The entity id names an employee (stored as employee_id) instead of the
    // terminal's own id of the new row (stored as local_id).
    bool entityIsEmployee = false;
    // The order matters: columns, placeholders and bound values all follow it.
    QList<FieldRule> fields;
    // Checks across fields; an error text, or empty.
    std::function<QString(const QJsonObject&)> crossCheck = {};
};

// Built on the first call and unchanged afterwards, so pointers and references to its entries stay
// valid for the life of the program. A new entry gets its table from createSchoolLifeSchema;
// changed fields of an existing entry do not reach a table already on disk.
const QList<RecordType>& recordTypes() {
    static const QList<RecordType> types{
        {"employee_attendance",
         "employee_attendance_events",
         true,
         {{"date", Kind::Date},
          {"time", Kind::Time},
          {"type", Kind::Choice, {"IN", "OUT"}},
          {"employee_kind", Kind::Text}}},
        {"conge",
         "conges",
         false,
         {{"type",
           Kind::Choice,
           {"permission", "conge_maladie", "absence_autorisee", "formation", "mission"}},
          {"date_debut", Kind::Date},
          {"date_fin", Kind::Date},
          {"motif", Kind::LongText}},
         [](const QJsonObject& p) {
             // Both dates have passed the Date check by now. Year, month and day have a fixed
             // width, so comparing the text compares the days: 09 sorts before 10. Equal dates
             // pass, which allows a leave of one day.
             return p.value("date_fin").toString() < p.value("date_debut").toString()
                        ? QStringLiteral("date_fin doit être le même jour que date_debut ou après")
                        : QString();
         }},
        {"suppleance",
         "suppleances",
         false,
         {{"enseignant_absent_id", Kind::Employee},
          {"enseignant_remplacant_id", Kind::Employee},
          {"date", Kind::Date},
          {"motif", Kind::Text}},
         [](const QJsonObject& p) {
             // Both ids have been resolved before this runs, so neither side is empty. They are
             // compared as parsed ids rather than as raw JSON values.
             return idFromJson(p.value("enseignant_absent_id")) ==
                            idFromJson(p.value("enseignant_remplacant_id"))
                        ? QStringLiteral("l'enseignant remplaçant doit être différent de l'enseignant absent")
                        : QString();
         }},
        {"signalement",
         "signalements",
         false,
         {{"student_id", Kind::Student},
          {"type", Kind::Choice, {"relance_bloquee", "absence_sensible", "litige", "autre"}},
          {"description", Kind::LongText},
          {"date", Kind::Date}}},
        {"attendance_justification",
         "absence_justifications",
         false,
         {{"attendance_id", Kind::Id},
          {"student_id", Kind::Student},
          {"date", Kind::Date},
          {"motif", Kind::Text}}},
        {"sortie_anticipee",
         "sorties_anticipees",
         false,
         {{"student_id", Kind::Student},
          {"personne_retrait_nom", Kind::Text},
          {"personne_retrait_lien",
           Kind::Choice,
           {"Parent (Père/Mère)", "Tuteur légal", "Chauffeur mandaté", "Oncle/Tante",
            "Autre adulte autorisé"}},
          {"motif", Kind::Text},
          {"heure_sortie", Kind::Time}}},
        {"billet_reprise",
         "billets_reprise",
         false,
         {{"student_id", Kind::Student},
          {"date_reprise", Kind::Date},
          {"motif", Kind::Text},
          {"conditions_reprise",
           Kind::Choice,
           {"Admis en classe sans restriction", "Admis sous réserve de mot écrit des parents",
            "Admis avec convocation parent ultérieure", "Admis pour devoir sur table"}}}},
        {"infirmerie_visite",
         "infirmerie_visites",
         false,
         {{"student_id", Kind::Student},
          {"heure_arrivee", Kind::Time},
          {"symptomes", Kind::Text},
          {"soins_administres", Kind::Text},
          {"decision",
           Kind::Choice,
           {"retour_classe", "repos_infirmerie", "retour_domicile", "evacuation_urgence"}},
          {"temperature", Kind::Number},
          {"contact_parent_appele", Kind::Flag}}},
        {"internat_pointage",
         "internat_pointages",
         false,
         {{"student_id", Kind::Student},
          {"numero_chambre", Kind::Text},
          {"date_nuit", Kind::Date},
          {"statut", Kind::Choice, {"present", "permission_weekend", "infirmerie", "absent_injustifie"}}}},
    };
    return types;
}

// Null for an unknown type. Otherwise the pointer leads into the static list, so the caller
// neither owns nor frees it.
const RecordType* recordType(const QString& entityType) {
    for (const RecordType& t : recordTypes()) {
        if (entityType == QLatin1String(t.entityType))
            return &t;
    }
    return nullptr;
}

QByteArray entityColumn(const RecordType& t) {
    return t.entityIsEmployee ? "employee_id" : "local_id";
}

// Columns every table shares, then the payload's fields.
QList<QByteArray> columnsOf(const RecordType& t) {
    // sqlOf selects in this order and controlRecords reads the results back by index, so both must
    // keep using this list.
    QList<QByteArray> columns{"id", "school_id", "user_id", "client_mutation_id", entityColumn(t)};
    for (const FieldRule& f : t.fields)
        columns << f.key;
    return columns;
}

// Students, employees and flags are stored as integers, the first two as resolved server ids.
// Number is the one kind whose column may be NULL, because its check accepts null. The remaining
// kinds are text.
QByteArray columnType(Kind kind) {
    switch (kind) {
    case Kind::Student:
    case Kind::Employee:
    case Kind::Flag:
        return "INTEGER NOT NULL";
    case Kind::Number:
        return "REAL";
    default:
        return "TEXT NOT NULL";
    }
}

// The table, insert and listing of a type, written once from its
// description (names from the constants above, never from a request).
struct RecordSql {
    QByteArray create;
    QByteArray insert;
    QByteArray select;
};

// The SQL of all types is built together on the first call and then kept. The type must be one
// from recordTypes(), as the lookup at the end does not handle a missing entry.
const RecordSql& sqlOf(const RecordType& t) {
    static const QHash<QString, RecordSql> all = [] {
        QHash<QString, RecordSql> out;
        for (const RecordType& type : recordTypes()) {
            RecordSql sql;
            // UNIQUE on client_mutation_id means a second insert of the same change fails instead
            // of adding a second row.
            sql.create = QByteArray("CREATE TABLE IF NOT EXISTS ") + type.table +
                         " (id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
                         "client_mutation_id TEXT NOT NULL UNIQUE, " +
                         entityColumn(type) +
                         (type.entityIsEmployee ? " INTEGER NOT NULL" : " TEXT NOT NULL");
            // id is left out because SQLite assigns an INTEGER PRIMARY KEY itself.
            QByteArray names = "school_id, user_id, client_mutation_id, " + entityColumn(type);
            QByteArray marks = "?1, ?2, ?3, ?4";
            // The four shared values take ?1 to ?4, and the increment comes before use, so the
            // first field gets ?5. The four fields of "suppleance" thus take ?5 to ?8.
            int n = 4;
            for (const FieldRule& f : type.fields) {
                sql.create += QByteArray(", ") + f.key + ' ' + columnType(f.kind);
                names += QByteArray(", ") + f.key;
                marks += ", ?" + QByteArray::number(++n);
            }
            sql.create += ')';
            sql.insert = QByteArray("INSERT INTO ") + type.table + " (" + names + ") VALUES (" + marks + ')';
            sql.select = "SELECT " + columnsOf(type).join(", ") + " FROM " + type.table + " ORDER BY id";
            out.insert(QString::fromLatin1(type.entityType), sql);
        }
        return out;
    }();
    // find gives access to the stored entry itself. QHash::value() would return a copy, and the
    // returned reference would then dangle.
    return all.find(QString::fromLatin1(t.entityType)).value();
}

bool isIsoDay(const QJsonValue& v) {
    // Qt's ISO parsing can accept a date followed by a time, so the length check limits the text
    // to the day alone. isValid then rejects days that do not exist, such as 30 February.
    return v.isString() && v.toString().size() == 10 &&
           QDate::fromString(v.toString(), Qt::ISODate).isValid();
}

bool isClockTime(const QJsonValue& v) {
    // Two digits are required on both sides: "07:05" and "23:59" pass, "7:05" and "24:00" do not.
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return v.isString() && hhmm.match(v.toString()).hasMatch();
}

// A server id sent as a number, or a terminal's id as text.
bool isId(const QJsonValue& v) {
    return (v.isString() && !v.toString().trimmed().isEmpty()) || v.isDouble();
}

QString idText(const QJsonValue& v) {
    // The cast to an integer matters: QString::number on a double keeps six significant digits,
    // which would turn 1234567 into "1.23457e+06". Call isId first, since a null or a boolean
    // would come out as "0" here.
    return v.isString() ? v.toString().trimmed() : QString::number(qint64(v.toDouble()));
}

} // namespace

void createSchoolLifeSchema(Database& db) {
    for (const RecordType& t : recordTypes())
        db.exec(sqlOf(t).create.constData());
}

bool ServerCore::isSchoolLifeChange(const QString& entityType) {
    // applySchoolLife dereferences the same lookup without a test, so a change may go there only
    // when this returns true.
    return recordType(entityType) != nullptr;
}

std::optional<qint64> ServerCore::resolveEmployee(qint64 schoolId, const QJsonValue& id) {
    // An id that does not parse, an unknown employee and an employee of another school all give
    // the same empty result.
    const std::optional<qint64> n = idFromJson(id);
    if (n &&
        m_db.scalar("SELECT COUNT(*) FROM employees WHERE id = ?1 AND school_id = ?2", {*n, schoolId}) > 0)
        return n;
    return std::nullopt;
}

// Returns an empty string when the change is stored, otherwise the reason for the refusal. Each
// check comes before the first write, so a refused change leaves no row behind. The first field
// that fails ends the checks, in the order of the type's description.
QString ServerCore::applySchoolLife(const Caller& caller, const QString& entityType, const QString& entityId,
                                    const QJsonObject& p, const QString& cmid) {
    const RecordType& type = *recordType(entityType);
    QVariant entity = entityId.trimmed();
    if (type.entityIsEmployee) {
        const std::optional<qint64> employee = resolveEmployee(caller.schoolId, entityId);
        if (!employee)
            return QStringLiteral("employé inconnu dans cet établissement");
        entity = *employee;
    } else if (entityId.trimmed().isEmpty()) {
        return QStringLiteral("entity_id (identifiant local de l'enregistrement) manquant");
    }

    // These four match ?1 to ?4 of the insert. Each field below must then append exactly one value
    // or return.
    QVariantList values{caller.schoolId, caller.userId, cmid, entity};
    QVariant resolvedStudent;
    for (const FieldRule& f : type.fields) {
        const QJsonValue v = p.value(f.key);
        const QString key = QString::fromLatin1(f.key);
        switch (f.kind) {
        case Kind::Student: {
            // isId is tested first so that a missing or null value is refused rather than looked
            // up as "0".
            const std::optional<qint64> student =
                isId(v) ? resolveStudent(caller.schoolId, idText(v)) : std::nullopt;
            if (!student)
                return QStringLiteral("%1 : élève inconnu dans cet établissement").arg(key);
            values << *student;
            resolvedStudent = *student;
            break;
        }
        case Kind::Employee: {
            const std::optional<qint64> employee = resolveEmployee(caller.schoolId, v);
            if (!employee)
                return QStringLiteral("%1 : employé inconnu dans cet établissement").arg(key);
            values << *employee;
            break;
        }
        case Kind::Date:
            if (!isIsoDay(v))
                return QStringLiteral("%1 doit être une date AAAA-MM-JJ").arg(key);
            values << v.toString();
            break;
        case Kind::Time:
            if (!isClockTime(v))
                return QStringLiteral("%1 doit être une heure HH:MM").arg(key);
            values << v.toString();
            break;
        case Kind::Text:
            // Trimming serves the test only; the text is stored as it was sent, outer spaces
            // included.
            if (!v.isString() || v.toString().trimmed().isEmpty())
                return QStringLiteral("%1 est obligatoire").arg(key);
            values << v.toString();
            break;
        case Kind::LongText:
            // Outer spaces do not count towards the ten: "  absent  " has six characters and is
            // refused.
            if (!v.isString() || v.toString().trimmed().size() < 10)
                return QStringLiteral("%1 doit contenir au moins 10 caractères").arg(key);
            values << v.toString();
            break;
        case Kind::Choice:
            if (!v.isString() || !f.choices.contains(v.toString()))
                return QStringLiteral("%1 : valeur inconnue").arg(key);
            values << v.toString();
            break;
        case Kind::Number:
            // A missing key is undefined in Qt's JSON, not null, so the field must be present even
            // when there is no value to give.
            if (!v.isNull() && !v.isDouble())
                return QStringLiteral("%1 doit être un nombre ou null").arg(key);
            values << (v.isNull() ? QVariant() : QVariant(v.toDouble()));
            break;
        case Kind::Flag:
            if (!v.isBool())
                return QStringLiteral("%1 doit valoir true ou false").arg(key);
            values << (v.toBool() ? 1 : 0);
            break;
        case Kind::Id:
            if (!isId(v))
                return QStringLiteral("%1 est obligatoire").arg(key);
            // Only the form of the id is checked here; it is not looked up in another table.
            values << idText(v);
            break;
        }
    }
    // Runs after the loop, so the check can rely on fields that are present and well formed. Types
    // without one leave the function empty, which tests as false.
    if (type.crossCheck) {
        const QString why = type.crossCheck(p);
        if (!why.isEmpty())
            return why;
    }

    Statement insert = m_db.prepare(sqlOf(type).insert.constData());
    // Placeholders count from 1 and the list from 0, hence i + 1.
    for (int i = 0; i < values.size(); ++i)
        insert.bind(i + 1, values.at(i));
    insert.run();

    // The payload may name the student by a terminal's local id while attendances holds the server
    // id, so the update uses the resolved one. It covers all matching slots of the day, not just
    // the mark in attendance_id. Rows already justified no longer match, so their revision is not
    // raised again.
    if (entityType == QLatin1String("attendance_justification")) {
        // The student's absent marks of that day become justified, with a
        // new revision so that the next pull carries them; a justification
        // whose mark never reached the server is kept all the same.
        m_db.prepare("UPDATE attendances SET statut = 'JUSTIFIED', revision_id = revision_id + 1 "
                     "WHERE school_id = ?1 AND student_id = ?2 AND date = ?3 AND lower(statut) = 'absent'")
            .bindAll({caller.schoolId, resolvedStudent, p.value("date").toString()})
            .run();
    }
    return {};
}

Response ServerCore::controlRecords(Context& c) {
    const RecordType* type = recordType(c.params.value(0));
    if (!type)
        return Response::error(404, QStringLiteral("Type d'enregistrement inconnu."),
                               QStringLiteral("not_found"));
    // Built from the same list as the select, so column i of a row carries the name at index i.
    const QList<QByteArray> columns = columnsOf(*type);
    QJsonArray out;
    Statement st = m_db.prepare(sqlOf(*type).select.constData());
    while (st.next()) {
        QJsonObject row;
        for (int i = 0; i < columns.size(); ++i)
            row.insert(QString::fromLatin1(columns.at(i)), st.json(i));
        out.append(row);
    }
    // A type without records still succeeds, with an empty array as data.
    return Response::json({{"success", true}, {"data", out}});
}

} // namespace devserver
