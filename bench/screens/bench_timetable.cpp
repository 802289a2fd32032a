// The timetable's two costs that grow with a school's size, through the real
// stores on the database service, against the same statements on a raw
// prepared SQLite handle in the same run (each side its own file, same schema
// and indexes):
// - step 2 of the roll call by time slot, for the busiest class and day of a
//   teacher, in a school of 2,000 students with a term of lesson marks
//   (800,000 rows);
// - recording a session (the overlap warning's read, the insert and its
//   outbox row) in a timetable of 2,000 sessions.

#include "bench/support/RatioReporter.h"
#include "host/database/SqliteBridge.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/school/AttendanceStore.h"
#include "ui/screens/timetable/TimetableStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

using namespace brevaro;
namespace school = brevaro::screens::school;
namespace timetable = brevaro::screens::timetable;

namespace {

// Two databases are filled from the same kSeed statements, one behind the store classes and one on
// a plain SQLite handle, and each operation is timed on both. Each side is a static built on first
// use; the raw side copies its schema from the service side, so asking for it builds both.
// Sessions recorded by the benchmarks stay in the tables, so the timetable grows past 2,000 rows
// during a run. main() reads the medians by benchmark name and prints the ratios.
const QString kTeacher = QStringLiteral("7");
// The seed puts students i in class 1 + i / 40, so class 1 holds s0 to s39.
const QString kClass = QStringLiteral("1");
// Must be a day that the seed marks. Mark day k falls k + k / 5 * 2 days after Monday 1 September,
// which jumps the weekends: k = 55 gives 55 + 22 = 77 days, this Monday.
const QString kMonday = QStringLiteral("2025-11-17");

// 50 classes of 40 students; 5 slots a day; 40 sessions per class (2,000);
// the teacher has four lessons in class 1 on Monday; every student marked in
// each of the 5 slots on 80 school days (800,000 rows, about a term).
const char* const kSeed[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
    "INSERT INTO classes (id, name, school_year) SELECT i, 'Classe ' || printf('%02d', i), '2025-2026' FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
    "INSERT INTO students (id, first_name, last_name, class_id) SELECT 's' || i, 'Prénom' || i, 'Nom' || i, "
    "1 + i / 40 FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
    "INSERT INTO schedule_creneaux (id, libelle, heure_debut, heure_fin, ordre) SELECT i, 'M' || i, "
    "printf('%02d:00', 7 + i), printf('%02d:00', 8 + i), i FROM n",
    "INSERT INTO schedule_matieres (id, nom, code) VALUES (1, 'Maths', 'MATH')",
    "INSERT INTO schedule_enseignants (id, nom, prenom) VALUES (7, 'Diallo', 'Awa'), (8, 'Sow', 'Ali')",
    "INSERT INTO sync_metadata (key, value) VALUES ('edt_annee_scolaire_id', '9')",
    // 40 sessions per class: 6 days × 5 slots, then 10 more on the first slots.
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
    "INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, teacher_name, subject_name, "
    "room_name, day_of_week, start_time, end_time) SELECT 'se' || i, 1 + i / 40, 1, "
    "CASE WHEN i / 40 = 0 AND i % 40 < 4 THEN 7 ELSE 8 END, 1 + (i % 40) % 5, 'Diallo Awa', 'Maths (MATH)', '—', "
    "CASE (i % 40) / 5 % 6 WHEN 0 THEN 'lundi' WHEN 1 THEN 'mardi' WHEN 2 THEN 'mercredi' WHEN 3 THEN 'jeudi' "
    "WHEN 4 THEN 'vendredi' ELSE 'samedi' END, printf('%02d:00', 8 + (i % 40) % 5), "
    "printf('%02d:00', 9 + (i % 40) % 5) FROM n",
    "WITH RECURSIVE d(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM d WHERE k < 79), "
    "s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 1999), c(j) AS (SELECT 1 UNION ALL SELECT j + 1 "
    "FROM c WHERE j < 5) INSERT INTO attendances (id, student_id, class_id, creneau_id, date, status, is_synced) "
    "SELECT 'a' || k || '-' || i || '-' || j, 's' || i, 1 + i / 40, j, date('2025-09-01', '+' || (k + k / 5 * 2) "
    "|| ' days'), CASE (i + j + k) % 9 WHEN 0 THEN 'absent' WHEN 1 THEN 'RETARD' ELSE 'present' END, 1 "
    "FROM d, s, c",
};

// Members are declared in the order they depend on each other: the bridge needs the path from dir,
// db the bridge, and the engine db and t. They are destroyed in reverse.
struct ServiceSide {
    QTemporaryDir dir;
    host::SqliteBridge bridge{dir.filePath("service"), {{store::DbService::address, {store::initialMigration()}}}};
    store::DbService db{&bridge};
    runtime::testing::TestContext t;
    std::unique_ptr<sync::SyncEngine> engine;

