// The cash journal and the ledger over a school's year of receipts: 10,000
// receipts of 2,000 students in 40 classes, and 1,000 petty-cash movements.
// Each screen runs on the database service against floors measured in the
// same run: the same statements on a raw prepared SQLite handle, and, for the
// journal's refresh with new receipts, a bare QTableView whose model gets the
// same rows. Both sides paint with the application's style, in a window on
// screen at the frame's size.

#include "bench/screens/ScreenBench.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/finance/CashJournalScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/screens/finance/LedgerScreen.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

using namespace brevaro;
using brevaro::bench::RawFixture;
using brevaro::bench::ScreenFixture;
using brevaro::screens::finance::CashJournalScreen;
using brevaro::screens::finance::LedgerScreen;
namespace journal_sql = brevaro::screens::finance::journal_sql;
namespace ledger_sql = brevaro::screens::finance::ledger_sql;

namespace {

constexpr int kClasses = 40;
constexpr int kStudents = 2000;
constexpr int kReceipts = 10000;
constexpr int kMovements = 1000;
constexpr int kNewReceipts = 50;

const char* const kMethods[] = {"ESPECES", "MOBILE_MONEY", "CHEQUE"};

QString studentId(int i) {
    return QStringLiteral("student-%1").arg(i, 4, 10, QLatin1Char('0'));
}

host::SqlStatement receipt(int number) {
    return {"INSERT INTO offline_payments (receipt_number, student_id, amount, method, status, created_at) VALUES "
            "($1, $2, $3, $4, $5, $6)",
            {number, studentId(number % kStudents), (number % 20 + 1) * 500, kMethods[number % 3],
             number % 4 ? QStringLiteral("SYNCED") : QStringLiteral("PENDING"),
             QStringLiteral("2025-%1-%2 %3:%4:00")
                 .arg(9 + number % 4, 2, 10, QLatin1Char('0'))
                 .arg(1 + number % 28, 2, 10, QLatin1Char('0'))
                 .arg(7 + number % 10, 2, 10, QLatin1Char('0'))
                 .arg(number % 60, 2, 10, QLatin1Char('0'))}};
}

QList<host::SqlStatement> seedStatements() {
    QList<host::SqlStatement> rows;
    for (int c = 0; c < kClasses; ++c)
        rows.append({"INSERT INTO classes (id, name, school_year) VALUES ($1, $2, '2025-2026')",
                     {QStringLiteral("c-%1").arg(c), QStringLiteral("Classe %1").arg(c)}});
    for (int i = 0; i < kStudents; ++i)
        rows.append({"INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, $4)",
                     {studentId(i), QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i % 97),
                      QStringLiteral("c-%1").arg(i % kClasses)}});
    for (int n = 1; n <= kReceipts; ++n)
        rows.append(receipt(n));
    for (int m = 0; m < kMovements; ++m)
        rows.append({"INSERT INTO offline_cash_movements (id, type, amount, motif, created_at) VALUES ($1, $2, $3, "
                     "$4, $5)",
                     {QStringLiteral("%1-0000-4000-8000-movement").arg(m, 8, 16, QLatin1Char('0')),
                      m % 5 ? QStringLiteral("retrait") : QStringLiteral("depot"), 1000 + m,
                      QStringLiteral("Achat de fournitures n°%1").arg(m),
                      QStringLiteral("2025-10-%1 12:00:00").arg(1 + m % 28, 2, 10, QLatin1Char('0'))}});
    return rows;
}

// What a stall ends with on either side: the queued work (the columns'
// sizing) done and a frame painted.
void settle(QWidget& screen) {
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(screen.grab());
}

// As the frame opens a screen, then settled.
void show(QWidget& screen) {
    bench::placeInWindow(screen);
    settle(screen);
}

// ---- the journal ------------------------------------------------------------

// The floor: the journal's statement, every column read, and its two sums.
void BM_JournalRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    for (auto _ : state) {
        qint64 total = 0;
        qint64 pending = 0;
        const int rows = raw.query(journal_sql::receipts, {}, [&](sqlite3_stmt* st) {
            const qint64 amount = sqlite3_column_int64(st, 3);
            total += amount;
            if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 5))) == "PENDING")
                pending += amount;
        });
        benchmark::DoNotOptimize(total + pending);
        if (rows != kReceipts)
            state.SkipWithError("receipts missing");
    }
}

void BM_JournalOpen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state) {
        CashJournalScreen screen(f.ctx);
        show(screen);
        if (screen.table()->rowCount() != kReceipts)
            state.SkipWithError("receipts missing");
    }
}

// The 5-second refresh when nothing was taken since the last one.
void BM_JournalRefreshUnchanged(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    CashJournalScreen screen(f.ctx);
    show(screen);
    for (auto _ : state)
        f.t.timers.advance(CashJournalScreen::kRefreshMs);
    if (screen.table()->rowCount() != kReceipts)
        state.SkipWithError("receipts missing");
}

