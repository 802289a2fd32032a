// Teaching changes pushed by the terminals: grades, the class logbook, exam
// results, class councils and seating plans. Each is checked strictly: a
// refusal names the field, and the push then keeps nothing of the request.

#include "devserver/Schema.h"
#include "devserver/ServerCore.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

namespace devserver {

namespace {

// Checks the teaching changes a terminal pushes and writes the accepted ones to the database.
// applyTeaching joins the entity type and the action into one key and hands the payload to the
// apply method for that pair. That method tests the fields in turn, returns a refusal text at the
// first bad one, and returns an empty text once its rows are written. Checks come before the first
// write, so a refusal leaves the tables as they were. createTeachingSchema has to run first, since
// the statements name its tables. The helpers in the unnamed namespace hold the shared field
// rules.
const char* const kTeachingSchema = R"SQL(
CREATE TABLE IF NOT EXISTS grades (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, student_id INTEGER NOT NULL REFERENCES students(id),
  subject TEXT NOT NULL, score REAL NOT NULL, max_score REAL NOT NULL, date TEXT NOT NULL,
  UNIQUE (student_id, subject, date));
CREATE INDEX IF NOT EXISTS idx_grades_school ON grades(school_id);
CREATE TABLE IF NOT EXISTS cahier_texte (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, local_id TEXT NOT NULL,
  class_id INTEGER NOT NULL REFERENCES classes(id), matiere TEXT NOT NULL, date_cours TEXT NOT NULL,
  titre_lecon TEXT NOT NULL, contenu_seance TEXT NOT NULL, devoir_a_faire TEXT, date_limite_devoir TEXT);
CREATE TABLE IF NOT EXISTS exam_results (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, local_id TEXT NOT NULL,
  student_id INTEGER NOT NULL REFERENCES students(id), type_examen TEXT NOT NULL, score REAL NOT NULL,
  mention TEXT NOT NULL, date TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS conseils_classe (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL, local_id TEXT NOT NULL,
  class_id INTEGER NOT NULL REFERENCES classes(id), date_conseil TEXT NOT NULL, heure_debut TEXT NOT NULL,
  lieu TEXT NOT NULL, ordre_du_jour TEXT NOT NULL, decision_generale TEXT, statut TEXT NOT NULL);
)SQL";

// Full labels, compared exactly, accents and case included. Grades use the codes of
// gradeSubjects() instead: "Mathématiques" passes for a logbook entry, while a grade needs
// "MATHEMATIQUES".
const QSet<QString> kLogbookSubjects = {
    QStringLiteral("Mathématiques"),
    QStringLiteral("Français / Littérature"),
    QStringLiteral("Anglais (LV1)"),
    QStringLiteral("Histoire-Géographie"),
    QStringLiteral("Physique-Chimie"),
    QStringLiteral("Sciences de la Vie et de la Terre (SVT)"),
    QStringLiteral("Philosophie"),
    QStringLiteral("Informatique & TIC"),
    QStringLiteral("Éducation Physique et Sportive (EPS)"),
    QStringLiteral("Arts Plastiques / Musique"),
};

const QSet<QString> kExamTypes = {"examen_blanc_1", "examen_blanc_2", "bepc", "bac"};
// Checked by itself and stored as sent: applyExamResult neither derives the mention from the score
// nor compares the two.
const QSet<QString> kMentions = {"admis", "ajourne", "refuse", "tres_bien", "bien", "assez_bien", "passable"};

// Seats run from "0-0" to "4-5", 30 places in all. The refusal text in applySeating spells out 5
// and 6, so it has to change together with these two counts.
constexpr int kSeatRows = 5;
constexpr int kSeatColumns = 6;

// The length check refuses a text that carries more than a day, such as "2024-05-01T08:00", which
// Qt's ISO parse may accept by itself. A day that doesn't exist, such as "2024-02-30", has the
// right length but fails isValid().
bool isDate(const QJsonValue& v) {
    return v.isString() && v.toString().size() == 10 &&
           QDate::fromString(v.toString(), Qt::ISODate).isValid();
}

// Both ends are allowed, and so are fractions such as 12.5. A score sent as the text "15" is
// refused, and so is a missing one, because neither is a JSON number.
bool isScore(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 20;
}

// A text that is present and not blank once trimmed.
std::optional<QString> filledText(const QJsonValue& v) {
    if (!v.isString() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    // Callers store this trimmed form, and any length they test is counted without the outer
    // spaces.
    return v.toString().trimmed();
}

// Gives a null value for null, blank or non-text input alike. A number would thus vanish silently,
// which is why callers refuse wrong types before they come here.
QVariant optionalText(const QJsonValue& v) {
    return v.isString() && !v.toString().trimmed().isEmpty() ? QVariant(v.toString().trimmed()) : QVariant();
}

// "2-5": row 2, column 5, both counted from 0 inside the grid.
std::optional<std::pair<int, int>> seatOf(const QString& key) {
    // One digit on each side, so "10-2" is refused by its shape and the conversions below can't
    // fail. Being static, the pattern is compiled on the first call only.
    static const QRegularExpression shape(QStringLiteral("^([0-9])-([0-9])$"));
    const QRegularExpressionMatch m = shape.match(key);
    if (!m.hasMatch())
        return std::nullopt;
    const int row = m.captured(1).toInt();
    const int column = m.captured(2).toInt();
    // The constants are counts, one past the last index: "4-5" passes, while "5-0" and "0-6" are
    // off the grid.
    if (row >= kSeatRows || column >= kSeatColumns)
        return std::nullopt;
    return std::pair{row, column};
}

} // namespace

// With IF NOT EXISTS, running this on a database already in use keeps its tables and rows. For the
// same reason, a column added to the schema text doesn't reach a table that already exists.
void createTeachingSchema(Database& db) {
    db.exec(kTeachingSchema);
}

// The keys are the codes that applyGrade accepts and stores; the values are their labels. The
// labels aren't interchangeable with the logbook's: "Français" here is "Français / Littérature"
// there. The map is built on the first call and then shared by reference.
const QMap<QString, QString>& gradeSubjects() {
    static const QMap<QString, QString> subjects = {
        {QStringLiteral("MATHEMATIQUES"), QStringLiteral("Mathématiques")},
        {QStringLiteral("PHYSIQUE"), QStringLiteral("Physique-Chimie")},
        {QStringLiteral("FRANCAIS"), QStringLiteral("Français")},
        {QStringLiteral("ANGLAIS"), QStringLiteral("Anglais")},
        {QStringLiteral("HISTOIRE_GEO"), QStringLiteral("Histoire-Géo")},
    };
    return subjects;
}

// Has three outcomes, so the caller must test the optional before the text: no value when the pair
// isn't handled here, an empty text when the change was applied, and a filled text when it was
// refused.
std::optional<QString> ServerCore::applyTeaching(const Caller& caller, const QString& entityType,
                                                 const QString& action, const QString& entityId,
                                                 const QJsonObject& p) {
    // Joining the two makes type and action match as a pair: "grade" sent with CREATE_EXAM_RESULT
    // finds no branch, although both words are known.
    const QString change = entityType + QLatin1Char('/') + action;
    if (change == QLatin1String("grade/UPDATE_GRADE"))
        return applyGrade(caller, entityId, p);
    if (change == QLatin1String("cahier_texte/CREATE_CAHIER_TEXTE"))
        return applyLogbookEntry(caller, entityId, p);
    if (change == QLatin1String("exam_result/CREATE_EXAM_RESULT"))
        return applyExamResult(caller, entityId, p);
    if (change == QLatin1String("conseil_classe/CREATE_CONSEIL_CLASSE"))
        return applyClassCouncil(caller, entityId, p);
    if (change == QLatin1String("class_seating/SAVE_CLASS_SEATING"))
        return applySeating(caller, entityId, p);
    return std::nullopt;
}

// Here entityId names the student, not the grade, because a grade is identified by student,
// subject and day. On a conflict only the score changes and the row keeps its id: pushing 12 and
// then 14 for the same day leaves one row holding 14.
QString ServerCore::applyGrade(const Caller& caller, const QString& entityId, const QJsonObject& p) {
    const std::optional<qint64> student = resolveStudent(caller.schoolId, entityId);
    if (!student)
        return QStringLiteral("entity_id : élève inconnu dans cet établissement");
    if (!gradeSubjects().contains(p.value("subject").toString()))
        return QStringLiteral("subject : matière inconnue");
    if (!isScore(p.value("score")))
        return QStringLiteral("score doit être une note entre 0 et 20");
    // The insert writes 20 as a constant, so a score on another scale has to be refused here: 8
    // out of 10 would otherwise be stored as 8 out of 20.
    if (!p.value("max_score").isDouble() || p.value("max_score").toDouble() != 20)
        return QStringLiteral("max_score doit valoir 20");
    if (!isDate(p.value("date")))
        return QStringLiteral("date doit être une date AAAA-MM-JJ");
    // One grade per student, subject and day: a later push of the same day replaces it.
    m_db.prepare("INSERT INTO grades (school_id, student_id, subject, score, max_score, date) "
                 "VALUES (?1, ?2, ?3, ?4, 20, ?5) ON CONFLICT (student_id, subject, date) "
                 "DO UPDATE SET score = excluded.score")
        .bindAll({caller.schoolId, *student, p.value("subject").toString(), p.value("score").toDouble(),
                  p.value("date").toString()})
        .run();
    return {};
}

QString ServerCore::applyLogbookEntry(const Caller& caller, const QString& entityId, const QJsonObject& p) {
    if (entityId.trimmed().isEmpty())
        return QStringLiteral("entity_id (identifiant local de la séance) manquant");
    // The lookup takes the caller's school, and the id it returns is the one stored, not the raw
    // value of the payload.
    const std::optional<qint64> cls = resolveClass(caller.schoolId, p.value("class_id"));
    if (!cls)
        return QStringLiteral("class_id : classe inconnue dans cet établissement");
    if (!kLogbookSubjects.contains(p.value("matiere").toString()))
        return QStringLiteral("matiere : discipline inconnue");
    if (!isDate(p.value("date_cours")))
        return QStringLiteral("date_cours doit être une date AAAA-MM-JJ");
    const std::optional<QString> title = filledText(p.value("titre_lecon"));
    if (!title)
        return QStringLiteral("titre_lecon est obligatoire");
    const std::optional<QString> content = filledText(p.value("contenu_seance"));
    if (!content)
        return QStringLiteral("contenu_seance est obligatoire");
    // A missing key reads as undefined, which is neither null nor a text, so it is refused. A
    // lesson without homework must send an explicit null or a blank text.
    const QJsonValue homework = p.value("devoir_a_faire");
    if (!homework.isNull() && !homework.isString())
        return QStringLiteral("devoir_a_faire doit être un texte ou null");
    const QJsonValue due = p.value("date_limite_devoir");
    // Separates a real date from the empty text, which also stands for no due date.
    const bool dueGiven = due.isString() && !due.toString().isEmpty();
    // Null, "" and "2024-05-01" pass; a number, a malformed date or a missing key doesn't. The
    // text isn't trimmed first, so a lone space is refused too.
    if (!due.isNull() && !(due.isString() && (due.toString().isEmpty() || isDate(due))))
        return QStringLiteral("date_limite_devoir doit être null, vide ou une date AAAA-MM-JJ");
    // Goes through optionalText so that homework made of spaces counts as none, just as it will be
    // stored.
    if (dueGiven && optionalText(homework).isNull())
        return QStringLiteral("date_limite_devoir n'est permise qu'avec un devoir_a_faire");
    m_db.prepare("INSERT INTO cahier_texte (school_id, local_id, class_id, matiere, date_cours, titre_lecon, "
                 "contenu_seance, devoir_a_faire, date_limite_devoir) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bindAll({caller.schoolId, entityId.trimmed(), *cls, p.value("matiere").toString(),
                  p.value("date_cours").toString(), *title, *content, optionalText(homework),
                  due.isString() ? QVariant(due.toString()) : QVariant()})
        .run();
    return {};
}

QString ServerCore::applyExamResult(const Caller& caller, const QString& entityId, const QJsonObject& p) {
    if (entityId.trimmed().isEmpty())
        return QStringLiteral("entity_id (identifiant local du résultat) manquant");
    const QJsonValue sv = p.value("student_id");
    // resolveStudent takes a text, so the number 42 becomes "42". The step through qint64 matters:
    // formatted as a double, 1234567 would come out as "1.23457e+06". A value that is neither
    // number nor text gives an empty text.
    const QString studentText = sv.isDouble() ? QString::number(qint64(sv.toDouble())) : sv.toString();
    const std::optional<qint64> student = resolveStudent(caller.schoolId, studentText);
    if (!student)
        return QStringLiteral("student_id : élève inconnu dans cet établissement");
    if (!kExamTypes.contains(p.value("type_examen").toString()))
        return QStringLiteral("type_examen : type d'examen inconnu");
    if (!isScore(p.value("score")))
        return QStringLiteral("score doit être une note entre 0 et 20");
    if (!kMentions.contains(p.value("mention").toString()))
        return QStringLiteral("mention : mention inconnue");
    if (!isDate(p.value("date")))
        return QStringLiteral("date doit être une date AAAA-MM-JJ");
    // Unlike grades, exam results have no unique key besides the row id, so two results for the
    // same student and exam type are both kept.
    m_db.prepare("INSERT INTO exam_results (school_id, local_id, student_id, type_examen, score, mention, date) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bindAll({caller.schoolId, entityId.trimmed(), *student, p.value("type_examen").toString(),
                  p.value("score").toDouble(), p.value("mention").toString(), p.value("date").toString()})
        .run();
    return {};
}

