// The cashier's two lists on a 2,000-student reference school.
//
// "/debiteurs" opened over a real offline.db filled by a pull of that school,
// against the floor of the same select on a raw SQLite handle of the same
// file plus filling a bare QTableView. "/depenses" online over 1,000
// expenses, against the floor of filling a bare QTableView with the same
// parsed rows; the longest stall of the GUI thread is measured by a
// zero-interval timer on both sides. The reference server runs on a thread
// of its own, so its work is not the GUI thread's. Both sides are painted the
// same way inside a window already on screen.

#include "bench/screens/ReferenceClient.h"
#include "bench/support/GuiStall.h"
#include "bench/support/RatioReporter.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/screens/cashier/DebtorsScreen.h"
#include "ui/screens/cashier/DebtorsStore.h"
#include "ui/screens/cashier/ExpensesScreen.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

using namespace brevaro;

namespace {

constexpr int kExpenses = 1000;

// The reference school's cashier after one pull, with the school's expenses
// made 1,000.
struct World : bench::ReferenceClient {
    std::unique_ptr<sync::SyncEngine> engine;
    QJsonArray expenses; // as the server lists them

    World()
        : ReferenceClient(QStringLiteral("caissiere@demo.brevaro.test"), QDate(2026, 11, 20)) {
        t.network.setOnline(true);
        engine = std::make_unique<sync::SyncEngine>(&db, api.get(), &t.storage, &t.network);
        ctx.sync = engine.get();
        if (sync::testing::awaitTask(engine->triggerSync()).status != sync::SyncResult::Status::Synced)
            qFatal("the pull of the reference school failed");
        addExpenses();
        expenses = screens::cashier::ExpensesScreen::expensesOf(
            sync::testing::awaitTask(api->get(QStringLiteral("/comptable/depenses")))
                .toObject()
                .value("data")
                .toObject());
        if (expenses.size() != kExpenses)
            qFatal("the server lists %d expenses", int(expenses.size()));
    }