// The refresh after 50 receipts were taken: the stall from the timer to the
// next frame. The receipts are written outside the timing.
void BM_JournalRefreshNew(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    CashJournalScreen screen(f.ctx);
    show(screen);
    int next = kReceipts + 1;
    for (auto _ : state) {
        state.PauseTiming();
        QList<host::SqlStatement> batch;
        for (int i = 0; i < kNewReceipts; ++i)
            batch.append(receipt(next++));
        f.db.executeBatch(batch);
        state.ResumeTiming();
        f.t.timers.advance(CashJournalScreen::kRefreshMs);
        settle(screen);
    }
    if (screen.table()->rowCount() != next - 1)
        state.SkipWithError("new receipts not shown");
}

// The floor of that stall: the same rows put at the top of a bare table's
// model, which then paints.
void BM_BareTableAppend(benchmark::State& state) {
    RawFixture raw(seedStatements());
    const auto rows = raw.texts(journal_sql::receipts, {});
    QStandardItemModel model(0, 6);
    const auto rowItems = [](const std::vector<QString>& r) {
        return QList<QStandardItem*>{new QStandardItem(QStringLiteral("#") + r[1]),
                                     new QStandardItem(r[8] + QLatin1Char(' ') + r[7] + QLatin1Char('\n') + r[9]),
                                     new QStandardItem(r[3]),
                                     new QStandardItem(r[4]),
                                     new QStandardItem(r[6]),
                                     new QStandardItem(r[5])};
    };
    for (const auto& r : rows)
        model.appendRow(rowItems(r));
    QTableView view;
    view.setModel(&model);
    show(view);
    for (auto _ : state) {
        state.PauseTiming();
        QList<QList<QStandardItem*>> fresh;
        for (int i = 0; i < kNewReceipts; ++i)
            fresh.append(rowItems(rows[size_t(i)]));
        state.ResumeTiming();
        for (QList<QStandardItem*>& items : fresh)
            model.insertRow(0, items);
        settle(view);
    }
}

// ---- the ledger -------------------------------------------------------------

// The floor: the ledger's two statements, every column read.
void BM_LedgerRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    for (auto _ : state) {
        const int entries = raw.query(ledger_sql::payments) + raw.query(ledger_sql::movements);
        if (entries != kReceipts + kMovements)
            state.SkipWithError("entries missing");
    }
}

void BM_LedgerOpen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state) {
        LedgerScreen screen(f.ctx);
        show(screen);
        if (screen.table()->rowCount() != kReceipts + kMovements)
            state.SkipWithError("entries missing");
    }
}

// The split of an opening: the entries as the store hands them over, sorted.
void BM_LedgerStore(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    const screens::finance::CashOfficeStore store(f.db);
    for (auto _ : state) {
        if (store.ledger().size() != kReceipts + kMovements)
            state.SkipWithError("entries missing");
    }
}

// A filter chooses among the entries read at the opening: with the tables
// gone from the database it still shows the same entries.
void BM_LedgerFilterSwitch(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    LedgerScreen screen(f.ctx);
    show(screen);
    f.db.execute(QStringLiteral("ALTER TABLE offline_payments RENAME TO offline_payments_away"));
    f.db.execute(QStringLiteral("ALTER TABLE offline_cash_movements RENAME TO offline_cash_movements_away"));
    const LedgerScreen::Filter cycle[] = {LedgerScreen::Filter::Debits, LedgerScreen::Filter::Credits,
                                          LedgerScreen::Filter::All};
    int n = 0;
    for (auto _ : state) {
        screen.filterButton(cycle[n++ % 3])->click();
        settle(screen);
    }
    screen.setFilter(LedgerScreen::Filter::All);
    if (screen.table()->rowCount() != kReceipts + kMovements)
        state.SkipWithError("a filter lost entries");
}

BENCHMARK(BM_JournalRaw);
BENCHMARK(BM_JournalOpen);
BENCHMARK(BM_JournalRefreshUnchanged);
BENCHMARK(BM_JournalRefreshNew);
BENCHMARK(BM_BareTableAppend);
BENCHMARK(BM_LedgerRaw);
BENCHMARK(BM_LedgerOpen);
BENCHMARK(BM_LedgerStore);
BENCHMARK(BM_LedgerFilterSwitch);

} // namespace

int main(int argc, char** argv) {
    return brevaro::bench::runFigures(
        argc, argv,
        {{"Opening the journal of 10,000 receipts (at most 5x)", "BM_JournalOpen", "BM_JournalRaw"},
         {"Refreshing the journal with nothing new (at most 1x)", "BM_JournalRefreshUnchanged",
          "BM_JournalRaw"},
         {"Refreshing the journal with 50 new receipts (at most 1.5x)", "BM_JournalRefreshNew",
          "BM_BareTableAppend"},
         {"Opening the ledger of 11,000 entries (at most 5x)", "BM_LedgerOpen", "BM_LedgerRaw"},
         {"Of which the entries read through the store", "BM_LedgerStore", "BM_LedgerRaw"},
         {"Switching the ledger's filter, against reading its entries", "BM_LedgerFilterSwitch",
          "BM_LedgerRaw"}});
}