QString ServerCore::applyClassCouncil(const Caller& caller, const QString& entityId, const QJsonObject& p) {
    if (entityId.trimmed().isEmpty())
        return QStringLiteral("entity_id (identifiant local du conseil) manquant");
    const std::optional<qint64> cls = resolveClass(caller.schoolId, p.value("class_id"));
    if (!cls)
        return QStringLiteral("class_id : classe inconnue dans cet établissement");
    if (!isDate(p.value("date_conseil")))
        return QStringLiteral("date_conseil doit être une date AAAA-MM-JJ");
    const QString start = p.value("heure_debut").toString();
    // The parse turns down "25:00", which has the right length, and the length check turns down a
    // short form such as "8:05". The text is stored as received.
    if (!p.value("heure_debut").isString() || start.size() != 5 ||
        !QTime::fromString(start, QStringLiteral("HH:mm")).isValid())
        return QStringLiteral("heure_debut doit être une heure HH:MM");
    const QJsonValue place = p.value("lieu");
    // Only the type is checked: an empty place is accepted, a missing key isn't.
    if (!place.isString())
        return QStringLiteral("lieu doit être un texte");
    const std::optional<QString> agenda = filledText(p.value("ordre_du_jour"));
    // filledText has already trimmed the agenda, so "  abc  " counts as 3 characters and is
    // refused.
    if (!agenda || agenda->size() < 5)
        return QStringLiteral("ordre_du_jour doit compter au moins 5 caractères");
    const QJsonValue decisions = p.value("decision_generale");
    if (!decisions.isNull() && !decisions.isString())
        return QStringLiteral("decision_generale doit être un texte ou null");
    // The insert writes 'tenu' as a constant. Accepting another status means changing both this
    // check and the statement.
    if (p.value("statut").toString() != QLatin1String("tenu"))
        return QStringLiteral("statut doit valoir tenu");
    m_db.prepare("INSERT INTO conseils_classe (school_id, local_id, class_id, date_conseil, heure_debut, lieu, "
                 "ordre_du_jour, decision_generale, statut) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'tenu')")
        .bindAll({caller.schoolId, entityId.trimmed(), *cls, p.value("date_conseil").toString(), start,
                  place.toString().trimmed(), *agenda, optionalText(decisions)})
        .run();
    return {};
}

