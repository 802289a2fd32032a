// Opening the roll-call sheet of a 60-student class and recording one mark,
// through the real screen on the database service, against a floor measured
// in the same run: for the opening, the same statements on a raw prepared
// SQLite handle plus a bare QTableView over a QStandardItemModel holding the
// same rows, built and painted the same way; for the mark, the same writes
// raw. Each side has its own file in a temporary directory with the same
// schema and settings, and both paint with the application's style.

#include "bench/screens/ScreenBench.h"
#include "host/database/SqliteBridge.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/school/AttendanceStore.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace brevaro;
using brevaro::bench::RawFixture;
using brevaro::bench::ScreenFixture;
namespace sql = brevaro::screens::school::sql;

namespace {

constexpr int kClassSize = 60;
const QString kClass = QStringLiteral("c-bench");
const QString kDate = QStringLiteral("2025-09-15");

QString studentId(int i) {
    return QStringLiteral("student-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Ten classes of sixty, half of the bench class already marked that day.
QList<host::SqlStatement> seedStatements() {
    QList<host::SqlStatement> rows;
    for (int c = 0; c < 10; ++c) {
        const QString cls = c == 0 ? kClass : QStringLiteral("c-%1").arg(c);
        rows.append({"INSERT INTO classes (id, name, school_year) VALUES ($1, $2, '2025-2026')",
                     {cls, QStringLiteral("Classe %1").arg(c)}});
        for (int i = 0; i < kClassSize; ++i) {
            const QString id = studentId(c * kClassSize + i);
            rows.append({"INSERT INTO students (id, first_name, last_name, class_id) VALUES ($1, $2, $3, $4)",
                         {id, QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i % 17), cls}});
            if (i % 2 == 0)
                rows.append(
                    {"INSERT INTO attendances (id, student_id, class_id, date, status, is_synced) VALUES "
                     "($1, $2, $3, $4, 'present', 1)",
                     {QStringLiteral("a-") + id, id, cls, kDate}});
        }
    }
    return rows;
}

// Both sides open as the frame opens a screen, and are painted once.
void open(QWidget& screen) {
    bench::placeInWindow(screen);
    benchmark::DoNotOptimize(screen.grab());
}

void BM_OpenSheetRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    for (auto _ : state) {
        raw.query(sql::className, {kClass});
        const int students = raw.query(sql::students, {kClass});
        raw.query(sql::marks, {kDate, kClass, screens::school::kWholeDay});
        if (students != kClassSize)
            state.SkipWithError("class not found");
    }
}

// The floor of the opening: the raw statements and a bare table of the same
// rows (name, an empty marks cell, the status).
void BM_OpenSheetRawTable(benchmark::State& state) {
    RawFixture raw(seedStatements());
    for (auto _ : state) {
        raw.query(sql::className, {kClass});
        const auto students = raw.texts(sql::students, {kClass});
        std::map<QString, QString> marks;
        for (const auto& m : raw.texts(sql::marks, {kDate, kClass, screens::school::kWholeDay}))
            marks[m[0]] = m[1].toLower();
        QStandardItemModel model(int(students.size()), 3);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("Élève"), QStringLiteral("Pointage"), QStringLiteral("Statut")});
        for (int r = 0; r < int(students.size()); ++r) {
            const auto& s = students[r];
            model.setItem(r, 0, new QStandardItem(s[2] + QLatin1Char(' ') + s[1]));
            model.setItem(r, 1, new QStandardItem());
            const auto mark = marks.find(s[0]);
            model.setItem(r, 2, new QStandardItem(mark == marks.end() ? QStringLiteral("—") : mark->second));
        }
        QTableView view;
        view.setModel(&model);
        open(view);
        if (students.size() != kClassSize)
            state.SkipWithError("class not found");
    }
}

// The sheet's reads through its store on the database service, without
// widgets: the split between the store and building the rows.
void BM_OpenSheetService(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    const screens::school::AttendanceStore store(f.db);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.className(kClass));
        const auto students = store.students(kClass);
        const auto marks = store.marks(kClass, kDate);
        if (students.size() != kClassSize)
            state.SkipWithError("class not found");
        benchmark::DoNotOptimize(marks);
    }
}

void BM_OpenSheetScreen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    for (auto _ : state) {
        screens::school::RollCallSheet sheet(f.ctx, kClass, kDate);
        open(sheet);
        if (sheet.table()->rowCount() != kClassSize)
            state.SkipWithError("class not found");
    }
}

void BM_MarkRaw(benchmark::State& state) {
    RawFixture raw(seedStatements());
    int n = 0;
    for (auto _ : state) {
        const QString student = studentId(n % kClassSize);
        const QString status = n % 2 ? QStringLiteral("absent") : QStringLiteral("retard");
        raw.query(sql::rowId, {student, kDate, screens::school::kWholeDay});
        if (!raw.writeWithChange(sql::upsert,
                                 {QStringLiteral("new-") + student, student, kClass, screens::school::kWholeDay,
                                  kDate, status},
                                 QStringLiteral("m-%1").arg(n), "attendance", student, "MARK_ATTENDANCE",
                                 {{"date", kDate}, {"classe_id", kClass}, {"statut", status}}))
            state.SkipWithError(raw.errorMessage());
        ++n;
    }
}

void BM_MarkScreen(benchmark::State& state) {
    ScreenFixture f(seedStatements());
    screens::school::RollCallSheet sheet(f.ctx, kClass, kDate);
    // Marked as a click does it: the action of the row, through the view.
    kit::RecordsView* view = sheet.table();
    int n = 0;
    for (auto _ : state) {
        const QModelIndex marks = view->model()->index(n % kClassSize, 1);
        view->triggerAction(marks, n % 2 ? 1 : 2); // absent, retard
        ++n;
    }
    if (f.db.select("SELECT COUNT(*) AS n FROM offline_mutations").value(0).value("n").toInteger() != n)
        state.SkipWithError("a mark was not queued");
}

BENCHMARK(BM_OpenSheetRaw);
BENCHMARK(BM_OpenSheetRawTable);
BENCHMARK(BM_OpenSheetService);
BENCHMARK(BM_OpenSheetScreen);
BENCHMARK(BM_MarkRaw);
BENCHMARK(BM_MarkScreen);

} // namespace

int main(int argc, char** argv) {
    return brevaro::bench::runFigures(
        argc, argv,
        {{"Opening the sheet of a 60-student class", "BM_OpenSheetScreen", "BM_OpenSheetRawTable"},
         {"Opening the sheet, against the raw statements alone", "BM_OpenSheetScreen", "BM_OpenSheetRaw"},
         {"The sheet's reads through its store", "BM_OpenSheetService", "BM_OpenSheetRaw"},
         {"Recording one mark", "BM_MarkScreen", "BM_MarkRaw"}});
}
