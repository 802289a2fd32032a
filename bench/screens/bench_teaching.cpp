// Opening the class sheet of a 60-student class in a 2,000-student school
// holding a term of grades and two months of roll calls, and one grade
// keystroke, through the real screens on the database service, against the
// same statements on a raw prepared SQLite handle in the same run (each side
// with its own file, same schema and settings).

#include "bench/support/RatioReporter.h"
#include "host/database/SqliteBridge.h"
#include "ui/kit/Card.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/teaching/ClassSheetScreen.h"
#include "ui/screens/teaching/GradeGridScreen.h"
#include "ui/screens/teaching/TeachingStore.h"
#include "ui/shell/AppContext.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace brevaro;
namespace sql = brevaro::screens::teaching::sql;

namespace {

// Two databases with the same seed are built on first use and kept for the whole process: Service,
// with the store, the sync engine and a context for the screens, and Raw, a plain SQLite handle
// with cached statements. Each operation is measured on both, and main() prints the ratio of the
// medians. Because the databases are shared, rows written by the keystroke benchmarks stay there,
// so counts are compared with a starting value and change ids must not repeat between runs.
constexpr int kStudents = 2000;
constexpr int kClassSize = 60;
// Must match the id that seed() gives to class 0, padded to two digits; its students are
// student-0000 to student-0059.
const QString kClass = QStringLiteral("class-00");
const QString kToday = QStringLiteral("2025-09-15"); // the test clock's day

QString studentOf(int i) {
    return QStringLiteral("student-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// 34 classes of about 60; per student a weekly mark in each of the five grid
// subjects over a 12-week term and a whole-day roll call every school day of
// two months (one in twenty absent, in either case).
QList<host::SqlStatement> seed() {
    QList<host::SqlStatement> rows;
    // Rounds up: (2,000 + 59) / 60 = 34. Plain division would give 33 and leave students 1980 to
    // 1999 in a class with no row; the 34th class holds just those 20.
    const int classes = (kStudents + kClassSize - 1) / kClassSize;
    for (int c = 0; c < classes; ++c)
        rows.append({"INSERT INTO classes (id, name, school_year) VALUES ($1, $2, '2025-2026')",
                     {QStringLiteral("class-%1").arg(c, 2, 10, QLatin1Char('0')), QStringLiteral("Classe %1").arg(c)}});
    const QStringList subjects{"MATHEMATIQUES", "PHYSIQUE", "FRANCAIS", "ANGLAIS", "HISTOIRE_GEO"};
    // A Monday, which puts the five subjects of each week on Monday to Friday: the date is the
    // start plus week * 7 + s days.
    const QDate termStart(2025, 9, 1);
    for (int i = 0; i < kStudents; ++i) {
        const QString id = studentOf(i);
        rows.append({"INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, $4)",
                     {id, QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i % 97),
                      QStringLiteral("class-%1").arg(i / kClassSize, 2, 10, QLatin1Char('0'))}});
        for (int week = 0; week < 12; ++week) {
            // The modulo 21 keeps scores between 0 and 20, the maximum written in the row. Student
            // 59 in week 11, subject 4, gets (59 + 33 + 4) % 21 = 12. In all this makes 2,000 × 12
            // × 5 = 120,000 grades.
            for (int s = 0; s < subjects.size(); ++s)
                rows.append({"INSERT INTO grades (id, student_id, subject, score, max_score, date, is_synced) "
                             "VALUES ($1, $2, $3, $4, 20, $5, 1)",
                             {QStringLiteral("g-%1-%2-%3").arg(i).arg(week).arg(s), id, subjects[s],
                              (i + week * 3 + s) % 21, termStart.addDays(week * 7 + s).toString(Qt::ISODate)}});
        }
        int day = 0;
        // The end, 1 November, is excluded. Skipping Saturdays (6) and Sundays (7) leaves 22 + 23
        // = 45 days, so 90,000 roll calls. day counts only the days kept, which makes the ids run
        // without gaps.
        for (QDate d = termStart; d < termStart.addMonths(2); d = d.addDays(1)) {
            if (d.dayOfWeek() > 5)
                continue;
            // Adding day shifts the absences from student to student: student 0 is absent on days
            // 0, 20 and 40, student 1 on days 19 and 39. Even students get the upper-case form, so
            // both spellings are in the table.
            const char* status = (i + day) % 20 == 0 ? ((i % 2) ? "absent" : "ABSENT") : "present";
            rows.append({"INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
                         "VALUES ($1, $2, $3, 'journee', $4, $5, 1)",
                         {QStringLiteral("a-%1-%2").arg(i).arg(day), id,
                          QStringLiteral("class-%1").arg(i / kClassSize, 2, 10, QLatin1Char('0')),
                          d.toString(Qt::ISODate), QString::fromLatin1(status)}});
            ++day;
        }
    }
    return rows;
}

// The member order matters: the bridge takes its path from dir, db uses the bridge, and the engine
// points at db and t. Destruction runs the other way, so nothing is removed before its users.
struct Service {
    QTemporaryDir dir;
    host::SqliteBridge bridge{dir.filePath("service"), {{store::DbService::address, {store::initialMigration()}}}};
    store::DbService db{&bridge};
    runtime::testing::TestContext t;
    std::unique_ptr<sync::SyncEngine> engine;
    shell::AppContext ctx;

    Service() {
        db.init();
        db.executeBatch(seed());
        t.network.setOnline(false);
        engine = std::make_unique<sync::SyncEngine>(&db, nullptr, &t.storage, &t.network);
        // The test context is copied first and then given the real database and engine; in the
        // other order the copy would overwrite them.
        ctx = t.context();
        ctx.db = &db;
        ctx.sync = engine.get();
    }
};

// The same statements on a plain handle, each prepared once.
struct Raw {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    std::map<QString, sqlite3_stmt*> prepared;

    Raw() {
        const QByteArray path = QDir(dir.path()).filePath("raw.db").toUtf8();
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        // Set before BEGIN, since SQLite ignores a change of foreign_keys inside a transaction.
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, store::initialMigration().sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        // One transaction for the 212,034 seed rows; without it each insert would be a commit of
        // its own. The four distinct INSERT texts are prepared once each by statement().
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const host::SqlStatement& s : seed()) {
            sqlite3_stmt* st = statement(s.sql);
            bind(st, s.values);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Statements are finalized before the handle is closed, and dir, a member, is removed only
    // after this body has run.
    ~Raw() {
        for (auto& [text, st] : prepared)
            sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    // Returns the cached statement for this exact text, preparing it on first use. slot is a
    // reference into the map, so the prepare call fills the cache directly; if it fails the slot
    // stays null and the next call tries again.
    sqlite3_stmt* statement(const QString& text) {
        sqlite3_stmt*& slot = prepared[text];
        if (!slot)
            sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &slot, nullptr);
        return slot;
    }
    // Array position 0 goes to parameter 1. Numbers are bound as doubles and everything else as
    // text, so callers pass only numbers and strings.
    static void bind(sqlite3_stmt* st, const QJsonArray& values) {
        for (int i = 0; i < values.size(); ++i) {
            const QJsonValue v = values.at(i);
            if (v.isDouble())
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else {
                // The bytes die at the end of this block; SQLITE_TRANSIENT makes SQLite take its
                // own copy.
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
    }
    // Steps the statement and reads every column; returns the row count.
    int run(const QString& text, const QJsonArray& values) {
        sqlite3_stmt* st = statement(text);
        bind(st, values);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        // Without the reset the next bind on this cached statement would be refused, and a read
        // left open would hold its snapshot.
        sqlite3_reset(st);
        return rows;
    }
};

// Each side is seeded once for the whole run: the seeding is far longer than what is measured.
Raw& rawSide() {
    // Built at the first call, which the benchmarks make before their timed loop, so the seeding
    // is never counted.
    static Raw raw;
    return raw;
}
Service& serviceSide() {
    static Service service;
    return service;
}

void BM_OpenClassSheetRaw(benchmark::State& state) {
    Raw& raw = rawSide();
    for (auto _ : state) {
        raw.run(screens::school::sql::classList, {});
        if (raw.run(sql::sheetStudents.text(), {kClass}) != kClassSize)
            state.SkipWithError("class not found");
        raw.run(sql::classFigures.text(), {kClass});
    }
}

void BM_OpenClassSheetScreen(benchmark::State& state) {
    Service& f = serviceSide();
    for (auto _ : state) {
        screens::teaching::ClassSheetScreen sheet(f.ctx);
        sheet.resize(1100, 760);
        sheet.show();
        benchmark::DoNotOptimize(sheet.grab());
        if (sheet.sizeTile()->value() != QString::number(kClassSize))
            state.SkipWithError("class not found");
    }
}

// One grade: the row's id looked up, the row and its outbox row in one transaction.
void BM_GradeKeystrokeRaw(benchmark::State& state) {
    Raw& raw = rawSide();
    const QString outbox = QStringLiteral("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                          "action, payload, status) VALUES ($1, 'grade', $2, 'UPDATE_GRADE', $3, "
                                          "'PENDING')");
    int n = 0;
    for (auto _ : state) {
        const QString student = studentOf(n % kClassSize);
        const double score = n % 20;
        // The seed already has a mathematics grade on this day: week 2, subject 0 is 1 September
        // plus 14 days. The row count is not used; the lookup is here for its cost.
        raw.run(sql::gradeRowId.text(), {student, "MATHEMATIQUES", kToday});
        const QByteArray payload = QJsonDocument(QJsonObject{{"subject", "MATHEMATIQUES"},
                                                             {"score", score},
                                                             {"max_score", 20},
                                                             {"date", kToday}})
                                       .toJson(QJsonDocument::Compact);
        sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
        raw.run(sql::gradeUpsert.text(), {QStringLiteral("k-") + student, student, "MATHEMATIQUES", score, kToday});
        // A new UUID each time, because n restarts at 0 on every run while the outbox keeps the
        // earlier rows.
        raw.run(outbox, {QUuid::createUuid().toString(QUuid::WithoutBraces), student, QString::fromUtf8(payload)});
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
        ++n;
    }
}

void BM_GradeKeystrokeScreen(benchmark::State& state) {
    Service& f = serviceSide();
    // The service side is shared, so the queue may already hold changes from an earlier run; only
    // the growth is checked at the end.
    const qint64 before =
        f.db.select("SELECT COUNT(*) AS n FROM offline_mutations").value(0).value("n").toInteger();
    screens::teaching::GradeGridScreen grid(f.ctx);
    const QList<screens::school::Student> students = grid.students();
    int n = 0;
    for (auto _ : state) {
        QLineEdit* field = grid.scoreField(students.at(n % students.size()).id);
        // Emptied first so that the key leaves a single digit: n = 13 types 3. The clear and the
        // key together must queue exactly one change for the final count to agree.
        field->clear();
        QTest::keyClick(field, char('0' + n % 10));
        ++n;
    }
    if (f.db.select("SELECT COUNT(*) AS n FROM offline_mutations").value(0).value("n").toInteger() != before + n)
        state.SkipWithError("a grade was not queued");
}

BENCHMARK(BM_OpenClassSheetRaw);
BENCHMARK(BM_OpenClassSheetScreen);
BENCHMARK(BM_GradeKeystrokeRaw);
BENCHMARK(BM_GradeKeystrokeScreen);

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication, which loads the platform plugin; a value chosen by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brevaro::kit::applyStyle(app);
    QLoggingCategory::setFilterRules(QStringLiteral("brevaro.*.info=false"));
    brevaro::bench::RatioReporter reporter;
    brevaro::bench::runWithMedians(argc, argv, reporter);
    const struct {
        const char* what;
        const char* screen;
        const char* raw;
    } figures[] = {
        {"Opening /fiche-classe (60 of 2,000 students)", "BM_OpenClassSheetScreen", "BM_OpenClassSheetRaw"},
        {"One grade keystroke", "BM_GradeKeystrokeScreen", "BM_GradeKeystrokeRaw"},
    };
    for (const auto& f : figures) {
        // Medians are in seconds, hence the factor 1e3 for milliseconds. A figure is printed only
        // when both are positive, which also avoids dividing by zero.
        const double screen = reporter.median(f.screen), raw = reporter.median(f.raw);
        if (screen > 0 && raw > 0)
            std::printf("%s: %.2f ms against %.3f ms raw (%.2fx)\n", f.what, screen * 1e3, raw * 1e3, screen / raw);
    }
    benchmark::Shutdown();
    return 0;
}
