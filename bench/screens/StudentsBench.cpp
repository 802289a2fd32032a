// Opening /dossiers over 2,000 pupils to its painted list, against the floor:
// the same select on a raw prepared SQLite handle and a bare QListView
// painting the same lines, and against the same list told that its lines
// have one height.

#include "bench/screens/ScreenBench.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/students/StudentRecordsScreen.h"

#include <QListView>
#include <QPixmap>
#include <QStringListModel>

using namespace brevaro;

namespace {

constexpr int kStudents = 2000;
const QSize kWindow(1280, 900);

QList<host::SqlStatement> seed() {
    return {
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49) "
                        "INSERT INTO classes (id, name, school_year) SELECT printf('c-%02d', i), "
                        "printf('Classe %02d', i), '2025-2026' FROM n"),
         {}},
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                        "INSERT INTO students (id, first_name, last_name, class_id) SELECT "
                        "printf('student-%04d', i), printf('Prénom%d', i), printf('Nom%03d', i % 700), "
                        "printf('c-%02d', i / 40) FROM n"),
         {}},
    };
}

// The screen's own select.
const QString kStudentsSelect = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name FROM students s LEFT JOIN classes c ON c.id = "
    "s.class_id ORDER BY s.last_name ASC");

void BM_DossiersOpen(benchmark::State& state) {
    bench::ScreenFixture f(seed());
    for (auto _ : state) {
        screens::students::StudentRecordsScreen screen(f.ctx);
        screen.resize(kWindow);
        screen.show();
        benchmark::DoNotOptimize(screen.grab());
        if (screen.list()->rowCount() != kStudents)
            state.SkipWithError("the list does not hold every pupil");
    }
}
BENCHMARK(BM_DossiersOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the select on a raw handle and a bare QListView painting the
// same lines; `uniform` tells the list that every line has one height, as
// the screen's list knows, so that it measures none of them.
void dossiersFloor(benchmark::State& state, bool uniform) {
    bench::RawFixture raw(seed());
    for (auto _ : state) {
        QStringList lines;
        for (const std::vector<QString>& row : raw.texts(kStudentsSelect, {}))
            lines << row[2] + QLatin1Char(' ') + row[1] + QLatin1Char('\n') + row[3];
        QStringListModel model(lines);
        QListView view;
        view.setUniformItemSizes(uniform);
        view.setModel(&model);
        view.resize(kWindow);
        view.show();
        benchmark::DoNotOptimize(view.grab());
        if (lines.size() != kStudents)
            state.SkipWithError("the floor does not hold every pupil");
    }
}

void BM_DossiersOpenFloor(benchmark::State& state) {
    dossiersFloor(state, false);
}
BENCHMARK(BM_DossiersOpenFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DossiersOpenUniformFloor(benchmark::State& state) {
    dossiersFloor(state, true);
}
BENCHMARK(BM_DossiersOpenUniformFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::runFigures(argc, argv,
                             {{"/dossiers over 2,000 pupils to its painted list", "BM_DossiersOpen",
                               "BM_DossiersOpenFloor"},
                              {"/dossiers over 2,000 pupils, against lines of one height", "BM_DossiersOpen",
                               "BM_DossiersOpenUniformFloor"}});
}
