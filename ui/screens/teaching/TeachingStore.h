#pragma once

#include "ui/screens/school/AttendanceStore.h"
#include "ui/store/Sql.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}
namespace brevaro::shell {
struct AppContext;
}

namespace brevaro::screens::teaching {

using school::SchoolClass;
using school::Student;

// The statements of the teaching screens; values go in as bound parameters.
namespace sql {
using store::Sql;
inline constexpr Sql documentClasses{"SELECT id, name, school_year FROM classes ORDER BY name"};
inline constexpr Sql documentStudents{
    "SELECT id, first_name, last_name FROM students WHERE class_id = $1 ORDER BY last_name ASC"};
inline constexpr Sql gradesOfStudent{"SELECT subject, score, max_score, date FROM grades WHERE student_id = $1"};
// Each figure comes from its own subquery: a join over grades and roll calls
// together would count every grade once per absence and the reverse.
inline constexpr Sql sheetStudents{
    "WITH pupils AS (SELECT id, first_name, last_name FROM students WHERE class_id = $1), "
    "marks AS (SELECT student_id, AVG(score) AS avg_grade FROM grades WHERE student_id IN (SELECT id FROM pupils) "
    "GROUP BY student_id), "
    "absences AS (SELECT student_id, COUNT(*) AS n FROM attendances WHERE student_id IN (SELECT id FROM pupils) "
    "AND lower(status) = 'absent' GROUP BY student_id) "
    "SELECT p.id, p.first_name, p.last_name, m.avg_grade, COALESCE(a.n, 0) AS absence_count FROM pupils p "
    "LEFT JOIN marks m ON m.student_id = p.id LEFT JOIN absences a ON a.student_id = p.id ORDER BY p.last_name ASC"};
inline constexpr Sql classFigures{
    "SELECT (SELECT AVG(score) FROM grades WHERE student_id IN (SELECT id FROM students WHERE class_id = $1)) "
    "AS average, (SELECT COUNT(*) FROM attendances WHERE student_id IN (SELECT id FROM students WHERE class_id = $1) "
    "AND lower(status) = 'absent') AS absences, frais_inscription, scolarite_annuelle FROM classes WHERE id = $1"};
inline constexpr Sql gradesOfDay{"SELECT student_id, score FROM grades WHERE subject = $1 AND date = $2"};
inline constexpr Sql gradeRowId{
    "SELECT id FROM grades WHERE student_id = $1 AND subject = $2 AND date = $3 ORDER BY rowid LIMIT 1"};
inline constexpr Sql gradeUpsert{
    "INSERT INTO grades (id, student_id, subject, score, max_score, date, is_synced) "
    "VALUES ($1, $2, $3, $4, 20.0, $5, 0) ON CONFLICT (id) DO UPDATE SET score = excluded.score, is_synced = 0"};
inline constexpr Sql lessonInsert{
    "INSERT INTO offline_cahier_texte (id, class_id, matiere, date_cours, titre_lecon, contenu_seance, "
    "devoir_a_faire, date_limite_devoir, is_synced) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 0)"};
// Rows written within the same second keep their insertion order.
inline constexpr Sql recentLessons{
    "SELECT c.name AS class_name, t.date_cours, t.matiere, t.titre_lecon, t.contenu_seance, t.devoir_a_faire, "
    "t.date_limite_devoir, t.is_synced FROM offline_cahier_texte t JOIN classes c ON c.id = t.class_id "
    "ORDER BY t.created_at DESC, t.rowid DESC LIMIT 15"};
inline constexpr Sql examInsert{
    "INSERT INTO offline_exam_results (id, student_id, type_examen, score, max_score, mention, date, is_synced) "
    "VALUES ($1, $2, $3, $4, 20.0, $5, $6, 0)"};
inline constexpr Sql recentExamResults{
    "SELECT s.last_name || ' ' || s.first_name AS student_name, e.type_examen, e.score, e.mention, e.is_synced "
    "FROM offline_exam_results e JOIN students s ON s.id = e.student_id "
    "ORDER BY e.created_at DESC, e.rowid DESC LIMIT 15"};
inline constexpr Sql seatingPlan{
    "SELECT p.student_id, p.row_num, p.col_num FROM offline_class_seating p JOIN students s ON s.id = p.student_id "
    "AND s.class_id = p.class_id WHERE p.class_id = $1 AND p.row_num BETWEEN 0 AND 4 AND p.col_num BETWEEN 0 AND 5"};
inline constexpr Sql seatingClear{"DELETE FROM offline_class_seating WHERE class_id = $1"};
// A placement is keyed "class id-student id", as the pull keys it; a student
// chosen for several seats keeps the last one written.
inline constexpr Sql seatInsert{
    "INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, is_synced) "
    "VALUES ($1 || '-' || $2, $1, $2, $3, $4, 0) ON CONFLICT (id) DO UPDATE SET row_num = excluded.row_num, "
    "col_num = excluded.col_num"};
inline constexpr Sql councilInsert{
    "INSERT INTO offline_conseils_classe (id, class_id, date_conseil, lieu, ordre_du_jour, decision_generale, "
    "statut, is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'tenu', 0)"};
inline constexpr Sql recentCouncils{
    "SELECT c.name AS class_name, k.date_conseil, k.lieu, k.statut, k.is_synced FROM offline_conseils_classe k "
    "JOIN classes c ON c.id = k.class_id ORDER BY k.created_at DESC, k.rowid DESC LIMIT 10"};
} // namespace sql

// The grade grid's subjects, in the order of its drop-down: code stored, label shown.
struct GradeSubject {
    QString code;
    QString label;
};
const QList<GradeSubject>& gradeSubjects();

// The logbook's subjects: the label is what is stored.
const QStringList& logbookSubjects();

// A mark out of 20; the grid and the exam screen refuse anything else.
inline constexpr double kMaxScore = 20.0;
bool isWithinScale(double score);
// A score as typed: "14.5" and "14,5" alike, "-1" too (refused later as off
// the scale); nothing for an empty or unfinished text ("14,").
std::optional<double> readScore(const QString& text);
// "14.80": two decimals with a point.
QString twoDecimals(double value);

// Today's mark of one student in one subject.
struct Grade {
    QString studentId;
    QString subject; // a grid code
    double score = 0;
    QString date; // YYYY-MM-DD
};
// Exactly subject, score, max_score (20) and date.
QJsonObject gradePayload(const Grade& grade);

// A lesson of the logbook as typed, texts already trimmed.
struct Lesson {
    QString classId;
    QString subject;
    QString lessonDate;
    QString title;
    QString content;
    QString homework; // empty: none
    QString dueDate;  // kept only with homework; may be empty
};
// Every key of the change; homework and due date null when there is no homework.
QJsonObject lessonPayload(const Lesson& lesson);

struct RecentLesson {
    QString className;
    QString lessonDate;
    QString subject;
    QString title;
    QString content;
    QString homework;
    QString dueDate;
    bool delivered = false;
};

// A class council as typed, texts already trimmed.
struct Council {
    QString classId;
    QString date;
    QString startTime; // HH:MM, sent but not kept locally
    QString place;
    QString agenda;
    QString decisions; // empty: none
};
QJsonObject councilPayload(const Council& council);

struct RecentCouncil {
    QString className;
    QString date;
    QString place;
    QString status;
    bool delivered = false;
};

// A code and its label, in the order of a drop-down.
struct Choice {
    QString code;
    QString label;
};
const QList<Choice>& examTypes();
const QList<Choice>& mentions();
// The label of a code, or the code itself when it is none of them.
QString labelOf(const QList<Choice>& choices, const QString& code);
// The mention a typed score proposes: tres_bien from 16, bien from 14,
// assez_bien from 12, passable from 10, ajourne below; admis for no number.
QString mentionFor(std::optional<double> score);

struct ExamResult {
    QString studentId;
    QString examType;
    double score = 0;
    QString mention;
    QString date;
};
QJsonObject examPayload(const ExamResult& result);

struct RecentExamResult {
    QString studentName;
    QString examType;
    double score = 0;
    QString mention;
    bool delivered = false;
};

// The classroom: 5 rows of 6 seats, counted from 0 in storage and in the plan's keys.
inline constexpr int kSeatRows = 5;
inline constexpr int kSeatColumns = 6;
// "2-5": row 2, column 5.
QString seatKey(int row, int column);

struct Seat {
    QString studentId;
    int row = 0;
    int column = 0;
};

// The school year printed on documents: the class's, or "2025-2026" when empty.
QString documentYear(const QString& schoolYear);
// "MAT-" and the first `length` characters of the id in capitals.
QString studentNumber(const QString& studentId, int length);

// A class with the school year its documents print.
struct DocumentClass {
    QString id;
    QString name;
    QString schoolYear; // as stored, may be empty
};

// One stored grade as the report card reads it.
struct StoredGrade {
    QString subject;
    double score = 0;
    double maxScore = 0;
    QString date;
};

// The three terms of the report card.
enum class Term { First, Second, Third };
struct TermInfo {
    Term term;
    QString code;      // "T1"
    QString label;     // "1er Trimestre"
    QString printWord; // "1ER"
};
const QList<TermInfo>& terms();

// One row of the report card, in the report's subject order.
struct ReportLine {
    QString subject;
    int coefficient = 0;
    std::optional<double> mark; // out of 20
    std::optional<double> points() const;
    QString remark() const;
};
struct ReportCard {
    QList<ReportLine> lines;
    int totalCoefficients = 0;
    double totalPoints = 0;
    std::optional<double> average;
};
// The term's marks of one student from their stored grades: a grade's term is
// read from its date within the school year of the printed label (its first
// year; a label without two years gives the school year holding `today`,
// which starts on 1 September). A subject's mark is the mean, out of 20, of
// its term rows; rows without a positive maximum are left out.
ReportCard computeReport(const QList<StoredGrade>& grades, Term term, const QString& yearLabel, const QDate& today);

// One student of the class sheet with its own figures.
struct SheetStudent {
    int rank = 0; // from 1, in the sheet's order
    QString id;
    QString firstName;
    QString lastName;
    std::optional<double> average; // of its raw scores; none without a grade
    qint64 absences = 0;
};
// The class sheet's figures, each from its own aggregate.
struct ClassFigures {
    std::optional<double> average; // over every grade of the class's students
    qint64 absences = 0;
    qint64 registrationFee = 0;
    qint64 annualFee = 0;
};

// The teaching screens' reads and writes of offline.db. Every call throws on a
// database failure; a write keeps its row and its outbox row together or
// writes neither.
class TeachingStore {
public:
    explicit TeachingStore(const store::DbService& db)
        : m_db(db) {}

