// The calendar, notices, delegations and pupil services: the changes that
// terminals queue for them, checked and applied into the server's tables.

#include "devserver/Schema.h"
#include "devserver/ServerCore.h"

#include <QSet>

namespace devserver {

namespace {

// IF NOT EXISTS lets this script run again on a file that already has the tables. Dates are kept
// as YYYY-MM-DD text, so comparing them as text follows the calendar. Each id is a primary key on
// its own, without the school, so two schools cannot hold the same id in one table.
const char* const kServicesSchema = R"SQL(
CREATE TABLE IF NOT EXISTS announcements (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, titre TEXT NOT NULL, contenu TEXT NOT NULL,
  type TEXT NOT NULL, audience TEXT NOT NULL, date_publication TEXT NOT NULL, user_id INTEGER NOT NULL);
-- A delegation is active from date_debut to date_fin, both included; the
-- cashier's delegated lists need an active `recouvrement` or `wave` one.
CREATE TABLE IF NOT EXISTS delegations (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, employee_id INTEGER NOT NULL REFERENCES employees(id),
  type_delegation TEXT NOT NULL, date_debut TEXT NOT NULL, date_fin TEXT NOT NULL, motif TEXT NOT NULL,
  granted_by INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS transport_rides (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  ligne_bus TEXT NOT NULL, arret TEXT NOT NULL, type_trajet TEXT NOT NULL, date_trajet TEXT NOT NULL,
  est_present INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS book_loans (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  titre_livre TEXT NOT NULL, code_isbn_ou_cote TEXT NOT NULL, date_emprunt TEXT NOT NULL,
  date_retour_prevue TEXT NOT NULL, statut TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS supply_distributions (
  id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  supply_id INTEGER NOT NULL REFERENCES supplies(id), date_remise TEXT NOT NULL, est_complet INTEGER NOT NULL,
  remarque TEXT);
)SQL";

// Files written before event and canteen ids were text: the tables are
// rebuilt with their rows, the old ids written as text.
void giveTextIds(Database& db, const char* table, const char* rebuild) {
    Statement st = db.prepare("SELECT type FROM pragma_table_info(?1) WHERE name = 'id'");
    st.bind(1, QString::fromLatin1(table));
    // No row means the table or its id column does not exist, and there is nothing to convert.
    // Once rebuilt, the column reads TEXT, so later starts stop here and the rebuild happens once
    // per file.
    if (!st.next() || st.text(0).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
        return;
    // Rename, copy and drop must succeed together. If a statement of the script throws, the
    // destructor of tx rolls back and the old table keeps its name and rows. SQLite does not nest
    // BEGIN, so the caller must not hold a transaction already.
    Transaction tx(db);
    db.exec(rebuild);
    tx.commit();
}

// Gives an empty text for a missing key or a value that is not a string, so it cannot report bad
// input. The checks below have to pass before its result is stored.
QString text(const QJsonObject& p, const char* key) {
    return p.value(QLatin1String(key)).toString();
}

// What the payload must hold; each returns the refusal, empty when it holds.
QString required(const QJsonObject& p, const char* key) {
    // A text made of blanks counts as missing. Only the test trims: the payload keeps its blanks,
    // and a caller that wants them gone must trim again when it stores the value.
    const QJsonValue v = p.value(QLatin1String(key));
    if (!v.isString() || v.toString().trimmed().isEmpty())
        return QStringLiteral("%1 est obligatoire").arg(QLatin1String(key));
    return {};
}
QString textOrNull(const QJsonObject& p, const char* key) {
    // A missing key yields an undefined value, which is neither string nor null, so it is refused
    // too: the terminal has to send the key, with null when it has nothing to say.
    const QJsonValue v = p.value(QLatin1String(key));
    if (!v.isString() && !v.isNull())
        return QStringLiteral("%1 doit être un texte ou null").arg(QLatin1String(key));
    return {};
}
// Unlike required(), this accepts an empty text; null and a missing key are refused, which suits
// columns declared NOT NULL.
QString plainText(const QJsonObject& p, const char* key) {
    if (!p.value(QLatin1String(key)).isString())
        return QStringLiteral("%1 doit être un texte").arg(QLatin1String(key));
    return {};
}
// The match is exact, including case: with the code "matin" in the set, "Matin" is refused.
QString oneOf(const QJsonObject& p, const char* key, const QSet<QString>& codes) {
    const QJsonValue v = p.value(QLatin1String(key));
    if (!v.isString() || !codes.contains(v.toString()))
        return QStringLiteral("%1 inconnu").arg(QLatin1String(key));
    return {};
}
QString isoDate(const QJsonObject& p, const char* key) {
    if (!isIsoDate(p.value(QLatin1String(key))))
        return QStringLiteral("%1 doit être une date AAAA-MM-JJ").arg(QLatin1String(key));
    return {};
}
// Text comparison is enough for YYYY-MM-DD: "2024-09-30" sorts before "2024-10-01". Equal dates
// pass, so a period may last a single day. Badly written dates are left to isoDate(), which must
// stand earlier in the list so that its message wins.
QString period(const QJsonObject& p, const char* start, const char* end) {
    if (text(p, end) < text(p, start))
        return QStringLiteral("%1 ne peut pas précéder %2").arg(QLatin1String(end), QLatin1String(start));
    return {};
}
// Numbers and texts such as 1 or "true" are refused; only a JSON boolean passes.
QString boolean(const QJsonObject& p, const char* key) {
    if (!p.value(QLatin1String(key)).isBool())
        return QStringLiteral("%1 doit valoir true ou false").arg(QLatin1String(key));
    return {};
}
// The first refusal of a list of checks.
QString firstOf(std::initializer_list<QString> checks) {
    // The checks have all been evaluated by the time this loop runs, the database lookup included,
    // so each must cope with input that another one refuses. The order of the list only decides
    // which refusal the terminal sees.
    for (const QString& c : checks)
        if (!c.isEmpty())
            return c;
    return {};
}

// An invalid QVariant is what Statement::bind turns into SQL NULL, so null in the payload becomes
// NULL in the column.
QVariant orNull(const QJsonObject& p, const char* key) {
    const QJsonValue v = p.value(QLatin1String(key));
    return v.isString() ? QVariant(v.toString()) : QVariant();
}

} // namespace

// Adds the tables of this topic, then converts the ids of two tables it does not create itself. If
// events or cantine does not exist yet, its conversion is skipped without error.
void createServicesSchema(Database& db) {
    db.exec(kServicesSchema);
    // The copy carries revision_id over, so existing events keep their revision. The default of 1
    // is still needed, because the insert for new events does not name that column.
    giveTextIds(
        db, "events",
        "ALTER TABLE events RENAME TO events_integer_ids;"
        "CREATE TABLE events (id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, title TEXT NOT "
        "NULL, type TEXT NOT NULL, date_start TEXT NOT NULL, date_end TEXT NOT NULL, description TEXT, lieu "
        "TEXT, revision_id INTEGER NOT NULL DEFAULT 1);"
        "INSERT INTO events SELECT CAST(id AS TEXT), school_id, title, type, date_start, date_end, "
        "description, lieu, revision_id FROM events_integer_ids;"
        "DROP TABLE events_integer_ids;");
    // An index belongs to its table and goes away with the old one, so the script has to create it
    // again on the rebuilt table.
    giveTextIds(
        db, "cantine",
        "DROP INDEX IF EXISTS idx_cantine_school;"
        "ALTER TABLE cantine RENAME TO cantine_integer_ids;"
        "CREATE TABLE cantine (id TEXT PRIMARY KEY NOT NULL, school_id INTEGER NOT NULL, student_id INTEGER "
        "NOT NULL REFERENCES students(id), date_repas TEXT NOT NULL, menu TEXT NOT NULL, a_mange INTEGER NOT "
        "NULL);"
        "INSERT INTO cantine SELECT CAST(id AS TEXT), school_id, student_id, date_repas, menu, a_mange FROM "
        "cantine_integer_ids;"
        "DROP TABLE cantine_integer_ids;"
        "CREATE INDEX idx_cantine_school ON cantine(school_id);");
}

// Checks nothing itself: a caller has to make sure of the employee, the type and the dates first.
// An id already in the table breaks the primary key and comes out of run() as an SqlError, not as
// a refusal text.
void grantDelegation(Database& db, const Delegation& d) {
    db.prepare("INSERT INTO delegations (id, school_id, employee_id, type_delegation, date_debut, date_fin, motif, "
               "granted_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bindAll({d.id, d.schoolId, d.employeeId, d.type, d.start, d.end, d.reason, d.grantedBy})
        .run();
}

// There are three outcomes: nullopt when the pair belongs to another topic, a non-empty text when
// the change is refused, and an empty text once it is stored. Each branch finishes its checks
// before its single INSERT, so a refusal leaves no row behind.
std::optional<QString> ServerCore::applyServiceChange(const Caller& caller, const QString& entityType,
                                                      const QString& action, const QString& entityId,
                                                      const QJsonObject& p) {
    // Type and action are looked up together, so a known type with a foreign action, such as
    // annonce/CREATE_DELEGATION, is not taken here. The branches below can then test the type
    // alone.
    const QString pair = entityType + QLatin1Char('/') + action;
    static const QSet<QString> pairs = {"school_event/CREATE_SCHOOL_EVENT",
                                        "annonce/CREATE_ANNONCE",
                                        "delegation/CREATE_DELEGATION",
                                        "cantine_pointage/RECORD_CANTINE_POINTAGE",
                                        "transport_pointage/RECORD_TRANSPORT_POINTAGE",
                                        "book_loan/RECORD_BOOK_LOAN",
                                        "supply_distribution/DISTRIBUTE_SUPPLIES"};
    if (!pairs.contains(pair))
        return std::nullopt;

    // Every record is kept under the id its terminal gave it.
    const QString id = entityId.trimmed();
    // The limit applies after trimming: 100 characters pass, 101 are refused, and an id made of
    // blanks counts as missing.
    if (id.isEmpty() || id.size() > 100)
        return QStringLiteral("entity_id (identifiant de l'enregistrement) manquant ou invalide");
    // Accepts the student as text or as a number. The number 12 becomes "12", so both forms go
    // through the same lookup within the caller's school. Null, a boolean or a missing key gives
    // nullopt.
    const auto student = [&]() -> std::optional<qint64> {
        const QJsonValue v = p.value(QLatin1String("student_id"));
        if (v.isString())
            return resolveStudent(caller.schoolId, v.toString());
        if (const std::optional<qint64> n = idFromJson(v))
            return resolveStudent(caller.schoolId, QString::number(*n));
        return std::nullopt;
    };
    // Looks the id up before the insert, so that a repeated id gets a readable refusal instead of
    // a primary key exception. The query has no school filter because the key has none either.
    const auto taken = [&](const char* sql) {
        return m_db.scalar(sql, {id}) > 0 ? QStringLiteral("identifiant d'enregistrement déjà utilisé")
                                          : QString();
    };
    // Gives 0 or 1 for an INTEGER column. A value that is not a boolean would silently read as 0,
    // hence the boolean() check on the same key beforehand.
    const auto bit = [&](const char* key) { return p.value(QLatin1String(key)).toBool() ? 1 : 0; };
    static const QString unknownStudent = QStringLiteral("élève inconnu dans cet établissement");

    if (entityType == QLatin1String("school_event")) {
        static const QSet<QString> types = {"examen", "reunion", "ferie", "vacances", "pedagogique", "autre"};
        // The two dates are checked before their order, and the id comes last, so the terminal
        // first hears about the fields it can correct.
        if (QString why =
                firstOf({required(p, "title"), oneOf(p, "type", types), isoDate(p, "date_start"),
                         isoDate(p, "date_end"), period(p, "date_start", "date_end"), textOrNull(p, "lieu"),
                         textOrNull(p, "description"), taken("SELECT COUNT(*) FROM events WHERE id = ?1")});
            !why.isEmpty())
            return why;
        // Only the title is stored trimmed; the optional texts are kept as sent, or as NULL.
        m_db.prepare(
                "INSERT INTO events (id, school_id, title, type, date_start, date_end, description, lieu) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
            .bindAll({id, caller.schoolId, text(p, "title").trimmed(), text(p, "type"), text(p, "date_start"),
                      text(p, "date_end"), orNull(p, "description"), orNull(p, "lieu")})
            .run();
        return QString();
    }
    if (entityType == QLatin1String("annonce")) {
        static const QSet<QString> types = {"information", "urgent", "pedagogique", "evenement"};
        static const QSet<QString> audiences = {"tous", "enseignants", "parents", "eleves"};
        if (QString why = firstOf({required(p, "titre"), required(p, "contenu"), oneOf(p, "type", types),
                                   oneOf(p, "audience", audiences), isoDate(p, "date_publication"),
                                   taken("SELECT COUNT(*) FROM announcements WHERE id = ?1")});
            !why.isEmpty())
            return why;
        m_db.prepare(
                "INSERT INTO announcements (id, school_id, titre, contenu, type, audience, date_publication, "
                "user_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
            .bindAll({id, caller.schoolId, text(p, "titre"), text(p, "contenu"), text(p, "type"),
                      text(p, "audience"), text(p, "date_publication"), caller.userId})
            .run();
        return QString();
    }
    if (entityType == QLatin1String("delegation")) {
        static const QSet<QString> perimeters = {"caisse", "recouvrement", "negociation", "admission",
                                                 "pedagogie"};
        const std::optional<qint64> employee = idFromJson(p.value(QLatin1String("employee_id")));
        // The test on the optional comes first, so it is dereferenced only when an id was read.
        // Filtering by school keeps an employee of another school from being named.
        if (!employee || m_db.scalar("SELECT COUNT(*) FROM employees WHERE id = ?1 AND school_id = ?2",
                                     {*employee, caller.schoolId}) == 0)
            return QStringLiteral("collaborateur inconnu dans cet établissement");
        if (QString why =
                firstOf({oneOf(p, "type_delegation", perimeters), isoDate(p, "date_debut"),
                         isoDate(p, "date_fin"), period(p, "date_debut", "date_fin"), required(p, "motif"),
                         taken("SELECT COUNT(*) FROM delegations WHERE id = ?1")});
            !why.isEmpty())
            return why;
        // The outbox does not say who wrote the row: the pushing user is recorded, not judged.
        grantDelegation(m_db, {.id = id,
                               .schoolId = caller.schoolId,
                               .employeeId = *employee,
                               .type = text(p, "type_delegation"),
                               .start = text(p, "date_debut"),
                               .end = text(p, "date_fin"),
                               .reason = text(p, "motif"),
                               .grantedBy = caller.userId});
        return QString();
    }

    // The pupil services name a student of the school.
    const std::optional<qint64> pupil = student();
    // Only the types left at this point carry a student, which is why the lookup waits until here.
    // It precedes the field checks, so an unknown student is reported before a bad date, and the
    // branches below may dereference pupil freely.
    if (!pupil)
        return unknownStudent;
    if (entityType == QLatin1String("cantine_pointage")) {
        // The menu may be empty but must be a text, since its column does not take NULL.
        if (QString why = firstOf({isoDate(p, "date_repas"), plainText(p, "menu"), boolean(p, "a_mange"),
                                   taken("SELECT COUNT(*) FROM cantine WHERE id = ?1")});
            !why.isEmpty())
            return why;
        m_db.prepare("INSERT INTO cantine (id, school_id, student_id, date_repas, menu, a_mange) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .bindAll({id, caller.schoolId, *pupil, text(p, "date_repas"), text(p, "menu"), bit("a_mange")})
            .run();
        return QString();
    }
    if (entityType == QLatin1String("transport_pointage")) {
        // The bus line is compulsory, while the stop may be an empty text.
        if (QString why = firstOf({required(p, "ligne_bus"), plainText(p, "arret"),
                                   oneOf(p, "type_trajet", {"matin", "soir"}), isoDate(p, "date_trajet"),
                                   boolean(p, "est_present"),
                                   taken("SELECT COUNT(*) FROM transport_rides WHERE id = ?1")});
            !why.isEmpty())
            return why;
        m_db.prepare("INSERT INTO transport_rides (id, school_id, student_id, ligne_bus, arret, type_trajet, "
                     "date_trajet, est_present) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
            .bindAll({id, caller.schoolId, *pupil, text(p, "ligne_bus"), text(p, "arret"),
                      text(p, "type_trajet"), text(p, "date_trajet"), bit("est_present")})
            .run();
        return QString();
    }
    if (entityType == QLatin1String("book_loan")) {
        // A loan can only be recorded as running: "en_cours" is the one status accepted. The
        // return date may equal the loan date but not come before it.
        if (QString why = firstOf(
                {required(p, "titre_livre"), required(p, "code_isbn_ou_cote"), isoDate(p, "date_emprunt"),
                 isoDate(p, "date_retour_prevue"), period(p, "date_emprunt", "date_retour_prevue"),
                 oneOf(p, "statut", {"en_cours"}), taken("SELECT COUNT(*) FROM book_loans WHERE id = ?1")});
            !why.isEmpty())
            return why;
        m_db.prepare("INSERT INTO book_loans (id, school_id, student_id, titre_livre, code_isbn_ou_cote, "
                     "date_emprunt, date_retour_prevue, statut) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
            .bindAll({id, caller.schoolId, *pupil, text(p, "titre_livre"), text(p, "code_isbn_ou_cote"),
                      text(p, "date_emprunt"), text(p, "date_retour_prevue"), text(p, "statut")})
            .run();
        return QString();
    }
    // supply_distribution
    const std::optional<qint64> supply = idFromJson(p.value(QLatin1String("supply_id")));
    // No type test guards this last part; it relies on the set of pairs at the top. A pair added
    // to that set without its own branch would end up here and be treated as a supply
    // distribution.
    if (!supply || m_db.scalar("SELECT COUNT(*) FROM supplies WHERE id = ?1 AND school_id = ?2",
                               {*supply, caller.schoolId}) == 0)
        return QStringLiteral("fourniture inconnue dans cet établissement");
    // The remark must be present in the payload, as a text or as null.
    if (QString why =
            firstOf({isoDate(p, "date_remise"), boolean(p, "est_complet"), textOrNull(p, "remarque"),
                     taken("SELECT COUNT(*) FROM supply_distributions WHERE id = ?1")});
        !why.isEmpty())
        return why;
    // Values are bound by position, so the list must follow the column order: the student is ?3
    // and the supply ?4, both plain integers that could be swapped unnoticed.
    m_db.prepare("INSERT INTO supply_distributions (id, school_id, student_id, supply_id, date_remise, "
                 "est_complet, "
                 "remarque) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bindAll({id, caller.schoolId, *pupil, *supply, text(p, "date_remise"), bit("est_complet"),
                  orNull(p, "remarque")})
        .run();
    return QString();
}

} // namespace devserver