    ServiceSide() {
        db.init();
        // The order of kSeed counts: classes come before students, and slots, subjects and
        // teachers before the sessions that name them. init() has to come first, before any
        // statement runs.
        for (const char* sql : kSeed)
            db.execute(QString::fromUtf8(sql));
        t.network.setOnline(false);
        engine = std::make_unique<sync::SyncEngine>(&db, nullptr, &t.storage, &t.network);
    }
    static ServiceSide& get() {
        static ServiceSide side;
        return side;
    }
};

// Calls ServiceSide::get() while it is being built, so the service side must never ask for this
// one in its own constructor.
struct RawSide {
    QTemporaryDir dir;
    sqlite3* db = nullptr;

    RawSide() {
        const QByteArray path = QDir(dir.path()).filePath("raw.db").toUtf8();
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        // The service's schema as it stands after its upgrades, indexes
        // included: tables first, then indexes, each in the order made.
        const QList<QJsonObject> schema = ServiceSide::get().db.select(QStringLiteral(
            "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
            "ORDER BY type = 'index', rowid"));
        // The query leaves out the sqlite_ names, which SQLite reserves and refuses to create by
        // hand. Tables come before indexes because an index needs its table.
        for (const QJsonObject& object : schema)
            sqlite3_exec(db, object.value("sql").toString().toUtf8().constData(), nullptr, nullptr, nullptr);
        // Each entry is a single statement and so its own transaction, even the last one, which
        // writes 80 days × 2,000 students × 5 slots = 800,000 marks. The indexes already exist and
        // are filled along the way.
        for (const char* sql : kSeed)
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    static RawSide& get() {
        static RawSide side;
        return side;
    }
    // Nothing is cached here: the caller owns the statement and finalizes it after its loop. If
    // the SQL does not compile, the message goes to stderr and the result is null.
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return st;
    }
    // Steps a statement with text values, reading every column; the row count.
    int run(sqlite3_stmt* st, const QStringList& values) {
        for (int i = 0; i < values.size(); ++i) {
            // v lives for one turn of the loop, so SQLite is told to copy it.
            const QByteArray v = values.at(i).toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        int rows = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
        sqlite3_reset(st);
        return rc == SQLITE_DONE ? rows : -1;
    }
};

// Reads the teacher's lessons, then the marks of each slot found, one query per lesson. Both
// statements are prepared before the loop, so compiling the SQL is not timed.
void BM_LessonsRaw(benchmark::State& state) {
    RawSide& raw = RawSide::get();
    sqlite3_stmt* lessons = raw.prepare(school::sql::teacherLessons);
    sqlite3_stmt* progress = raw.prepare(school::sql::slotStatuses);
    for (auto _ : state) {
        std::vector<QString> slotIds;
        const QByteArray cls = kClass.toUtf8(), teacher = kTeacher.toUtf8();
        sqlite3_bind_text(lessons, 1, cls.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(lessons, 2, teacher.constData(), -1, SQLITE_TRANSIENT);
        // The day name is written by hand and has to agree with kMonday. A literal lives as long
        // as the program, so SQLite need not copy it.
        sqlite3_bind_text(lessons, 3, "lundi", -1, SQLITE_STATIC);
        while (sqlite3_step(lessons) == SQLITE_ROW)
            slotIds.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(lessons, 0))));
        sqlite3_reset(lessons);
        int marks = 0;
        // Four slots with 40 students each: 4 × 40 = 160 rows. A failed read would add -1 and so
        // miss the expected total too.
        for (const QString& slot : slotIds)
            marks += raw.run(progress, {kClass, kMonday, slot});
        if (slotIds.size() != 4 || marks != 160)
            state.SkipWithError("unexpected timetable");
    }
    sqlite3_finalize(lessons);
    sqlite3_finalize(progress);
}

void BM_LessonsStore(benchmark::State& state) {
    ServiceSide& side = ServiceSide::get();
    const school::AttendanceStore store(side.db);
    for (auto _ : state) {
        const QList<school::Lesson> lessons = store.lessons(kClass, kTeacher, kMonday);
        // The seed gives teacher 7 the sessions se0 to se3, slots 1 to 4 on Monday, and every
        // student of the class has a mark in the first.
        if (lessons.size() != 4 || lessons.first().rows != 40)
            state.SkipWithError("unexpected timetable");
    }
}

