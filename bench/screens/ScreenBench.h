#pragma once

// The two sides of a screen benchmark, each on its own file in a temporary
// directory with the same schema and settings: the real screens on the
// database service, and the floor, the same statements on a raw prepared
// SQLite handle.

#include "bench/support/RatioReporter.h"
#include "host/database/SqliteBridge.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace brevaro::bench {

// The application context of a screen, offline, over a seeded database.
struct ScreenFixture {
    QTemporaryDir dir;
    host::SqliteBridge bridge{dir.filePath("service"),
                              {{store::DbService::address, {store::initialMigration()}}}};
    store::DbService db{&bridge};
    runtime::testing::TestContext t;
    std::unique_ptr<sync::SyncEngine> engine;
    std::unique_ptr<shell::AuthSession> auth;
    shell::AppContext ctx;

    explicit ScreenFixture(const QList<host::SqlStatement>& seed) {
        db.init();
        db.executeBatch(seed);
        t.network.setOnline(false);
        engine = std::make_unique<sync::SyncEngine>(&db, nullptr, &t.storage, &t.network);
        auth = std::make_unique<shell::AuthSession>(t.storage);
        t.storage.write(shell::keys::user, QStringLiteral(R"({"id":7,"role":"educateur"})"));
        ctx = t.context();
        ctx.db = &db;
        ctx.sync = engine.get();
        ctx.auth = auth.get();
    }
};

// The floor: one raw connection, statements prepared once and kept.
struct RawFixture {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    std::map<QString, sqlite3_stmt*> statements;

    explicit RawFixture(const QList<host::SqlStatement>& seed) {
        const QByteArray path = QDir(dir.path()).filePath("raw.db").toUtf8();
        sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        const QByteArray schema = store::initialMigration().sql.toUtf8();
        sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const host::SqlStatement& s : seed) {
            sqlite3_stmt* st = prepare(s.sql);
            bindAll(st, s.values);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~RawFixture() {
        for (auto& [sql, st] : statements)
            sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    sqlite3_stmt* prepare(const QString& sql) {
        auto it = statements.find(sql);
        if (it != statements.end())
            return it->second;
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr);
        statements[sql] = st;
        return st;
    }
    // As the bridge binds them: whole numbers as integers, other numbers as
    // reals, null as null, the rest as text.
    static void bindAll(sqlite3_stmt* st, const QJsonArray& values) {
        for (int i = 0; i < values.size(); ++i) {
            const QJsonValue v = values.at(i);
            if (v.isDouble() && double(v.toInteger()) == v.toDouble()) {
                sqlite3_bind_int64(st, i + 1, v.toInteger());
            } else if (v.isDouble()) {
                sqlite3_bind_double(st, i + 1, v.toDouble());
            } else if (v.isNull()) {
                sqlite3_bind_null(st, i + 1);
            } else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
    }
    // Steps a query and reads every column, as the service does, without building JSON.
    int query(const QString& sql, const QJsonArray& values = {}) {
        return query(sql, values, [](sqlite3_stmt*) {});
    }
    // The rows of a query as text, column by column.
    std::vector<std::vector<QString>> texts(const QString& sql, const QJsonArray& values) {
        std::vector<std::vector<QString>> rows;
        query(sql, values, [&](sqlite3_stmt* st) {
            std::vector<QString>& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                sqlite3_column_bytes(st, c)));
        });
        return rows;
    }
    // The same, handing each row to a function.
    template <typename Row> int query(const QString& sql, const QJsonArray& values, Row&& row) {
        sqlite3_stmt* st = prepare(sql);
        bindAll(st, values);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            row(st);
            ++rows;
        }
        sqlite3_reset(st);
        return rows;
    }
    bool write(const QString& sql, const QJsonArray& values) {
        sqlite3_stmt* st = prepare(sql);
        bindAll(st, values);
        const bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return ok;
    }
    // A record's row and its outbox row in one transaction, as a screen saves
    // one; false (the error in errorMessage()) when a write fails.
    bool writeWithChange(const QString& sql, const QJsonArray& values, const QString& clientMutationId,
                         const QString& entityType, const QString& entityId, const QString& action,
                         const QJsonObject& payload) {
        static const QString outbox = QStringLiteral(
            "INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, action, payload, "
            "status) VALUES ($1, $2, $3, $4, $5, 'PENDING')");
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const bool ok =
            write(sql, values) &&
            write(outbox, {clientMutationId, entityType, entityId, action,
                           QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))});
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
    const char* errorMessage() const { return sqlite3_errmsg(db); }
};

// Puts a screen, or the table of a floor, where the frame opens one: in a
// window already on screen, at its size, shown.
inline void placeInWindow(QWidget& screen) {
    static const QSize size(1100, 760);
    static QWidget* frame = [] {
        auto* w = new QWidget;
        w->resize(size);
        w->show();
        return w;
    }();
    screen.setParent(frame);
    screen.resize(size);
    screen.show();
}

// One printed figure: a screen's median time against its floor's.
struct Figure {
    const char* what;
    const char* screen;
    const char* floor;
};

// The main of a screen benchmark: offscreen, in the application's style,
// without the outbox's own log lines; each benchmark's median against its
// floor's, in real and CPU time.
inline int runFigures(int argc, char** argv, std::initializer_list<Figure> figures) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyStyle(app);
    QLoggingCategory::setFilterRules(QStringLiteral("brevaro.*.info=false"));
    RatioReporter reporter;
    runWithMedians(argc, argv, reporter);
    for (const Figure& f : figures) {
        const double screen = reporter.median(f.screen), floor = reporter.median(f.floor);
        const double screenCpu = reporter.median(f.screen, true), floorCpu = reporter.median(f.floor, true);
        if (screen > 0 && floor > 0 && floorCpu > 0)
            std::printf("%s: %.3f ms against %.3f ms for the floor %s (%.2fx; CPU time %.2fx)\n", f.what,
                        screen * 1e3, floor * 1e3, f.floor, screen / floor, screenCpu / floorCpu);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace brevaro::bench
