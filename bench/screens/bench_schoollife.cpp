// The school-life registers: opening the infirmary over 2,000 students and
// 5,000 visits, opening the justifications over 60,000 roll-call marks, and
// saving one visit, through the real screens on the database service, against
// the same statements on a raw prepared SQLite handle with a bare model
// filled with the rows (the floor).

#include "bench/screens/ScreenBench.h"
#include "ui/kit/Fields.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/schoollife/RegisterScreens.h"
#include "ui/screens/schoollife/SchoolLifeStore.h"

#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brevaro;
using brevaro::bench::RawFixture;
using brevaro::bench::ScreenFixture;

namespace {

// Every benchmark builds its own fixture before the timed loop, seeded from seedStatements()
// except in the empty-school case, then repeats one operation. The Raw versions run the SQL
// directly and fill bare models; the Screen and Service versions go through the application's
// code. Several check row counts or the result of a write, so a run over missing data ends as an
// error and not as a fast time. main() pairs the results by name, so its strings must follow the
// names given to BENCHMARK.
constexpr int kStudents = 2000;
// More visits than students, so the student index wraps: 5,000 = 2 × 2,000 + 1,000 gives students
// 0 to 999 three visits and the others two.
constexpr int kVisits = 5000;
constexpr int kMarks = 60000;

// Pads to five digits: 7 gives student-00007. The seed and the saves both build ids here, so a
// saved visit points at a seeded student.
QString studentId(int i) {
    return QStringLiteral("student-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Forty classes of fifty, visits spread over the school, thirty school days
// of marks for each student, one in twenty absent.
QList<host::SqlStatement> seedStatements() {
    QList<host::SqlStatement> rows;
    // 2,000 / 50 gives classes c-0 to c-39, the range that i / 50 covers below (student 1999 is in
    // c-39). The divisor 50 has to stay the same in the students and the marks.
    for (int c = 0; c < kStudents / 50; ++c)
        rows.append({"INSERT INTO classes (id, name, school_year) VALUES ($1, $2, '2025-2026')",
                     {QStringLiteral("c-%1").arg(c), QStringLiteral("Classe %1").arg(c)}});
    for (int i = 0; i < kStudents; ++i)
        rows.append({"INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, $4)",
                     {studentId(i), QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i % 311),
                      QStringLiteral("c-%1").arg(i / 50)}});
    // created_at advances one minute per visit, so no two visits tie and the newest are the last
    // inserted: v-4999 falls on 2025-09-04 at 11:19, and a list of 15 holds v-4999 down to v-4985.
    for (int v = 0; v < kVisits; ++v)
        rows.append(
            {"INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, symptomes, "
             "soins_administres, decision, temperature, created_at) VALUES ($1, $2, '10:05', 'Fièvre', "
             "'Repos', 'retour_classe', 38.5, datetime('2025-09-01', '+' || $3 || ' minutes'))",
             {QStringLiteral("v-%1").arg(v), studentId(v % kStudents), v}});
    for (int m = 0; m < kMarks; ++m) {
        // Integer division keeps one date for 2,000 marks in a row: m = 1,999 is still 1
        // September, m = 2,000 is the 2nd, and the last marks fall on the 30th. These are
        // consecutive calendar days, weekends included.
        const QDate day = QDate(2025, 9, 1).addDays(m / kStudents);
        // As 2,000 is a multiple of 20, m % 20 picks the same 100 students each day (0, 20, up to
        // 1980), 3,000 absences in all. The last day alone has more than the 30 rows the
        // justifications read takes.
        rows.append(
            {"INSERT INTO attendances (id, student_id, class_id, date, status, is_synced) VALUES ($1, $2, "
             "$3, $4, $5, 1)",
             {QStringLiteral("a-%1").arg(m), studentId(m % kStudents),
              QStringLiteral("c-%1").arg((m % kStudents) / 50), day.toString(Qt::ISODate),
              m % 20 == 0 ? QStringLiteral("absent") : QStringLiteral("present")}});
    }
    return rows;
}

// The statements the screens run, written out again for the floor.
const QString kStudentsSql =
    QStringLiteral("SELECT id, first_name, last_name FROM students ORDER BY last_name ASC");
// The raw benchmark reads these columns by position, so their order matters: 1 arrival time, 3
// symptoms, 4 decision, 5 sync flag, 6 the joined name. rowid settles visits with the same
// created_at, the last inserted first.
const QString kVisitsSql =
    QStringLiteral("SELECT r.id, r.heure_arrivee, r.temperature, r.symptomes, r.decision, r.is_synced, "
                   "s.last_name || ' ' || s.first_name AS student_name "
                   "FROM offline_infirmerie_visites r JOIN students s ON s.id = r.student_id "
                   "ORDER BY r.created_at DESC, r.rowid DESC LIMIT 15");
// The class comes from the student's own class_id, not from the one stored on the mark. The labels
// read columns 2 to 5 by position.
const QString kAbsencesSql = QStringLiteral(
    "SELECT a.id, a.student_id, a.date, s.first_name, s.last_name, c.name AS class_name "
    "FROM attendances a JOIN students s ON s.id = a.student_id JOIN classes c ON c.id = s.class_id "
    "WHERE lower(a.status) = 'absent' ORDER BY a.date DESC LIMIT 30");

// Copies the value into a QString at once, because SQLite's pointer lasts only until the next step
// or reset of the statement. A NULL column gives a null string.
QString text(sqlite3_stmt* st, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
}

// Runs the two reads of the opening and puts the rows in models with no view. The models are
// locals of the loop, so freeing them is timed, as destroying the screen is in the screen's
// benchmark.
void BM_OpenInfirmaryRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    for (auto _ : state) {
        QStringList names;
        names.reserve(kStudents);
        raw.query(kStudentsSql, {},
                  [&](sqlite3_stmt* st) { names << text(st, 2) + QLatin1Char(' ') + text(st, 1); });
        QStringListModel students(names);
        QStandardItemModel visits(0, 5);
        raw.query(kVisitsSql, {}, [&](sqlite3_stmt* st) {
            visits.appendRow({new QStandardItem(text(st, 6)), new QStandardItem(text(st, 1)),
                              new QStandardItem(text(st, 3)), new QStandardItem(text(st, 4)),
                              new QStandardItem(text(st, 5))});
        });
        if (students.rowCount() != kStudents || visits.rowCount() != 15)
            state.SkipWithError("rows missing");
    }
}

void BM_OpenInfirmaryScreen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state) {
        std::unique_ptr<QWidget> screen(screens::schoollife::newInfirmaryScreen(f.ctx));
        benchmark::DoNotOptimize(screen.get());
    }
}

