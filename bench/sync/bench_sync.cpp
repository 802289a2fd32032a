// Figures of the synchronisation engine, each as a ratio against a floor
// measured in the same run:
//  - applying the pull of a 2,000-student school against the same rows
//    upserted through raw prepared sqlite3 statements in one transaction;
//  - the longest stretch without the GUI thread returning to its event loop
//    during a whole run against the reference server;
//  - building a push of 10,000 rows and marking them SYNCED against reading
//    and updating the same rows raw; and that push is one request.
#include "devserver/DevServerThread.h"
#include "host/database/SqliteBridge.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/OutboxPush.h"
#include "ui/sync/PullApply.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace brevaro;

namespace {

// The out, error, loop and done references point at locals of awaitTask, so the coroutine must
// finish before that function returns. A QCoro task starts running at once, which means this may
// reach its last line before the caller has entered the loop.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error, QEventLoop& loop,
                      bool& done) {
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        // An exception leaving this coroutine would not reach the caller of awaitTask, so it is
        // carried over and rethrown there.
        error = std::current_exception();
    }
    // Set before quit, because quitting a loop that is not running yet has no effect. The flag is
    // what tells awaitTask that nothing is left to wait for.
    done = true;
    loop.quit();
}

// Blocks the caller until the task ends, yet keeps the thread's events flowing through a nested
// loop, so timers and network replies are still served. That is why the tick timer of
// BM_RunGuiStall can fire during a run.
template <typename T> T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    // The runner is held in a variable so that the coroutine stays owned while the loop turns.
    auto runner = capture(std::move(task), out, error, loop, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    // With no error the value is present, since capture sets one or the other before it marks
    // itself done.
    return std::move(*out);
}

// Given to the reference server as its demo password and used again by the sign-in in main, so the
// two must stay the same.
const QString kPassword = QStringLiteral("mot-de-passe-bench");

// State that main fills once and every benchmark reads. Members are destroyed in reverse order, so
// the server goes before the temporary directory that holds its data.
struct Shared {
    QTemporaryDir root;
    std::unique_ptr<devserver::DevServerThread> server;
    QString templateDir;
    QString token;
    QString user;
    QByteArray pullBody;
    int counter = 0;

    // Gives each caller a database of its own, so no measurement starts from rows left by another.
    // The counter makes the names db-1, db-2 and so on, and QFile::copy needs that because it
    // refuses to overwrite an existing file. The template must have been made first.
    QString freshDir() {
        const QString dir = root.path() + QStringLiteral("/db-%1").arg(++counter);
        QDir().mkpath(dir);
        QFile::copy(templateDir + QStringLiteral("/offline.db"), dir + QStringLiteral("/offline.db"));
        return dir;
    }
};
// Points at a local of main, set before the benchmarks run. It is null until then, so nothing may
// use it during static initialisation.
Shared* shared = nullptr;

// A migrated, empty offline.db to copy for every iteration.
void makeTemplate(const QString& dir) {
    QDir().mkpath(dir);
    host::SqliteBridge bridge(dir, {{store::DbService::address, {store::initialMigration()}}});
    store::DbService db(&bridge);
    db.init();
    // freshDir copies offline.db alone, so the database is closed before the first copy; content
    // still sitting in a journal file beside it would not travel along.
    bridge.close();
}