    // The demo's expenses of the cashier's school and more of the same kind,
    // to 1,000 this year.
    void addExpenses() {
        sqlite3* raw = nullptr;
        const QByteArray path = QDir(serverDir.path()).filePath("devserver.sqlite").toUtf8();
        if (sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", path.constData());
        sqlite3_busy_timeout(raw, 5000);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT u.school_id, (SELECT COUNT(*) FROM expenses e WHERE e.school_id = u.school_id) "
                           "FROM users u WHERE u.login = 'caissiere@demo.brevaro.test'",
                           -1, &count, nullptr);
        sqlite3_step(count);
        const qint64 school = sqlite3_column_int64(count, 0);
        const int existing = sqlite3_column_int(count, 1);
        sqlite3_finalize(count);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(raw,
                           "INSERT INTO expenses (school_id, libelle, category_id, montant, statut, date_depense, "
                           "created_at) SELECT ?1, 'Achat n° ' || ?2, MIN(id), 5000 + 250 * ?2, ?3, ?4, ?4 || "
                           "'T08:00:00Z' FROM expense_categories WHERE school_id = ?1",
                           -1, &ins, nullptr);
        static const char* const statuses[] = {"soumise", "approuvee", "rejetee"};
        for (int i = existing; i < kExpenses; ++i) {
            const QByteArray day = QDate(2026, 9, 1).addDays(i % 80).toString(Qt::ISODate).toUtf8();
            sqlite3_bind_int64(ins, 1, school);
            sqlite3_bind_int(ins, 2, i);
            sqlite3_bind_text(ins, 3, statuses[i % 3], -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 4, day.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(raw);
    }
};

World* world = nullptr;

void paint(QWidget& widget) {
    world->paint(widget);
}

bench::StallLog g_stalls;

// A bare table of text rows, filled and painted in the window.
void fillBareTable(QStandardItemModel& model, QTableView& view, const std::vector<QStringList>& rows) {
    model.clear();
    model.setRowCount(int(rows.size()));
    model.setColumnCount(rows.empty() ? 0 : int(rows.front().size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[size_t(r)].size(); ++c)
            model.setItem(r, c, new QStandardItem(rows[size_t(r)][c]));
    view.setModel(&model);
    paint(view);
}

void BM_OpenDebtors(benchmark::State& state) {
    world->t.network.setOnline(false); // the list is local: nothing else runs meanwhile
    int rows = 0;
    for (auto _ : state) {
        auto screen = std::make_unique<screens::cashier::DebtorsScreen>(world->ctx);
        screen->setParent(&world->window);
        bench::settle(*screen);
        paint(*screen);
        rows = int(screen->debtors().size());
    }
    state.counters["rows"] = rows;
}

// The floor: the same select on a raw handle of the same file, its rows
// written as the table writes them, in a bare QTableView.
void BM_DebtorsFloor(benchmark::State& state) {
    sqlite3* raw = nullptr;
    const QByteArray path = QDir(world->clientDir.filePath("client")).filePath("offline.db").toUtf8();
    if (sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", path.constData());
    const QByteArray sql = screens::cashier::kClassDebtorsSelect.toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr);
    QStandardItemModel model;
    QTableView view(&world->window);
    for (auto _ : state) {
        std::vector<QStringList> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
            };
            rows.push_back({QString::number(rows.size() + 1), text(2) + QLatin1Char(' ') + text(1), text(3),
                            runtime::formatAmount(std::llabs(std::llround(sqlite3_column_double(st, 4))),
                                                  runtime::Suffix::F)});
        }
        sqlite3_reset(st);
        fillBareTable(model, view, rows);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(raw);
}

void BM_ExpensesOnline(benchmark::State& state) {
    world->t.network.setOnline(true);
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallWatch watch;
        watch.start();
        // Shown as the frame shows a screen it opens, before its answer comes.
        auto screen = std::make_unique<screens::cashier::ExpensesScreen>(world->ctx, world->views->depenses);
        screen->setParent(&world->window);
        paint(*screen);
        bench::settle(*screen);
        paint(*screen);
        longest = std::max(longest, watch.stop());
        if (screen->lineTexts().size() != kExpenses)
            state.SkipWithError("the list is not the server's");
    }
    g_stalls.record(state, "expenses", longest);
}

// The floor: the same 1,000 rows, already parsed, in a bare QTableView.
void BM_ExpensesFloor(benchmark::State& state) {
    std::vector<QStringList> rows;
    for (const QJsonValue& v : world->expenses) {
        const QJsonObject e = v.toObject();
        rows.push_back({e.value("libelle").toString(),
                        e.value("categorie").toObject().value("nom").toString() + QStringLiteral(" · ") +
                            e.value("statut").toString() + QStringLiteral(" · ") + e.value("date_depense").toString(),
                        runtime::formatAmount(e.value("montant").toDouble(), runtime::Suffix::F)});
    }
    QStandardItemModel model;
    QTableView view(&world->window);
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallWatch watch;
        watch.start();
        fillBareTable(model, view, rows);
        longest = std::max(longest, watch.stop());
    }
    g_stalls.record(state, "floor", longest);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyStyle(app);
    World w;
    world = &w;
    benchmark::RegisterBenchmark("BM_OpenDebtors", BM_OpenDebtors)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DebtorsFloor", BM_DebtorsFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExpensesOnline", BM_ExpensesOnline)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExpensesFloor", BM_ExpensesFloor)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter;
    bench::runWithMedians(argc, argv, reporter);
    const double open = reporter.median("BM_OpenDebtors"), floor = reporter.median("BM_DebtorsFloor");
    if (open > 0 && floor > 0)
        std::printf("/debiteurs over the pulled school: %.2f ms to the filled table against %.2f ms for the raw "
                    "select and a bare table (%.2fx, at most 2x)\n",
                    open * 1e3, floor * 1e3, open / floor);
    const double painted = reporter.median("BM_ExpensesOnline");
    if (painted > 0 && g_stalls.longest("floor") > 0)
        std::printf("/depenses online, %d expenses: painted list in %.2f ms; longest stall %.2f ms against %.2f ms "
                    "for a bare table of the parsed rows (%.2fx, at most 1.5x)\n",
                    kExpenses, painted * 1e3, g_stalls.longest("expenses"), g_stalls.longest("floor"),
                    g_stalls.longest("expenses") / g_stalls.longest("floor"));
    benchmark::Shutdown();
    return 0;
}