void BM_RecordSessionRaw(benchmark::State& state) {
    RawSide& raw = RawSide::get();
    sqlite3_stmt* overlaps = raw.prepare(QStringLiteral(
        "SELECT s.class_id, s.enseignant_id, s.salle_id, coalesce(c.name, '') AS class_name FROM schedules s "
        "LEFT JOIN classes c ON c.id = s.class_id WHERE lower(s.day_of_week) = $1 AND substr(s.start_time, 1, 5) "
        "< $3 AND $2 < substr(s.end_time, 1, 5) AND s.id <> $4 AND (s.class_id = $5 OR s.enseignant_id = $6 OR "
        "($7 <> '' AND s.salle_id = $7)) ORDER BY c.name"));
    // nullif turns an empty room into NULL, since values are bound as text and an empty string is
    // how "no room" is passed.
    sqlite3_stmt* insert = raw.prepare(QStringLiteral(
        "INSERT INTO schedules (id, class_id, matiere_id, enseignant_id, creneau_id, salle_id, annee_scolaire_id, "
        "teacher_name, subject_name, room_name, day_of_week, start_time, end_time, revision_id) "
        "VALUES ($1, $2, $3, $4, $5, nullif($6, ''), $7, $8, $9, $10, $11, $12, $13, 1)"));
    sqlite3_stmt* outbox = raw.prepare(QStringLiteral(
        "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, status) "
        "VALUES ($1, 'schedule_seance', $2, 'CREATE_SEANCE', $3, 'PENDING')"));
    static int n = 0; // the file outlives a run: ids stay unique across repetitions
    for (auto _ : state) {
        const QString id = QStringLiteral("raw-%1").arg(n++);
        // Run for its cost alone: the answer is not looked at and the insert follows in any case.
        raw.run(overlaps, {"mardi", "09:00", "10:00", "", "3", "8", ""});
        // The change carries the ids as JSON numbers, while the row gets them as text. It is built
        // before BEGIN, so the transaction covers only the two writes.
        const QString payload = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"annee_scolaire_id", 9}, {"jour", "mardi"}, {"classe_id", 3},
                                      {"matiere_id", 1}, {"enseignant_id", 8}, {"creneau_id", 2},
                                      {"salle_id", QJsonValue::Null}})
                .toJson(QJsonDocument::Compact));
        sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
        // An insert returns no rows, so 0 means success. With && the outbox row is tried only if
        // the session went in. Slot 2 runs from 09:00 to 10:00 in the seed (7 + 2 and 8 + 2), the
        // times given here.
        const bool ok = raw.run(insert, {id, "3", "1", "8", "2", "", "9", "Sow Ali", "Maths (MATH)", "—", "mardi",
                                         "09:00", "10:00"}) == 0 &&
                        raw.run(outbox, {QStringLiteral("m-") + id, id, payload}) == 0;
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(raw.db));
            break;
        }
    }
    for (sqlite3_stmt* st : {overlaps, insert, outbox})
        sqlite3_finalize(st);
}

// Does through the store what the raw version does by hand: the read for the warning, then the
// session with its change, whatever the read found.
void BM_RecordSessionStore(benchmark::State& state) {
    ServiceSide& side = ServiceSide::get();
    const timetable::TimetableStore store(side.db);
    // The same session as on the raw side: class 3, Tuesday, slot 2, subject 1, teacher 8 and no
    // room.
    const timetable::SessionChoice choice{"3", "mardi", "2", "1", "8", ""};
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.overlaps(choice));
        store.createSession(*side.engine, choice);
    }
}

// The names are repeated as strings in main() and must match. The recorded sessions belong to
// class 3 and teacher 8, so they leave the four lessons of class 1 and teacher 7 unchanged.
BENCHMARK(BM_LessonsRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LessonsStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordSessionRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordSessionStore)->Unit(benchmark::kMicrosecond);

} // namespace

// Only stores are measured, no widgets, so a QCoreApplication is enough and no display platform is
// needed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("brevaro.*.info=false"));
    brevaro::bench::RatioReporter reporter;
    brevaro::bench::runWithMedians(argc, argv, reporter);
    const struct {
        const char* what;
        const char* store;
        const char* raw;
    } figures[] = {
        {"Step 2 of the roll call by slot, 800,000 marks", "BM_LessonsStore", "BM_LessonsRaw"},
        {"Recording a session in a 2,000-session timetable", "BM_RecordSessionStore", "BM_RecordSessionRaw"},
    };
    for (const auto& f : figures) {
        // Medians come in seconds whatever the unit chosen above, hence 1e3 for milliseconds. A
        // pair without two positive medians is passed over.
        const double store = reporter.median(f.store), raw = reporter.median(f.raw);
        if (store > 0 && raw > 0)
            std::printf("%s: %.3f ms against %.3f ms raw (%.2fx)\n", f.what, store * 1e3, raw * 1e3, store / raw);
    }
    benchmark::Shutdown();
    return 0;
}