// One open application database. The bridge is declared before the service because the service
// holds a pointer to it: it is built first and destroyed last. No migrations are passed, as the
// copied template already has its tables.
struct Opened {
    host::SqliteBridge bridge;
    store::DbService db;
    explicit Opened(const QString& dir)
        : bridge(dir, {})
        , db(&bridge) {
        db.init();
    }
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The floor: the statements of a plan, bound by type and run through raw
// prepared statements in one transaction.
struct RawStatement {
    std::string sql;
    std::vector<QJsonValue> values;
};

// Flattens the steps in plan order and converts the SQL text ahead of time, so that this
// conversion is not charged to the floor. The values stay JSON and are converted while binding,
// inside the timed part.
std::vector<RawStatement> rawStatements(const sync::PullPlan& plan) {
    std::vector<RawStatement> out;
    for (const auto& step : plan.steps)
        for (const auto& s : step.statements) {
            RawStatement r{s.sql.toStdString(), {}};
            for (const QJsonValue& v : s.values)
                r.values.push_back(v);
            out.push_back(std::move(r));
        }
    return out;
}

// Binds one value at the 1-based index i. Text goes in as SQLITE_STATIC, so SQLite reads the
// caller's bytes without copying them, and keep must hold those bytes until the statement has been
// stepped. Growing the vector moves the QByteArray objects but leaves their heap data where it is.
void bindValue(sqlite3_stmt* st, int i, const QJsonValue& v, std::vector<QByteArray>& keep) {
    if (v.isString()) {
        keep.push_back(v.toString().toUtf8());
        sqlite3_bind_text(st, i, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
    } else if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON has a single number type, so whole values are bound as integers: 15000 becomes the
        // integer 15000, while 12.5 stays a double.
        if (d == double(qint64(d)))
            sqlite3_bind_int64(st, i, qint64(d));
        else
            sqlite3_bind_double(st, i, d);
    } else {
        sqlite3_bind_null(st, i);
    }
}

// Runs all statements in one transaction, preparing each distinct SQL text once. A failed
// statement is printed and the rest go on to the commit, so errors show on stderr and not in the
// figures.
void runRaw(sqlite3* db, const std::vector<RawStatement>& statements) {
    std::map<std::string, sqlite3_stmt*> cache;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<QByteArray> keep;
    for (const RawStatement& r : statements) {
        // The reference is to the map's own slot, which starts as null, so the prepare below fills
        // the cache for later rows with the same SQL.
        sqlite3_stmt*& st = cache[r.sql];
        if (!st)
            sqlite3_prepare_v2(db, r.sql.c_str(), -1, &st, nullptr);
        // The previous statement has been stepped and reset by now, so its text is no longer read.
        // Clearing keeps the vector's capacity for the next row.
        keep.clear();
        for (size_t i = 0; i < r.values.size(); ++i)
            bindValue(st, int(i + 1), r.values[i], keep);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "raw floor: %s\n", sqlite3_errmsg(db));
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next row with this SQL depends on it.
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Needed before the caller's sqlite3_close, which fails while prepared statements remain.
    for (auto& [sql, st] : cache)
        sqlite3_finalize(st);
}

// Opens an existing copy for raw access; without the create flag a missing file is an error and
// not a new empty database. The caller closes the handle.
sqlite3* openRaw(const QString& dir) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dir + QStringLiteral("/offline.db")).constData(), &db,
                    SQLITE_OPEN_READWRITE, nullptr);
    // Waits up to five seconds for a lock, which matters in BM_PushBuildAndMark, where an Opened
    // has the same file open.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

