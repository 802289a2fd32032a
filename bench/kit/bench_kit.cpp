// Typing into the student picker of a 2,000-pupil school, each keystroke
// followed by the painted list, against the floor: a bare QListView over a
// QStringListModel that a QLineEdit filters from the same labels in memory.
// Both sides type the same keys into a shown window and paint the same way.

#include "bench/support/RatioReporter.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace brevaro;

namespace {

constexpr int kPupils = 2000;
// Both lists paint the same area: about eight rows of the kit's style.
constexpr int kListHeight = 300;

const QStringList& firstNames() {
    static const QStringList names{"Aïcha", "Moussa", "Élodie", "Ibrahim", "Fatou", "Koffi", "Awa", "Yao",
                                   "Mariam", "Seydou", "Adjoua", "Ousmane", "Bintou", "Kouamé", "Salimata"};
    return names;
}
const QStringList& lastNames() {
    static const QStringList names{"Koné", "Traoré", "Kouassi", "Coulibaly", "Konaté", "Diallo", "Ouattara",
                                   "Bamba", "Yao", "N'Guessan", "Touré", "Cissé", "Diabaté", "Kouamé",
                                   "Sangaré", "Doumbia", "Fofana", "Koffi", "Camara", "Soro"};
    return names;
}

QList<kit::StudentChoice> school() {
    QList<kit::StudentChoice> rows;
    for (int i = 0; i < kPupils; ++i)
        rows.append({QStringLiteral("e-%1").arg(i), firstNames()[i % firstNames().size()],
                     lastNames()[(i / 3) % lastNames().size()] + QString::number(i / 60)});
    return rows;
}

// The labels as the picker shows them, for the floor.
QStringList labels() {
    QStringList out;
    for (const kit::StudentChoice& s : school())
        out << s.lastName + QLatin1Char(' ') + s.firstName;
    return out;
}

// Narrowing to a few dozen pupils and back to the whole school.
const int kKeys[] = {Qt::Key_K, Qt::Key_O, Qt::Key_U, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace};

void typeAndPaint(QLineEdit* search, QListView* list) {
    for (int key : kKeys) {
        QTest::keyClick(search, Qt::Key(key));
        // The view lays its rows out on a posted event; paint once it has.
        QCoreApplication::processEvents();
        list->viewport()->repaint();
    }
}

void BM_BareListView(benchmark::State& state) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit;
    auto* list = new QListView;
    list->setUniformItemSizes(true);
    list->setFixedHeight(kListHeight);
    auto* model = new QStringListModel(&window);
    const QStringList all = labels();
    model->setStringList(all);
    list->setModel(model);
    layout->addWidget(search);
    layout->addWidget(list);
    QObject::connect(search, &QLineEdit::textChanged, model, [model, &all](const QString& text) {
        QStringList shown;
        for (const QString& label : all) {
            if (label.contains(text, Qt::CaseInsensitive))
                shown << label;
        }
        model->setStringList(shown);
    });
    window.resize(420, 360);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("window not shown");
    search->setFocus();
    for (auto _ : state)
        typeAndPaint(search, list);
    if (model->rowCount() != kPupils)
        state.SkipWithError("the list did not come back whole");
}

void BM_StudentPicker(benchmark::State& state) {
    kit::StudentPicker picker;
    picker.setStudents(school());
    picker.resize(420, 360);
    picker.show();
    if (!QTest::qWaitForWindowExposed(&picker))
        state.SkipWithError("window not shown");
    picker.list()->setFixedHeight(kListHeight);
    picker.searchField()->setFocus();
    for (auto _ : state)
        typeAndPaint(picker.searchField(), picker.list());
    if (picker.visibleCount() != kPupils)
        state.SkipWithError("the list did not come back whole");
}

BENCHMARK(BM_BareListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudentPicker)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Rows painted as the product paints them, with its sheet and fonts.
    kit::applyStyle(app);
    brevaro::bench::RatioReporter reporter;
    brevaro::bench::runWithMedians(argc, argv, reporter);
    const double picker = reporter.median("BM_StudentPicker"), bare = reporter.median("BM_BareListView");
    const double keys = double(std::size(kKeys));
    if (picker > 0 && bare > 0)
        std::printf("Student picker over %d pupils, keystroke to painted list: %.3f ms against %.3f ms for a "
                    "bare QListView filtered in memory (%.2fx, at most 2x)\n",
                    kPupils, picker * 1e3 / keys, bare * 1e3 / keys, picker / bare);
    benchmark::Shutdown();
    return 0;
}