// The split of an opening: the page, its form and its widgets alone, on a
// school with no students and no visits.
void BM_OpenInfirmaryEmptySchool(benchmark::State& state) {
    ScreenFixture f({});
    for (auto _ : state) {
        std::unique_ptr<QWidget> screen(screens::schoollife::newInfirmaryScreen(f.ctx));
        benchmark::DoNotOptimize(screen.get());
    }
}

void BM_OpenJustificationsRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    for (auto _ : state) {
        QStringList labels;
        // Last name, first name, class, date: the first student on the last day gives "Nom0
        // Prénom0 (Classe 0) — Absent le 2025-09-30".
        raw.query(kAbsencesSql, {}, [&](sqlite3_stmt* st) {
            labels << text(st, 4) + QLatin1Char(' ') + text(st, 3) + QStringLiteral(" (") + text(st, 5) +
                          QStringLiteral(") — Absent le ") + text(st, 2);
        });
        QStringListModel absences(labels);
        if (absences.rowCount() != 30)
            state.SkipWithError("rows missing");
    }
}

void BM_OpenJustificationsScreen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state) {
        std::unique_ptr<QWidget> screen(screens::schoollife::newJustificationScreen(f.ctx));
        benchmark::DoNotOptimize(screen.get());
    }
}

// Writes the visit and its change in one writeWithChange call. n numbers both; it restarts at 0
// each time the library calls the function, and each call also builds its own RawFixture.
void BM_SaveVisitRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    const QString visit = QStringLiteral("INSERT INTO offline_infirmerie_visites (id, student_id, "
                                         "heure_arrivee, symptomes, soins_administres, "
                                         "decision, temperature, contact_parent_appele, is_synced) VALUES "
                                         "($1, $2, $3, $4, $5, $6, $7, $8, 0)");
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("new-%1").arg(n);
        // The values follow the statement's column order, while the change repeats them by name:
        // the parent-called flag is 0 in the row and false in the JSON.
        if (!raw.writeWithChange(
                visit, {id, studentId(0), "10:05", "Fièvre", "Repos", "retour_classe", 38.5, 0},
                QStringLiteral("m-%1").arg(n), "infirmerie_visite", id, "RECORD_INFIRMERIE_VISITE",
                {{"student_id", studentId(0)},
                 {"heure_arrivee", "10:05"},
                 {"symptomes", "Fièvre"},
                 {"soins_administres", "Repos"},
                 {"decision", "retour_classe"},
                 {"temperature", 38.5},
                 {"contact_parent_appele", false}}))
            state.SkipWithError(raw.errorMessage());
        ++n;
    }
}