// Each iteration writes the same rows twice, into two fresh copies: raw first, then through
// applyPullAnswer. The floor's plan is made once outside the clock, whereas applyPullAnswer starts
// from the raw body, so whatever it does to read that body counts against it.
void BM_PullApply(benchmark::State& state) {
    const sync::PullPlan plan = sync::planPullAnswer(shared->pullBody);
    const std::vector<RawStatement> raw = rawStatements(plan);
    double floorTotal = 0, applyTotal = 0;
    for (auto _ : state) {
        const QString floorDir = shared->freshDir();
        sqlite3* db = openRaw(floorDir);
        auto t0 = std::chrono::steady_clock::now();
        runRaw(db, raw);
        const double floor = seconds(std::chrono::steady_clock::now() - t0);
        sqlite3_close(db);

        // Copying the template and opening the service happen before the clock restarts, so
        // neither is part of the apply time.
        Opened opened(shared->freshDir());
        t0 = std::chrono::steady_clock::now();
        const sync::PullOutcome outcome = sync::applyPullAnswer(opened.db, shared->pullBody);
        const double apply = seconds(std::chrono::steady_clock::now() - t0);
        if (outcome.kind != sync::PullOutcome::Kind::Applied)
            state.SkipWithError(outcome.error.toStdString().c_str());
        state.SetIterationTime(apply);
        floorTotal += floor;
        applyTotal += apply;
    }
    state.counters["statements"] = double(raw.size());
    state.counters["body_MB"] = double(shared->pullBody.size()) / 1e6;
    // kAvgIterations divides the sum by the number of iterations, which turns the total into a
    // mean in milliseconds.
    state.counters["floor_ms"] = benchmark::Counter(floorTotal * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["apply_ms"] = benchmark::Counter(applyTotal * 1e3, benchmark::Counter::kAvgIterations);
    // Both totals cover the same iterations, so no averaging is needed: 150 ms of applying over
    // 100 ms of floor gives 1.5 whether they are sums or means.
    state.counters["ratio"] = applyTotal / floorTotal;
}
// With manual time only the value given to SetIterationTime is reported, which keeps the file
// copies and the floor's own run out of the benchmark's figure.
BENCHMARK(BM_PullApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A whole run (push of nothing, then the pull) while a zero-interval timer
// notes every return of the GUI thread to its event loop.
void BM_RunGuiStall(benchmark::State& state) {
    double worst = 0, runTotal = 0;
    for (auto _ : state) {
        Opened opened(shared->freshDir());
        runtime::MemoryKeyValueStore storage;
        storage.write(QStringLiteral("oska_auth_token"), shared->token);
        storage.write(QStringLiteral("oska_user"), shared->user);
        runtime::testing::FakeNetworkFlag network(true);
        sync::ApiClient api(&storage, nullptr,
                            *sync::makeServerAddress(shared->server->rootUrl().toString()));
        sync::SyncEngine engine(&opened.db, &api, &storage, &network);

        QElapsedTimer clock;
        // Both start at zero, so the first gap runs from the clock's start to the first tick and
        // work done before the first turn is counted too.
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setInterval(0);
        // The tick can only fire when the thread is back in its event loop, so a long gap between
        // two ticks means that the thread was held. The lambda refers to locals declared before
        // the timer, which therefore outlive it.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        const auto t0 = std::chrono::steady_clock::now();
        const sync::SyncResult result = awaitTask(engine.triggerSync());
        const double run = seconds(std::chrono::steady_clock::now() - t0);
        tick.stop();
        // The run may end in the middle of a gap that no tick has closed. With ticks at 3, 10 and
        // 12 ms and the end at 40 ms, the gaps are 3, 7, 2 and finally 28, so the result is 28 ms.
        longest = std::max(longest, clock.nsecsElapsed() - last);
        if (result.status != sync::SyncResult::Status::Synced)
            state.SkipWithError(result.message.toStdString().c_str());
        // A Synced status alone does not show that rows arrived, so the student count is checked
        // against the size of the school set up in main.
        if (opened.db.read(QStringLiteral("SELECT COUNT(*) AS n FROM students")).integer(0, 0) < 2000)
            state.SkipWithError("the pull did not land");
        state.SetIterationTime(run);
        // The worst gap of all iterations is kept, not the mean, because an average would hide a
        // single long stall.
        worst = std::max(worst, double(longest) / 1e6);
        runTotal += run;
    }
    state.counters["longest_stall_ms"] = worst;
    // Printed next to the measured stall for comparison; nothing here fails when it is exceeded.
    state.counters["stall_limit_ms"] = 50;
    state.counters["run_ms"] = benchmark::Counter(runTotal * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RunGuiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kPushRows = 10000;

// Returns the directory of a new database whose outbox holds the given number of leave requests.
// The local Opened is gone by the time the caller opens the directory itself. Since freshDir has
// just raised the counter, the mutation ids differ between databases too: the first row of db-4 is
// cmid-4-0.
QString fillOutbox(int rows) {
    const QString dir = shared->freshDir();
    Opened opened(dir);
    QList<host::SqlStatement> inserts;
    for (int i = 0; i < rows; ++i)
        inserts.append(sync::SyncEngine::outboxInsert(
            QStringLiteral("cmid-%1-%2").arg(shared->counter).arg(i), QStringLiteral("conge"),
            QStringLiteral("CREATE_CONGE"), QStringLiteral("conge-%1").arg(i),
            // A leave the reference server accepts: it checks every field.
            QJsonObject{{QStringLiteral("type"), QStringLiteral("formation")},
                        {QStringLiteral("motif"), QStringLiteral("Formation n°%1").arg(i)},
                        {QStringLiteral("date_debut"), QStringLiteral("2025-10-01")},
                        {QStringLiteral("date_fin"), QStringLiteral("2025-10-03")}}));
    opened.db.executeBatch(inserts);
    return dir;
}

// Two connections share one file: raw does the floor and the resets, opened does the push. Both
// sides handle the same rows in every iteration, and the server is not involved.
void BM_PushBuildAndMark(benchmark::State& state) {
    const QString dir = fillOutbox(kPushRows);
    Opened opened(dir);
    sqlite3* raw = openRaw(dir);
    const auto resetRows = [&] {
        // Runs outside any open transaction, so it is committed at once and the other connection
        // sees the rows as pending.
        sqlite3_exec(raw, "UPDATE offline_mutations SET status = 'PENDING'", nullptr, nullptr, nullptr);
    };
    double floorTotal = 0, pushTotal = 0, buildTotal = 0;
    for (auto _ : state) {
        resetRows();
        auto t0 = std::chrono::steady_clock::now();
        {
            sqlite3_stmt* sel = nullptr;
            sqlite3_prepare_v2(
                raw,
                "SELECT id, client_mutation_id, entity_type, entity_id, action, payload, created_at, "
                "status FROM offline_mutations WHERE status = 'PENDING' ORDER BY created_at, id",
                -1, &sel, nullptr);
            std::vector<std::string> ids;
            std::vector<std::string> cells;
            while (sqlite3_step(sel) == SQLITE_ROW) {
                // Copies columns 1 to 7 as text so that the floor also pays for fetching the
                // contents of each row; a NULL cell becomes an empty string.
                for (int c = 1; c < 8; ++c) {
                    const unsigned char* text = sqlite3_column_text(sel, c);
                    cells.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
                ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1)));
            }
            // Finalising the SELECT ends its read before the writing transaction starts.
            sqlite3_finalize(sel);
            sqlite3_stmt* upd = nullptr;
            sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_prepare_v2(raw,
                               "UPDATE offline_mutations SET status = 'SYNCED' WHERE client_mutation_id = ?1",
                               -1, &upd, nullptr);
            for (const std::string& id : ids) {
                // The bytes belong to ids, which is not changed during the loop, so SQLite may
                // read them without a copy.
                sqlite3_bind_text(upd, 1, id.c_str(), int(id.size()), SQLITE_STATIC);
                sqlite3_step(upd);
                sqlite3_reset(upd);
            }
            sqlite3_finalize(upd);
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            if (ids.size() != size_t(kPushRows))
                state.SkipWithError("floor read the wrong number of rows");
        }
        // The block above has ended, so freeing the copied rows is part of the floor's time.
        const double floor = seconds(std::chrono::steady_clock::now() - t0);

        // The floor has just marked every row SYNCED, so they must be made pending again before
        // the push looks for them.
        resetRows();
        t0 = std::chrono::steady_clock::now();
        const sync::PreparedPush prepared = sync::preparePush(opened.db);
        const auto t1 = std::chrono::steady_clock::now();
        // An empty object takes the place of a server's answer, so the time covers local work
        // only. A result that tests true is treated as a failure.
        const auto error =
            sync::completePush(opened.db, prepared.rows, QJsonObject{});
        const double push = seconds(std::chrono::steady_clock::now() - t0);
        // The build is a part of the push time, so the marking share is the difference: 80 ms of
        // push with 50 ms of build leaves 30 ms.
        buildTotal += seconds(t1 - t0);
        if (error || prepared.rows.size() != kPushRows)
            state.SkipWithError("push preparation failed");
        state.SetIterationTime(push);
        floorTotal += floor;
        pushTotal += push;
    }
    sqlite3_close(raw);
    state.counters["rows"] = kPushRows;
    state.counters["floor_ms"] = benchmark::Counter(floorTotal * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["push_ms"] = benchmark::Counter(pushTotal * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["build_ms"] = benchmark::Counter(buildTotal * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = pushTotal / floorTotal;
}
BENCHMARK(BM_PushBuildAndMark)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Local records with their changes, half roll-call marks and half receipts;
// with `marked` false their changes carry entity types that have no local
// mark, so the same push runs without the delivered marks.
QString fillRecords(int rows, bool marked) {
    const QString dir = shared->freshDir();
    Opened opened(dir);
    const int students = 200;
    QList<host::SqlStatement> writes;
    // Students are queued first, since the attendance and payment rows that follow refer to them
    // by id.
    for (int s = 0; s < students; ++s)
        writes.append({QStringLiteral("INSERT INTO students (id, first_name, last_name, revision_id) VALUES ($1, "
                                      "'Awa', 'Diallo', 1)"),
                       QJsonArray{QStringLiteral("s-%1").arg(s)}});
    const QString suffix = marked ? QString() : QStringLiteral("_unmarked");
    for (int i = 0; i < rows; ++i) {
        // Each pair of rows shares one k, which picks a student and a day. For i = 802, k is 401,
        // giving student s-1 and day offset 2, so 2031-01-03. The day moves on only after all 200
        // students have been used, so no student gets two marks on one date.
        const int k = i / 2;
        const QString student = QStringLiteral("s-%1").arg(k % students);
        const QString cmid = QStringLiteral("cmid-%1-%2").arg(shared->counter).arg(i);
        if (i % 2 == 0) {
            const QString date = QDate(2031, 1, 1).addDays(k / students).toString(Qt::ISODate);
            writes.append({QStringLiteral("INSERT INTO attendances (id, student_id, date, status) VALUES ($1, $2, "
                                          "$3, 'absent')"),
                           QJsonArray{cmid, student, date}});
            // The attendance row and its mutation carry the same id, whereas a payment is tied to
            // its mutation by the receipt number in the payload.
            writes.append(sync::SyncEngine::outboxInsert(
                cmid, QStringLiteral("attendance") + suffix, QStringLiteral("MARK_ATTENDANCE"), student,
                QJsonObject{{QStringLiteral("date"), date}, {QStringLiteral("statut"), QStringLiteral("absent")}}));
        } else {
            writes.append({QStringLiteral("INSERT INTO offline_payments (receipt_number, student_id, amount, "
                                          "method) VALUES ($1, $2, 15000, 'ESPECES')"),
                           QJsonArray{10000 + i, student}});
            writes.append(sync::SyncEngine::outboxInsert(
                cmid, QStringLiteral("payment") + suffix, QStringLiteral("CREATE_PAYMENT"), student,
                QJsonObject{{QStringLiteral("receipt_number"), 10000 + i}, {QStringLiteral("amount"), 15000}}));
        }
    }
    opened.db.executeBatch(writes);
    return dir;
}

// A 10,000-row push (reading the outbox into its body, then accepting the
// answer) that marks every local record delivered, against the same push
// whose records carry no mark.
void BM_PushMarksDelivered(benchmark::State& state) {
    Opened marked(fillRecords(kPushRows, true));
    Opened unmarked(fillRecords(kPushRows, false));
    // Puts the outbox and both record tables back to undelivered, in the two databases alike, so
    // that a count left by an earlier iteration cannot pass for a new one.
    const auto reset = [](Opened& opened) {
        opened.db.executeBatch({{QStringLiteral("UPDATE offline_mutations SET status = 'PENDING'"), {}},
                                {QStringLiteral("UPDATE attendances SET is_synced = 0"), {}},
                                {QStringLiteral("UPDATE offline_payments SET status = 'PENDING'"), {}}});
    };
    const auto push = [](Opened& opened) {
        const sync::PreparedPush prepared = sync::preparePush(opened.db);
        // The row count is checked first, so completePush runs only when the whole outbox was
        // read.
        return prepared.rows.size() == kPushRows && !sync::completePush(opened.db, prepared.rows, QJsonObject{});
    };
    double floorTotal = 0, markedTotal = 0;
    for (auto _ : state) {
        reset(unmarked);
        auto t0 = std::chrono::steady_clock::now();
        const bool floorDone = push(unmarked);
        const double floor = seconds(std::chrono::steady_clock::now() - t0);

        reset(marked);
        t0 = std::chrono::steady_clock::now();
        const bool done = push(marked);
        const double pushed = seconds(std::chrono::steady_clock::now() - t0);
        // Counted after the clock has stopped. Of the 10,000 records half are attendances and half
        // payments, so a full delivery is 5,000 + 5,000.
        const qint64 delivered =
            marked.db
                .read(QStringLiteral("SELECT (SELECT COUNT(*) FROM attendances WHERE is_synced = 1) + "
                                     "(SELECT COUNT(*) FROM offline_payments WHERE status = 'SYNCED') AS n"))
                .integer(0, 0);
        if (!done || !floorDone || delivered != kPushRows)
            state.SkipWithError("the marks did not land");
        state.SetIterationTime(pushed);
        floorTotal += floor;
        markedTotal += pushed;
    }
    state.counters["rows"] = kPushRows;
    state.counters["floor_ms"] = benchmark::Counter(floorTotal * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["push_ms"] = benchmark::Counter(markedTotal * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = markedTotal / floorTotal;
    // Shown beside the ratio for the reader; no code compares the two.
    state.counters["ratio_limit"] = 1.5;
}
BENCHMARK(BM_PushMarksDelivered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole 10,000-row push against the reference server: one request.
void BM_PushOneRequest(benchmark::State& state) {
    for (auto _ : state) {
        // The outbox is filled anew in each iteration, because a successful run leaves its rows
        // synced.
        Opened opened(fillOutbox(kPushRows));
        runtime::MemoryKeyValueStore storage;
        storage.write(QStringLiteral("oska_auth_token"), shared->token);
        runtime::testing::FakeNetworkFlag network(true);
        const QString root = shared->server->rootUrl().toString();
        sync::ApiClient api(&storage, nullptr, *sync::makeServerAddress(root));
        // This client gets the bare server root for both parts of its address, as the control
        // paths lie outside the API's own prefix.
        sync::ApiClient control(&storage, nullptr, sync::ServerAddress{root, root});
        // Clears the request log before the run, so that the count below covers this run alone.
        awaitTask(control.post(QStringLiteral("/__control/reset"),
                               QJsonObject{{QStringLiteral("requests"), true}}));
        sync::SyncEngine engine(&opened.db, &api, &storage, &network);
        const auto t0 = std::chrono::steady_clock::now();
        const sync::SyncResult result = awaitTask(engine.triggerSync());
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - t0));
        if (result.status != sync::SyncResult::Status::Synced)
            state.SkipWithError(result.message.toStdString().c_str());
        int pushes = 0;
        const QJsonArray log =
            awaitTask(control.get(QStringLiteral("/__control/requests"))).toObject().value("data").toArray();
        // The log also holds the run's other requests, so only the push path is counted; each
        // comparison adds 1 or 0.
        for (const QJsonValue& r : log)
            pushes += r.toObject().value("path").toString() == QStringLiteral("/api/v1/desktop/sync/push");
        const qint64 synced =
            opened.db.read(QStringLiteral("SELECT COUNT(*) AS n FROM offline_mutations WHERE status = 'SYNCED'"))
                .integer(0, 0);
        state.counters["push_requests"] = pushes;
        state.counters["rows_synced"] = synced;
    }
}
BENCHMARK(BM_PushOneRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so the default must be set before
    // that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The per-section lines would flood the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("brevaro.*.info=false"));
    benchmark::Initialize(&argc, argv);

    // Lives on main's stack for as long as the benchmarks run and is destroyed before the
    // QApplication, which was declared earlier.
    Shared state;
    shared = &state;
    devserver::ServerOptions options;
    options.dataDir = state.root.path() + QStringLiteral("/server");
    // BM_RunGuiStall expects at least this many students after a pull, so the two numbers must
    // change together.
    options.studentsPerSchool = 2000;
    options.demoPassword = kPassword;
    options.testControls = true;
    options.minimalPasswordCost = true;
    state.server = std::make_unique<devserver::DevServerThread>(options);
    QString error;
    if (!state.server->start(&error)) {
        std::fprintf(stderr, "reference server: %s\n", qPrintable(error));
        return 1;
    }
    state.templateDir = state.root.path() + QStringLiteral("/template");
    makeTemplate(state.templateDir);

    runtime::MemoryKeyValueStore storage;
    sync::ApiClient api(&storage, nullptr, *sync::makeServerAddress(state.server->rootUrl().toString()));
    const QJsonObject login =
        awaitTask(
            api.post(QStringLiteral("/auth/login"),
                     QJsonObject{{QStringLiteral("login"), QStringLiteral("directeur@demo.brevaro.test")},
                                 {QStringLiteral("password"), kPassword}}))
            .toObject()
            .value("data")
            .toObject();
    state.token = login.value("token").toString();
    state.user =
        QString::fromUtf8(QJsonDocument(login.value("user").toObject()).toJson(QJsonDocument::Compact));
    // Stored before the pull is requested, because the client was given this storage and not the
    // token itself.
    storage.write(QStringLiteral("oska_auth_token"), state.token);
    // Fetched once, so BM_PullApply works on the same bytes in each iteration and no network time
    // enters its figures.
    state.pullBody = awaitTask(api.fetchRaw(QStringLiteral("/desktop/sync/pull")));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
