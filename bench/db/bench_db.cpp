// One-row indexed select (read by position, and handed on as a JSON object)
// and one-row insert through the database service, against the same
// statements on a raw prepared SQLite handle (the floor), each on its own
// file in a temporary directory with the same settings.

#include "bench/support/RatioReporter.h"
#include "host/database/SqliteBridge.h"
#include "ui/store/DbService.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

using brevaro::host::SqliteBridge;
using brevaro::store::DbService;

namespace {

constexpr int kStudents = 2000;

const char* const kSelect = "SELECT id, first_name, last_name, class_id FROM students WHERE id = $1";
const char* const kInsert = "INSERT INTO sync_metadata (key, value) VALUES ($1, $2)";

QString studentId(int i) {
    return QStringLiteral("student-%1").arg(i, 6, 10, QLatin1Char('0'));
}

struct ServiceFixture {
    QTemporaryDir dir;
    SqliteBridge bridge{dir.filePath("service"),
                        {{DbService::address, {brevaro::store::initialMigration()}}}};
    DbService db{&bridge};

    ServiceFixture() {
        db.init();
        QList<brevaro::host::SqlStatement> rows;
        for (int i = 0; i < kStudents; ++i)
            rows.append({"INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, $4)",
                         {studentId(i), "Awa", "Diop", "c1"}});
        db.executeBatch(rows);
    }
};

struct RawFixture {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;

    RawFixture() {
        const QByteArray path = QDir(dir.path()).filePath("raw.db").toUtf8();
        sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db, 5000);
        // The same schema as the service's file, so only the layers differ.
        const QByteArray schema = brevaro::store::initialMigration().sql.toUtf8();
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* fill = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO students (id, first_name, last_name, class_id) VALUES (?1, 'Awa', "
                           "'Diop', 'c1')",
                           -1, &fill, nullptr);
        for (int i = 0; i < kStudents; ++i) {
            const QByteArray id = studentId(i).toUtf8();
            sqlite3_bind_text(fill, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_step(fill);
            sqlite3_reset(fill);
        }
        sqlite3_finalize(fill);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
        sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    }
    ~RawFixture() {
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
    }
};

void BM_SelectRaw(benchmark::State& state) {
    RawFixture raw;
    int i = 0;
    for (auto _ : state) {
        const QByteArray id = studentId(i++ % kStudents).toUtf8();
        sqlite3_bind_text(raw.select, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        int found = 0;
        while (sqlite3_step(raw.select) == SQLITE_ROW) {
            // Read every column as the service does, without building JSON.
            for (int c = 0; c < 4; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(raw.select, c));
            ++found;
        }
        sqlite3_reset(raw.select);
        if (found != 1)
            state.SkipWithError("row not found");
    }
}

// The read stores make: the row by position, every column read once.
void BM_SelectService(benchmark::State& state) {
    ServiceFixture service;
    // Callers hold their SQL as string literals; the text is not rebuilt per call.
    const QString sql = QString::fromUtf8(kSelect);
    int i = 0;
    for (auto _ : state) {
        const brevaro::host::RowSet rows = service.db.read(sql, {studentId(i++ % kStudents)});
        if (rows.size() != 1)
            state.SkipWithError("row not found");
        for (int c = 0; c < 4; ++c)
            benchmark::DoNotOptimize(rows.text(0, c));
    }
}

// The same row handed on as a JSON object, the form kept for generic tables.
void BM_SelectServiceAsJson(benchmark::State& state) {
    ServiceFixture service;
    const QString sql = QString::fromUtf8(kSelect);
    int i = 0;
    for (auto _ : state) {
        const auto rows = service.db.select(sql, {studentId(i++ % kStudents)});
        if (rows.size() != 1)
            state.SkipWithError("row not found");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_InsertRaw(benchmark::State& state) {
    RawFixture raw;
    int i = 0;
    for (auto _ : state) {
        const QByteArray key = QStringLiteral("key-%1").arg(i++).toUtf8();
        sqlite3_bind_text(raw.insert, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(raw.insert, 2, "value", -1, SQLITE_STATIC);
        if (sqlite3_step(raw.insert) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(raw.db));
        sqlite3_reset(raw.insert);
    }
}

void BM_InsertService(benchmark::State& state) {
    ServiceFixture service;
    const QString sql = QString::fromUtf8(kInsert);
    int i = 0;
    for (auto _ : state)
        service.db.execute(sql, {QStringLiteral("key-%1").arg(i++), "value"});
}

BENCHMARK(BM_SelectRaw);
BENCHMARK(BM_SelectService);
BENCHMARK(BM_SelectServiceAsJson);
BENCHMARK(BM_InsertRaw);
BENCHMARK(BM_InsertService);

} // namespace

int main(int argc, char** argv) {
    brevaro::bench::RatioReporter reporter;
    brevaro::bench::runWithMedians(argc, argv, reporter);
    // Real time is what a caller waits (an insert mostly waits for the disk);
    // CPU time shows the layers' own cost.
    struct Figure {
        const char* label;
        std::string raw;
        std::string service;
    };
    for (const Figure& figure : {Figure{"Select", "BM_SelectRaw", "BM_SelectService"},
                                 Figure{"Select as JSON", "BM_SelectRaw", "BM_SelectServiceAsJson"},
                                 Figure{"Insert", "BM_InsertRaw", "BM_InsertService"}}) {
        if (reporter.median(figure.raw) <= 0 || reporter.median(figure.raw, true) <= 0)
            continue;
        std::printf(
            "%s through the service: %.2fx the raw prepared statement in real time (%.2f us vs %.2f us), "
            "%.2fx in CPU time; target <= 2x\n",
            figure.label, reporter.median(figure.service) / reporter.median(figure.raw),
            reporter.median(figure.service) * 1e6, reporter.median(figure.raw) * 1e6,
            reporter.median(figure.service, true) / reporter.median(figure.raw, true));
    }
    benchmark::Shutdown();
    return 0;
}