    QList<SchoolClass> classes() const;
    QList<Student> students(const QString& classId) const;
    QList<DocumentClass> documentClasses() const;
    // Sorted by last name only, as the documents list them.
    QList<Student> documentStudents(const QString& classId) const;
    QList<SheetStudent> sheetStudents(const QString& classId) const;
    ClassFigures classFigures(const QString& classId) const;
    QList<StoredGrade> gradesOfStudent(const QString& studentId) const;
    // Student id → score of the subject's rows of that date.
    QHash<QString, double> gradesOf(const QString& subject, const QString& date) const;
    // Writes the student's row of the subject and date (keeping its id) and
    // queues UPDATE_GRADE. Returns the row's id.
    QString recordGrade(sync::SyncEngine& engine, const Grade& grade) const;

    // Returns the new row's id.
    QString recordLesson(sync::SyncEngine& engine, const Lesson& lesson) const;
    // The 15 latest, newest first.
    QList<RecentLesson> recentLessons() const;

    // Writes the whole session, each row with its change, or nothing.
    static void recordExamSession(shell::AppContext& context, const QList<ExamResult>& results);
    // The 15 latest, newest first.
    QList<RecentExamResult> recentExamResults() const;

    // The class's stored seats inside the grid, of students of the class only.
    QList<Seat> seatingPlan(const QString& classId) const;
    // Replaces the class's seats by the plan (seat key → student id, "" for
    // an empty seat) and queues SAVE_CLASS_SEATING with the whole map.
    void recordSeating(sync::SyncEngine& engine, const QString& classId, const QHash<QString, QString>& plan) const;

    QString recordCouncil(sync::SyncEngine& engine, const Council& council) const;
    // The 10 latest, newest first.
    QList<RecentCouncil> recentCouncils() const;

private:
    const store::DbService& m_db;
};

} // namespace brevaro::screens::teaching