// The split of a save: the record with its change through the service, and
// the list read again.
void BM_SaveVisitService(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state) {
        screens::common::writeRecord(
            *f.ctx.sync,
            screens::schoollife::infirmaryRecord(
                runtime::uuidV4(), {studentId(0), QStringLiteral("10:05"), QStringLiteral("Fièvre"),
                                    QStringLiteral("Repos"), QStringLiteral("retour_classe"), 38.5, false}));
    }
}

void BM_RecentVisitsService(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state)
        benchmark::DoNotOptimize(screens::schoollife::recentVisits(f.db));
}

void BM_StudentsService(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state)
        benchmark::DoNotOptimize(screens::schoollife::pickableStudents(f.db));
}

// Searches all descendants of the screen. The comparison is exact, accents included, so new
// wording in the form has to be carried over to the callers; nullptr means that no editor has this
// name.
QPlainTextEdit* editor(QWidget* screen, const char* name) {
    for (QPlainTextEdit* e : screen->findChildren<QPlainTextEdit*>()) {
        if (e->accessibleName() == QString::fromUtf8(name))
            return e;
    }
    return nullptr;
}

// The whole save as a click runs it: checks, the record with its change in
// one transaction, the list read again, the message shown.
void BM_SaveVisitScreen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    std::unique_ptr<QWidget> widget(screens::schoollife::newInfirmaryScreen(f.ctx));
    auto* screen = qobject_cast<screens::common::RecordFormScreen*>(widget.get());
    QPlainTextEdit* symptoms = editor(widget.get(), "Symptômes / Motif de la visite");
    QPlainTextEdit* care = editor(widget.get(), "Soins administrés / Traitement");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the typing is the user's
        // Both texts are set before every click, so each pass saves the same input whatever the
        // form holds after the previous one.
        symptoms->setPlainText(QStringLiteral("Fièvre"));
        care->setPlainText(QStringLiteral("Repos"));
        state.ResumeTiming();
        screen->submitButton()->click();
        ++n;
    }
    // Each click must queue one change. The seed puts nothing in offline_mutations, so the total
    // has to equal the clicks: 100 passes, 100 rows.
    if (f.db.select("SELECT COUNT(*) AS n FROM offline_mutations").value(0).value("n").toInteger() != n)
        state.SkipWithError("a visit was not saved");
}

BENCHMARK(BM_OpenInfirmaryRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInfirmaryScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInfirmaryEmptySchool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJustificationsRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJustificationsScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVisitRaw);
BENCHMARK(BM_SaveVisitScreen);
BENCHMARK(BM_SaveVisitService);
BENCHMARK(BM_RecentVisitsService);
BENCHMARK(BM_StudentsService)->Unit(benchmark::kMillisecond);

} // namespace

// Each entry is a label, the measured benchmark and the raw one it is set against. The "of which"
// entries use the floor of the whole operation, not one of their own, so their ratios compare
// directly with the whole's.
int main(int argc, char** argv) {
    return brevaro::bench::runFigures(
        argc, argv,
        {{"Opening /infirmerie over 2,000 students and 5,000 visits", "BM_OpenInfirmaryScreen",
          "BM_OpenInfirmaryRaw"},
         {"Of which the page and its widgets on an empty school", "BM_OpenInfirmaryEmptySchool",
          "BM_OpenInfirmaryRaw"},
         {"Opening /justifications over 60,000 marks", "BM_OpenJustificationsScreen",
          "BM_OpenJustificationsRaw"},
         {"Saving one visit", "BM_SaveVisitScreen", "BM_SaveVisitRaw"},
         {"Of which the record and its change through the service", "BM_SaveVisitService", "BM_SaveVisitRaw"},
         {"Of which the list read again", "BM_RecentVisitsService", "BM_SaveVisitRaw"},
         {"The pick list of 2,000 students through the service", "BM_StudentsService",
          "BM_OpenInfirmaryRaw"}});
}