// A push replaces the whole plan of the class: students it doesn't name lose their seat, and an
// empty seating object clears the plan.
QString ServerCore::applySeating(const Caller& caller, const QString& entityId, const QJsonObject& p) {
    const std::optional<qint64> cls = resolveClass(caller.schoolId, p.value("class_id"));
    if (!cls)
        return QStringLiteral("class_id : classe inconnue dans cet établissement");
    // Compares two optionals. An entityId that doesn't read as an id has no value and so differs
    // from the class found, which refuses it as well.
    if (idFromText(entityId) != cls)
        return QStringLiteral("entity_id doit être l'identifiant de la classe");
    if (!p.value("seating").isObject())
        return QStringLiteral("seating doit être un objet place → élève");
    const QJsonObject seating = p.value("seating").toObject();
    // The map's keys come sorted; a student named at several seats keeps
    // the last one in row-then-column order, as the terminal stores it.
    QMap<qint64, std::pair<int, int>> placed;
    for (auto it = seating.begin(); it != seating.end(); ++it) {
        const std::optional<std::pair<int, int>> seat = seatOf(it.key());
        if (!seat)
            return QStringLiteral("seating : la place %1 est hors du plan (5 rangées de 6 places)").arg(it.key());
        if (!it.value().isString())
            return QStringLiteral("seating : la place %1 doit porter un texte").arg(it.key());
        const QString student = it.value().toString().trimmed();
        // A blank value means a free seat and stores nothing. Its key has already been checked, so
        // a free seat outside the grid still refuses the push.
        if (student.isEmpty())
            continue;
        const std::optional<qint64> id = resolveStudent(caller.schoolId, student);
        if (!id)
            return QStringLiteral("seating : élève inconnu à la place %1").arg(it.key());
        // insert overwrites the student's earlier seat: {"0-1": "7", "2-3": "7"} leaves student 7
        // at row 2, column 3.
        placed.insert(*id, *seat);
    }
    // Runs once every seat has been checked, since a refusal after this point would come with the
    // old plan already deleted.
    m_db.prepare("DELETE FROM seating WHERE class_id = ?1 AND school_id = ?2").bindAll({*cls, caller.schoolId}).run();
    Statement insert = m_db.prepare(
        "INSERT INTO seating (class_id, student_id, school_id, row_num, col_num) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (auto it = placed.begin(); it != placed.end(); ++it) {
        // One prepared statement serves all rows. SQLite doesn't accept new bindings on a
        // statement that has run until it is reset; on the first pass the reset has nothing to
        // undo.
        insert.reset();
        insert.bindAll({*cls, it.key(), caller.schoolId, it.value().first, it.value().second}).run();
    }
    return {};
}

} // namespace devserver
