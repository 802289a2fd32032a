#pragma once

#include "ui/screens/school/AttendanceStore.h"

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
