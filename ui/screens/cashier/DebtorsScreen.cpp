/*
 * Shows the debts held in the local database as a count, a total, a bar chart by class and a
 * table. The constructor builds every widget and then asks for a first load; load() reads the list
 * once and derives all four displays from it, so they agree with each other. The refresh button
 * runs a synchronisation and then goes through the same load. When the read fails, the displays
 * are hidden and a banner takes their place.
 */
#include "ui/screens/cashier/DebtorsScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace brevaro::screens::cashier {

namespace {

// Shared by the page description and the warning in load(), so both carry the same words.
const QString kLoadFailureLine = QStringLiteral("Erreur chargement débiteurs:");

QString owedText(qint64 owed) {
    return runtime::formatAmount(owed, runtime::Suffix::F);
}

// What each class owes, the largest first (ties by name); past the first
// kChartClasses the rest is one bar, last.
QList<kit::BarList::Bar> classBars(const QList<ClassDebtor>& debtors) {
    // Grouped by name, the only class key a ClassDebtor carries: two classes with the same name
    // would share one bar.
    QHash<QString, qint64> byClass;
    for (const ClassDebtor& d : debtors)
        byClass[d.className] += d.owed;
    QList<std::pair<QString, qint64>> classes(byClass.keyValueBegin(), byClass.keyValueEnd());
    // The tie on the name matters: a QHash has no stable iteration order, so without it classes
    // owing the same sum could swap places between two loads.
    std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QList<kit::BarList::Bar> bars;
    qint64 others = 0;
    // With 10 classes, indexes 0 to 7 get a red bar each, and the debts of indexes 8 and 9 are
    // added into others.
    for (qsizetype i = 0; i < classes.size(); ++i) {
        const auto& [name, owed] = classes[i];
        if (i < DebtorsScreen::kChartClasses)
            bars.append({name, double(owed), owedText(owed), kit::Tone::Red});
        else
            others += owed;
    }
    // Tested on the number of classes: with exactly 8 there is no rest, so no bar at zero is
    // added.
    if (classes.size() > DebtorsScreen::kChartClasses)
        bars.append({DebtorsScreen::kOtherClasses, double(others), owedText(others), kit::Tone::Neutral});
    return bars;
}

} // namespace

DebtorsScreen::DebtorsScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(context,
                     Page{.title = QStringLiteral("⚠️") + QStringLiteral(" Impayés — Élèves Débiteurs"),
                          .subtitle = QStringLiteral(
                              "Liste des élèves avec un solde négatif. Données du dernier PULL."),
                          .loadFailureLine = kLoadFailureLine},
                     parent) {
    m_refresh = new QPushButton(QStringLiteral("🔄 Actualiser"));
    m_refresh->setAccessibleName(QStringLiteral("Synchroniser puis relire les impayés"));
    header()->addAction(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] { synchroniseThenReload(); });

    m_loading = new QLabel(kLoadingText);
    body()->addWidget(m_loading);

    m_figures = new QWidget;
    auto* figures = new QHBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(16);
    m_count = new kit::Counter(QStringLiteral("Élèves en impayé"));
    m_total = new kit::StatTile(QStringLiteral("Total impayé cumulé"));
    figures->addWidget(m_count);
    figures->addWidget(m_total);
    body()->addWidget(m_figures);

    m_chart = new kit::BarList(kChartTitle);
    body()->addWidget(m_chart);

    using Model = kit::RecordsModel<ClassDebtor>;
    // The columns must stay in the order of the Column enum, since the stretch below is set by its
    // Student value.
    m_model = new Model(
        {
            {QStringLiteral("#"), [](const ClassDebtor& d) { return QString::number(d.rank); }, {},
             kit::ColumnLook::Mono},
            {QStringLiteral("Élève"), [](const ClassDebtor& d) { return d.studentName(); }},
            {QStringLiteral("Classe"), [](const ClassDebtor& d) { return d.className; }},
            {QStringLiteral("Montant dû"),
             [](const ClassDebtor& d) { return owedText(d.owed); }, {},
             kit::ColumnLook::Figure},
        },
        this);
    m_model->setRowTitle([](const ClassDebtor& d) {
        return d.studentName() + QStringLiteral(" — ") + d.className + QStringLiteral(" — ") + owedText(d.owed);
    });
    m_table = new kit::RecordsView;
    m_table->setModel(m_model);
    m_table->setEmptyText(kEmptyText);
    m_table->setColumnStretch(Student);
    m_table->setFitToRows(true);
    m_table->setAccessibleName(QStringLiteral("Élèves débiteurs"));
    body()->addWidget(m_table);
    body()->addStretch(1);
    // Comes last because load() uses the labels, tiles, chart and table created above.
    reload();
}

// Contains no co_await, so once started it runs to its end without giving control back to the
// event loop. The database read therefore happens in one go, and no other load can interleave with
// it.
QCoro::Task<> DebtorsScreen::load() {
    m_loading->show();
    banner()->clear();
    QList<ClassDebtor> debtors;
    try {
        debtors = readClassDebtors(*context().db);
    } catch (const std::exception& error) {
        // Saying "no debt" over a store that could not be read would be false.
        qWarning().noquote() << kLoadFailureLine << QString::fromUtf8(error.what());
        // The figures of an earlier successful load would otherwise stay on screen beside the
        // error.
        m_loading->hide();
        m_figures->hide();
        m_chart->hide();
        m_table->hide();
        banner()->showError(kReadFailed);
        co_return;
    }
    // Summed as whole francs in 64 bits, from the same rows as the table: debts of 15000 and 2500
    // give 17500.
    qint64 total = 0;
    for (const ClassDebtor& d : debtors)
        total += d.owed;
    m_count->setCount(debtors.size());
    m_total->setValue(runtime::formatAmount(total, runtime::Suffix::Fcfa));
    // Has to come before setRows() below, which moves the list away.
    m_chart->setBars(classBars(debtors));
    // An empty list hides only the chart; the count and total then show zero and the table shows
    // its empty text.
    m_chart->setVisible(!debtors.isEmpty());
    m_model->setRows(std::move(debtors));
    m_loading->hide();
    // Undoes the hiding done by an earlier failed load.
    m_figures->show();
    m_table->show();
    co_return;
}

void DebtorsScreen::synchroniseThenReload() {
    // The button stays disabled until the run reports back, so a second click cannot start another
    // one. Passing this as the context ties the callback to the screen: if it is destroyed first,
    // the callback does not run.
    m_refresh->setEnabled(false);
    // Whatever the run did (nothing offline), the list is read again.
    QCoro::connect(context().sync->triggerSync(), this, [this](const sync::SyncResult&) {
        m_refresh->setEnabled(true);
        reload();
    });
}

} // namespace brevaro::screens::cashier
