/*
 * Reads and writes the teaching data of the local database and holds the rules the teaching
 * screens share: the drop-down lists, the 0 to 20 scale, the mentions and the report card. Reads
 * run a fixed statement, look up the column positions by name and turn each row into a plain
 * struct. Writes hand the sync engine a row statement together with a change whose JSON comes from
 * a payload function or is built on the spot. Row and change are built from the same input, so a
 * field added to one usually has to be considered for the other. The report card is computed
 * purely from grades already read, without touching the database.
 */
#include "ui/screens/teaching/TeachingStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"

#include <QRegularExpression>

namespace brevaro::screens::teaching {

using namespace Qt::StringLiterals;
using common::rowFlag;

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// The codes are what the grades table stores and what reportSubjects() matches on; changing one
// cuts existing grades off from their subject.
const QList<GradeSubject>& gradeSubjects() {
    static const QList<GradeSubject> subjects{
        {QStringLiteral("MATHEMATIQUES"), QStringLiteral("Mathématiques")},
        {QStringLiteral("PHYSIQUE"), QStringLiteral("Physique-Chimie")},
        {QStringLiteral("FRANCAIS"), QStringLiteral("Français")},
        {QStringLiteral("ANGLAIS"), QStringLiteral("Anglais")},
        {QStringLiteral("HISTOIRE_GEO"), QStringLiteral("Histoire-Géo")},
    };
    return subjects;
}

const QStringList& logbookSubjects() {
    static const QStringList subjects{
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
    return subjects;
}

const QList<Choice>& examTypes() {
    static const QList<Choice> types{
        {QStringLiteral("examen_blanc_1"), QStringLiteral("Examen Blanc N°1")},
        {QStringLiteral("examen_blanc_2"), QStringLiteral("Examen Blanc N°2")},
        {QStringLiteral("bepc"), QStringLiteral("BEPC Officiel")},
        {QStringLiteral("bac"), QStringLiteral("BAC Officiel")},
    };
    return types;
}

const QList<Choice>& mentions() {
    static const QList<Choice> list{
        {QStringLiteral("admis"), QStringLiteral("Admis")},
        {QStringLiteral("ajourne"), QStringLiteral("Ajourné")},
        {QStringLiteral("refuse"), QStringLiteral("Refusé")},
        {QStringLiteral("tres_bien"), QStringLiteral("Très Bien")},
        {QStringLiteral("bien"), QStringLiteral("Bien")},
        {QStringLiteral("assez_bien"), QStringLiteral("Assez Bien")},
        {QStringLiteral("passable"), QStringLiteral("Passable")},
    };
    return list;
}

// Falling back to the code keeps a stored value that is no longer in the list visible instead of
// blank.
QString labelOf(const QList<Choice>& choices, const QString& code) {
    for (const Choice& c : choices) {
        if (c.code == code)
            return c.label;
    }
    return code;
}

// The bounds are tested from the highest down, so the first one reached decides: 14 gives bien,
// 13.99 gives assez_bien, 9.5 gives ajourne. The code refuse is never proposed; it can only be
// picked from mentions().
QString mentionFor(std::optional<double> score) {
    if (!score)
        return QStringLiteral("admis");
    if (*score >= 16)
        return QStringLiteral("tres_bien");
    if (*score >= 14)
        return QStringLiteral("bien");
    if (*score >= 12)
        return QStringLiteral("assez_bien");
    if (*score >= 10)
        return QStringLiteral("passable");
    return QStringLiteral("ajourne");
}

QJsonObject examPayload(const ExamResult& result) {
    return QJsonObject{{QStringLiteral("student_id"), result.studentId},
                       {QStringLiteral("type_examen"), result.examType},
                       {QStringLiteral("score"), result.score},
                       {QStringLiteral("mention"), result.mention},
                       {QStringLiteral("date"), result.date}};
}

// A label made only of spaces counts as empty; any other label is returned as stored, without
// trimming.
QString documentYear(const QString& schoolYear) {
    return schoolYear.trimmed().isEmpty() ? QStringLiteral("2025-2026") : schoolYear;
}

// With length 6, "ab12cd34" gives "MAT-AB12CD"; an id shorter than the length is used whole.
QString studentNumber(const QString& studentId, int length) {
    return QStringLiteral("MAT-") + studentId.left(length).toUpper();
}

const QList<TermInfo>& terms() {
    static const QList<TermInfo> list{
        {Term::First, QStringLiteral("T1"), QStringLiteral("1er Trimestre"), QStringLiteral("1ER")},
        {Term::Second, QStringLiteral("T2"), QStringLiteral("2ème Trimestre"), QStringLiteral("2ÈME")},
        {Term::Third, QStringLiteral("T3"), QStringLiteral("3ème Trimestre"), QStringLiteral("3ÈME")},
    };
    return list;
}

// A mark of 15 with coefficient 4 gives 60 points. No mark gives no points rather than 0, which
// would read as a failed subject.
std::optional<double> ReportLine::points() const {
    if (!mark)
        return std::nullopt;
    return *mark * coefficient;
}

// Uses fewer steps than mentionFor(): 14 is still "Bon ensemble" here, where the mention would
// already be bien.
QString ReportLine::remark() const {
    if (!mark)
        return QStringLiteral("Non évalué");
    if (*mark >= 16)
        return QStringLiteral("Excellent travail");
    if (*mark >= 12)
        return QStringLiteral("Bon ensemble");
    if (*mark >= 10)
        return QStringLiteral("Passable");
    return QStringLiteral("Doit redoubler d'efforts");
}

namespace {

// A subject of the printed report with its weight. An empty gridCode means that grades can reach
// it by name only.
struct ReportSubject {
    QString name;
    int coefficient;
    QString gridCode; // the grade grid's code for it, if any
};

const QList<ReportSubject>& reportSubjects() {
    static const QList<ReportSubject> list{
        {QStringLiteral("Mathématiques"), 4, QStringLiteral("MATHEMATIQUES")},
        {QStringLiteral("Français / Expression"), 4, QStringLiteral("FRANCAIS")},
        {QStringLiteral("Anglais"), 2, QStringLiteral("ANGLAIS")},
        {QStringLiteral("Histoire-Géographie"), 2, QStringLiteral("HISTOIRE_GEO")},
        {QStringLiteral("Physique-Chimie"), 3, QStringLiteral("PHYSIQUE")},
        {QStringLiteral("SVT"), 2, {}},
        {QStringLiteral("Philosophie"), 3, {}},
        {QStringLiteral("EPS"), 1, {}},
    };
    return list;
}

// The first year of "2025-2026"; nothing for a label without two years.
std::optional<int> firstYearOf(const QString& label) {
    // The separator may be any run of non-digits, so "2025/2026" and "2025 - 2026" both give 2025,
    // while "20252026" does not match.
    static const QRegularExpression years(QStringLiteral("(\\d{4})\\D+(\\d{4})"));
    const QRegularExpressionMatch m = years.match(label);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

// Both days are inclusive and the three terms follow each other without a gap. For 2025 they are 1
// September to 31 December 2025, 1 January to 31 March 2026, and 1 April to 31 August 2026.
std::pair<QDate, QDate> termDays(Term term, int firstYear) {
    switch (term) {
    case Term::First:
        return {QDate(firstYear, 9, 1), QDate(firstYear, 12, 31)};
    case Term::Second:
        return {QDate(firstYear + 1, 1, 1), QDate(firstYear + 1, 3, 31)};
    case Term::Third:
        break;
    }
    return {QDate(firstYear + 1, 4, 1), QDate(firstYear + 1, 8, 31)};
}

// Accepts the grid's exact code or the report's name in any case. The check for an empty gridCode
// matters: without it, a grade stored with an empty subject would count for SVT, Philosophie and
// EPS alike.
bool isOfSubject(const StoredGrade& grade, const ReportSubject& subject) {
    if (!subject.gridCode.isEmpty() && grade.subject == subject.gridCode)
        return true;
    return grade.subject.compare(subject.name, Qt::CaseInsensitive) == 0;
}

} // namespace

// Makes one pass over the grades per report subject, so the lines keep the report's order. For
// example, maths marks of 8/10 and 15/20 become 16 and 15, mean 15.5, times 4 is 62 points;
// English at 12 times 2 adds 24. The average is then 86 / 6, about 14.33. The result is not
// rounded here.
ReportCard computeReport(const QList<StoredGrade>& grades, Term term, const QString& yearLabel, const QDate& today) {
    // Without a usable label, a day in October 2025 gives 2025 and a day in March 2026 gives 2025
    // too, since the school year began the autumn before.
    const int firstYear = firstYearOf(yearLabel).value_or(today.month() >= 9 ? today.year() : today.year() - 1);
    const auto [first, last] = termDays(term, firstYear);
    ReportCard card;
    for (const ReportSubject& subject : reportSubjects()) {
        double sum = 0;
        int count = 0;
        for (const StoredGrade& g : grades) {
            const QDate day = QDate::fromString(g.date, Qt::ISODate);
            // The maximum is checked before the division below, and an undated or unreadable grade
            // is skipped because it belongs to no term.
            if (g.maxScore <= 0 || !day.isValid() || day < first || day > last || !isOfSubject(g, subject))
                continue;
            // Each grade is scaled to 20 before the mean, so 8/10 weighs as much as 16/20.
            sum += g.score / g.maxScore * 20.0;
            ++count;
        }
        // A subject without grades still gets its line, with no mark, but adds nothing to the
        // totals; its coefficient would otherwise pull the average down as if it were a 0.
        ReportLine line{subject.name, subject.coefficient, std::nullopt};
        if (count > 0) {
            line.mark = sum / count;
            card.totalCoefficients += subject.coefficient;
            card.totalPoints += *line.points();
        }
        card.lines.append(line);
    }
    // With no marked subject the average stays empty, which also avoids dividing by zero.
    if (card.totalCoefficients > 0)
        card.average = card.totalPoints / card.totalCoefficients;
    return card;
}

QString seatKey(int row, int column) {
    return QStringLiteral("%1-%2").arg(row).arg(column);
}

// Both ends are allowed, so 0 and 20 pass. A NaN fails both comparisons and is refused.
bool isWithinScale(double score) {
    return score >= 0 && score <= kMaxScore;
}

std::optional<double> readScore(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

// The student's id is not part of this object; recordGrade() passes it beside the payload as the
// id of the change.
QJsonObject gradePayload(const Grade& grade) {
    return QJsonObject{{QStringLiteral("subject"), grade.subject},
                       {QStringLiteral("score"), grade.score},
                       {QStringLiteral("max_score"), kMaxScore},
                       {QStringLiteral("date"), grade.date}};
}

namespace {

// Turns an empty text into JSON null, so an optional field left blank is told apart from a text.
QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A stored number, or nothing for NULL (an average over no row) and text.
std::optional<double> optionalNumber(const host::RowSet::Row& row, int column) {
    // Whole and fractional numbers arrive as different types, so both are accepted before the row
    // is read as a real.
    const host::SqlValue& value = row.value(column);
    if (std::holds_alternative<qint64>(value) || std::holds_alternative<double>(value))
        return row.real(column);
    return std::nullopt;
}

} // namespace

// Homework decides for both fields: a due date typed without homework is sent as null, while
// homework without a due date sends the date as an empty text. recordLesson() applies the same
// rule to the stored row, so the two must be changed together.
QJsonObject lessonPayload(const Lesson& lesson) {
    const bool withHomework = !lesson.homework.isEmpty();
    return QJsonObject{{QStringLiteral("class_id"), lesson.classId},
                       {QStringLiteral("matiere"), lesson.subject},
                       {QStringLiteral("date_cours"), lesson.lessonDate},
                       {QStringLiteral("titre_lecon"), lesson.title},
                       {QStringLiteral("contenu_seance"), lesson.content},
                       {QStringLiteral("devoir_a_faire"), orNull(lesson.homework)},
                       {QStringLiteral("date_limite_devoir"),
                        withHomework ? QJsonValue(lesson.dueDate) : QJsonValue(QJsonValue::Null)}};
}

// The status is always "tenu", the same word councilInsert writes into the row; change both or the
// row and its change will disagree.
QJsonObject councilPayload(const Council& council) {
    return QJsonObject{{QStringLiteral("class_id"), council.classId},
                       {QStringLiteral("date_conseil"), council.date},
                       {QStringLiteral("heure_debut"), council.startTime},
                       {QStringLiteral("lieu"), council.place},
                       {QStringLiteral("ordre_du_jour"), council.agenda},
                       {QStringLiteral("decision_generale"), orNull(council.decisions)},
                       {QStringLiteral("statut"), QStringLiteral("tenu")}};
}

// Classes and the plain student list come from the attendance store over the same database, so
// these screens offer what attendance offers. The document screens use documentClasses() and
// documentStudents() instead.
QList<SchoolClass> TeachingStore::classes() const {
    return school::AttendanceStore(m_db).classes();
}

QList<Student> TeachingStore::students(const QString& classId) const {
    return school::AttendanceStore(m_db).students(classId);
}

// Column positions are looked up once by name before the rows are read, so the order of the SELECT
// may change but its column names may not. The other reads here work the same way.
QList<DocumentClass> TeachingStore::documentClasses() const {
    const host::RowSet rows = m_db.read(sql::documentClasses.text());
    const int id = rows.column("id"_L1), name = rows.column("name"_L1), year = rows.column("school_year"_L1);
    return rows.records<DocumentClass>([&](const auto& row) -> DocumentClass {
        return {row.idTextOrEmpty(id), row.idTextOrEmpty(name), row.idTextOrEmpty(year)};
    });
}

// The query does not select the class, so the id asked for is put into each student.
QList<Student> TeachingStore::documentStudents(const QString& classId) const {
    const host::RowSet rows = m_db.read(sql::documentStudents.text(), QJsonArray{classId});
    const int id = rows.column("id"_L1), firstName = rows.column("first_name"_L1),
              lastName = rows.column("last_name"_L1);
    return rows.records<Student>([&](const auto& row) -> Student {
        return {row.idTextOrEmpty(id), row.idTextOrEmpty(firstName), row.idTextOrEmpty(lastName), classId};
    });
}

// The rank is the row's position plus one, so it follows the query's order by last name and says
// nothing about marks. A student without grades comes back with a NULL average, which becomes no
// value, while a student without absences gets 0 from the query.
QList<SheetStudent> TeachingStore::sheetStudents(const QString& classId) const {
    const host::RowSet rows = m_db.read(sql::sheetStudents.text(), QJsonArray{classId});
    const int id = rows.column("id"_L1), firstName = rows.column("first_name"_L1),
              lastName = rows.column("last_name"_L1), average = rows.column("avg_grade"_L1),
              absences = rows.column("absence_count"_L1);
    return rows.records<SheetStudent>([&](const auto& row) -> SheetStudent {
        return {int(row.index()) + 1,        row.idTextOrEmpty(id),        row.idTextOrEmpty(firstName),
                row.idTextOrEmpty(lastName), optionalNumber(row, average), row.integer(absences)};
    });
}

// An unknown class gives no row and so the default figures: no average and zeros elsewhere. A
// class without grades still gives its row, with only the average missing.
ClassFigures TeachingStore::classFigures(const QString& classId) const {
    const host::RowSet rows = m_db.read(sql::classFigures.text(), QJsonArray{classId});
    if (rows.isEmpty())
        return {};
    const auto row = rows[0];
    // The fees are read as reals and cut to whole numbers, so 25000.75 becomes 25000.
    return {optionalNumber(row, rows.column("average"_L1)), row.integer(rows.column("absences"_L1)),
            qint64(row.real(rows.column("frais_inscription"_L1))),
            qint64(row.real(rows.column("scolarite_annuelle"_L1)))};
}

QList<StoredGrade> TeachingStore::gradesOfStudent(const QString& studentId) const {
    const host::RowSet rows = m_db.read(sql::gradesOfStudent.text(), QJsonArray{studentId});
    const int subject = rows.column("subject"_L1), score = rows.column("score"_L1),
              maxScore = rows.column("max_score"_L1), date = rows.column("date"_L1);
    return rows.records<StoredGrade>([&](const auto& row) -> StoredGrade {
        return {row.idTextOrEmpty(subject), row.real(score), row.real(maxScore), row.idTextOrEmpty(date)};
    });
}

// Not limited to one class: the map holds the scores of any student graded in that subject on that
// date. Should a student have several such rows, the last one read replaces the others.
QHash<QString, double> TeachingStore::gradesOf(const QString& subject, const QString& date) const {
    const host::RowSet rows = m_db.read(sql::gradesOfDay.text(), QJsonArray{subject, date});
    const int student = rows.column("student_id"_L1), score = rows.column("score"_L1);
    QHash<QString, double> scores;
    scores.reserve(rows.size());
    for (const auto row : rows)
        scores.insert(row.idTextOrEmpty(student), row.real(score));
    return scores;
}

// The lookup is what makes a second mark on the same day a correction: its id makes gradeUpsert
// hit the conflict and update the score, clearing is_synced again. For a new row the fresh id
// never conflicts, and the row is inserted.
QString TeachingStore::recordGrade(sync::SyncEngine& engine, const Grade& grade) const {
    const host::RowSet existing =
        m_db.read(sql::gradeRowId.text(), QJsonArray{grade.studentId, grade.subject, grade.date});
    QString id = common::firstRowText(existing, "id"_L1).value_or(QString());
    if (id.isEmpty())
        id = runtime::uuidV4();
    // The change is filed under the student's id, not the row's, unlike the lessons, exams and
    // councils below.
    common::writeRecord(
        engine, {.row = {sql::gradeUpsert, QJsonArray{id, grade.studentId, grade.subject, grade.score, grade.date}},
                 .alongside = {},
                 .change = {QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), grade.studentId,
                            gradePayload(grade)}});
    return id;
}

// Each call makes a new id, so recording the same lesson twice stores two lessons. The id is
// shared by the row and its change, which ties them together.
QString TeachingStore::recordLesson(sync::SyncEngine& engine, const Lesson& lesson) const {
    const QString id = runtime::uuidV4();
    const bool withHomework = !lesson.homework.isEmpty();
    const QJsonValue homework = orNull(lesson.homework);
    const QJsonValue dueDate = withHomework ? QJsonValue(lesson.dueDate) : QJsonValue(QJsonValue::Null);
    common::writeRecord(engine, {.row = {sql::lessonInsert,
                                         QJsonArray{id, lesson.classId, lesson.subject, lesson.lessonDate,
                                                    lesson.title, lesson.content, homework, dueDate}},
                                 .alongside = {},
                                 .change = {QStringLiteral("cahier_texte"), QStringLiteral("CREATE_CAHIER_TEXTE"), id,
                                            lessonPayload(lesson)}});
    return id;
}

// The query joins the classes, so a lesson whose class is not in the table is left out.
QList<RecentLesson> TeachingStore::recentLessons() const {
    const host::RowSet rows = m_db.read(sql::recentLessons.text());
    const int className = rows.column("class_name"_L1), date = rows.column("date_cours"_L1),
              subject = rows.column("matiere"_L1), title = rows.column("titre_lecon"_L1),
              content = rows.column("contenu_seance"_L1), homework = rows.column("devoir_a_faire"_L1),
              dueDate = rows.column("date_limite_devoir"_L1), synced = rows.column("is_synced"_L1);
    QList<RecentLesson> lessons;
    lessons.reserve(rows.size());
    for (const auto row : rows) {
        lessons.append({row.idTextOrEmpty(className), row.idTextOrEmpty(date), row.idTextOrEmpty(subject),
                        row.idTextOrEmpty(title), row.idTextOrEmpty(content), row.idTextOrEmpty(homework),
                        row.idTextOrEmpty(dueDate), rowFlag(row, synced)});
    }
    return lessons;
}

// The records are all built first and handed over in a single call; calling writeRecord() per
// student would make each result succeed or fail alone. Being static, it takes the sync engine
// from the context and uses no store instance.
void TeachingStore::recordExamSession(shell::AppContext& context, const QList<ExamResult>& results) {
    QList<common::Record> records;
    for (const ExamResult& r : results) {
        const QString id = runtime::uuidV4();
        records.append({.row = {sql::examInsert, QJsonArray{id, r.studentId, r.examType, r.score, r.mention, r.date}},
                        .alongside = {},
                        .change = {QStringLiteral("exam_result"), QStringLiteral("CREATE_EXAM_RESULT"), id,
                                   examPayload(r)}});
    }
    common::writeRecords(common::syncEngine(context), records);
}

// Type and mention come back as stored codes; labelOf() with examTypes() or mentions() gives their
// text.
QList<RecentExamResult> TeachingStore::recentExamResults() const {
    const host::RowSet rows = m_db.read(sql::recentExamResults.text());
    const int student = rows.column("student_name"_L1), type = rows.column("type_examen"_L1),
              score = rows.column("score"_L1), mention = rows.column("mention"_L1),
              synced = rows.column("is_synced"_L1);
    QList<RecentExamResult> results;
    results.reserve(rows.size());
    for (const auto row : rows) {
        results.append({row.idTextOrEmpty(student), row.idTextOrEmpty(type), row.real(score),
                        row.idTextOrEmpty(mention), rowFlag(row, synced)});
    }
    return results;
}

QList<Seat> TeachingStore::seatingPlan(const QString& classId) const {
    const host::RowSet rows = m_db.read(sql::seatingPlan.text(), QJsonArray{classId});
    const int student = rows.column("student_id"_L1), seatRow = rows.column("row_num"_L1),
              seatColumn = rows.column("col_num"_L1);
    QList<Seat> seats;
    seats.reserve(rows.size());
    // The query keeps only rows 0-4 and columns 0-5, so both fit an int.
    for (const auto row : rows)
        seats.append({row.idTextOrEmpty(student), int(row.integer(seatRow)), int(row.integer(seatColumn))});
    return seats;
}

// Walks the whole grid rather than the plan, so the change carries all 30 seats, from "0-0" to
// "4-5", and keys outside the grid are ignored. A key missing from the plan counts as an empty
// seat.
void TeachingStore::recordSeating(sync::SyncEngine& engine, const QString& classId,
                                  const QHash<QString, QString>& plan) const {
    QList<store::Statement> inserts;
    QJsonObject seating;
    for (int row = 0; row < kSeatRows; ++row) {
        for (int column = 0; column < kSeatColumns; ++column) {
            const QString key = seatKey(row, column);
            const QString student = plan.value(key);
            // Empty seats are sent as "" but get no insert; the clearing of the class already
            // leaves them without a row.
            seating.insert(key, student);
            if (!student.isEmpty())
                inserts.append({sql::seatInsert, QJsonArray{classId, student, row, column}});
        }
    }
    // The clearing is the main statement and the inserts go alongside it. It has to run before
    // them, or it would delete the seats just written.
    common::writeRecord(engine, {.row = {sql::seatingClear, QJsonArray{classId}},
                                 .alongside = inserts,
                                 .change = {QStringLiteral("class_seating"), QStringLiteral("SAVE_CLASS_SEATING"),
                                            classId,
                                            QJsonObject{{QStringLiteral("class_id"), classId},
                                                        {QStringLiteral("seating"), seating}}}});
}

// Absent decisions are stored as NULL, matching the null in the payload. The status is not bound
// here, since the statement writes it itself.
QString TeachingStore::recordCouncil(sync::SyncEngine& engine, const Council& council) const {
    const QString id = runtime::uuidV4();
    common::writeRecord(engine, {.row = {sql::councilInsert,
                                         QJsonArray{id, council.classId, council.date, council.place, council.agenda,
                                                    orNull(council.decisions)}},
                                 .alongside = {},
                                 .change = {QStringLiteral("conseil_classe"), QStringLiteral("CREATE_CONSEIL_CLASSE"),
                                            id, councilPayload(council)}});
    return id;
}

// As with the lessons, a council whose class is not in the table does not appear.
QList<RecentCouncil> TeachingStore::recentCouncils() const {
    const host::RowSet rows = m_db.read(sql::recentCouncils.text());
    const int className = rows.column("class_name"_L1), date = rows.column("date_conseil"_L1),
              place = rows.column("lieu"_L1), status = rows.column("statut"_L1),
              synced = rows.column("is_synced"_L1);
    QList<RecentCouncil> councils;
    councils.reserve(rows.size());
    for (const auto row : rows) {
        councils.append({row.idTextOrEmpty(className), row.idTextOrEmpty(date), row.idTextOrEmpty(place),
                         row.idTextOrEmpty(status), rowFlag(row, synced)});
    }
    return councils;
}

} // namespace brevaro::screens::teaching
