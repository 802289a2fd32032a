// The direction's dashboards of a 2,000-student reference school.
//
// Opening each dashboard offline from its snapshot in a real offline.db,
// against the floor of building the same screen from the payload already in
// memory; and "Actualiser" online on the pilotage, against a bare
// authenticated GET of the same view plus the in-memory build. Both sides are
// painted the same way inside a window already on screen. The longest stall
// of the GUI thread during a refresh is measured by a zero-interval timer.
// The reference server runs on a thread of its own, so its work is not the
// GUI thread's; each view's server time is reported on its own.

#include "bench/support/GuiStall.h"
#include "bench/screens/ReferenceClient.h"
#include "bench/support/RatioReporter.h"
#include "tests/sync/SyncFixture.h"
#include "devserver/DevServerThread.h"
#include "host/database/SqliteBridge.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/dashboards/PedagogieScreen.h"
#include "ui/screens/dashboards/PilotageScreen.h"
#include "ui/screens/dashboards/StrategieScreen.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/ServerAddress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

using namespace brevaro;
using screens::dashboards::DashboardScreen;

namespace {


// The reference school's founder, with a snapshot of each of the three views.
struct World : bench::ReferenceClient {
    World()
        : ReferenceClient(QStringLiteral("fondateur@demo.brevaro.test"), QDate(2025, 9, 15)) {
        // One online load of each view leaves its snapshot.
        t.network.setOnline(true);
        for (const sync::CachedView* view : {&views->pilotage, &views->strategie, &views->pedagogie})
            sync::testing::awaitTask(view->loadForDisplay(true));
    }
};

World* world = nullptr;

struct Kind {
    const char* name;
    sync::CachedView* (*view)(sync::CachedViews&);
    std::function<DashboardScreen*(shell::AppContext&)> make;
};

const Kind kKinds[] = {
    {"pilotage", [](sync::CachedViews& v) { return &v.pilotage; },
     [](shell::AppContext& c) -> DashboardScreen* { return new screens::dashboards::PilotageScreen(c); }},
    {"strategie", [](sync::CachedViews& v) { return &v.strategie; },
     [](shell::AppContext& c) -> DashboardScreen* { return new screens::dashboards::StrategieScreen(c); }},
    {"pedagogie", [](sync::CachedViews& v) { return &v.pedagogie; },
     [](shell::AppContext& c) -> DashboardScreen* { return new screens::dashboards::PedagogieScreen(c); }},
};

void paint(QWidget& widget) {
    world->paint(widget);
}

// Offline from the snapshot: the real load through the cached view.
void BM_OpenOffline(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    world->t.network.setOnline(false);
    for (auto _ : state) {
        std::unique_ptr<DashboardScreen> screen(kind.make(world->ctx));
        screen->setParent(&world->window);
        bench::settle(*screen);
        paint(*screen);
        benchmark::DoNotOptimize(screen->hasData());
    }
}

// The floor: the same screen shown from the payload already in memory.
void BM_BuildInMemory(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    world->t.network.setOnline(false);
    const std::optional<sync::Snapshot> snapshot =
        kind.view(*world->views)->load(kind.view(*world->views)->activeEtablissementId());
    sync::DisplayResult result{snapshot->payload, snapshot->fetchedAt, true, {}};
    shell::AppContext bare = world->ctx;
    bare.views = nullptr; // nothing to load: the payload is given
    for (auto _ : state) {
        // Built as the frame builds a screen, then placed in the window.
        std::unique_ptr<DashboardScreen> screen(kind.make(bare));
        screen->showResult(result);
        screen->setParent(&world->window);
        paint(*screen);
        benchmark::DoNotOptimize(screen->hasData());
    }
}

bench::StallLog g_stalls;

void BM_RefreshPilotage(benchmark::State& state) {
    world->t.network.setOnline(true);
    std::unique_ptr<DashboardScreen> screen(kKinds[0].make(world->ctx));
    screen->setParent(&world->window);
    bench::settle(*screen);
    paint(*screen);
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallWatch watch;
        watch.start();
        screen->refreshButton()->click();
        bench::settle(*screen);
        paint(*screen);
        longest = std::max(longest, watch.stop());
    }
    g_stalls.record(state, "refresh", longest);
}

// The floor of "Actualiser": a bare authenticated GET, then the in-memory build.
void BM_RefreshPilotageFloor(benchmark::State& state) {
    QNetworkAccessManager manager;
    const QUrl url(world->server->rootUrl().toString() + QStringLiteral("/api/v1/director/dashboard/pilotage"));
    shell::AppContext bare = world->ctx;
    bare.views = nullptr;
    std::unique_ptr<DashboardScreen> screen(kKinds[0].make(bare));
    screen->setParent(&world->window);
    qint64 longest = 0;
    for (auto _ : state) {
        bench::StallWatch watch;
        watch.start();
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + world->token);
        QNetworkReply* reply = manager.get(request);
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QJsonValue payload = QJsonDocument::fromJson(reply->readAll()).object().value("data");
        reply->deleteLater();
        screen->showResult({payload, QString(), false, {}});
        paint(*screen);
        longest = std::max(longest, watch.stop());
    }
    g_stalls.record(state, "floor", longest);
}

// Each view's time on the server, as a bare GET sees it.
void BM_ServerTime(benchmark::State& state) {
    static const char* const paths[] = {"/api/v1/director/dashboard/pilotage", "/api/v1/director/dashboard/strategique",
                                        "/api/v1/director/dashboard/pedagogie-suivi"};
    QNetworkAccessManager manager;
    const QUrl url(world->server->rootUrl().toString() + QString::fromLatin1(paths[state.range(0)]));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + world->token);
        QNetworkReply* reply = manager.get(request);
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
}

// One registration per view, each under its own name, so that the reporter
// keeps their medians apart.
void registerBenchmarks() {
    for (int i = 0; i < 3; ++i) {
        const std::string view = kKinds[i].name;
        benchmark::RegisterBenchmark(("BM_OpenOffline_" + view).c_str(), BM_OpenOffline)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_BuildInMemory_" + view).c_str(), BM_BuildInMemory)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ServerTime_" + view).c_str(), BM_ServerTime)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_RefreshPilotage", BM_RefreshPilotage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RefreshPilotageFloor", BM_RefreshPilotageFloor)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyStyle(app);
    World w;
    world = &w;
    registerBenchmarks();
    bench::RatioReporter reporter;
    bench::runWithMedians(argc, argv, reporter);
    for (int i = 0; i < 3; ++i) {
        const std::string view = kKinds[i].name;
        const double open = reporter.median("BM_OpenOffline_" + view);
        const double floor = reporter.median("BM_BuildInMemory_" + view);
        if (open > 0 && floor > 0)
            std::printf("Opening %s offline from its snapshot: %.2f ms against %.2f ms in memory (%.2fx, at most 1.25x)\n",
                        kKinds[i].name, open * 1e3, floor * 1e3, open / floor);
        const double server = reporter.median("BM_ServerTime_" + view);
        if (server > 0)
            std::printf("Server time of %s: %.2f ms\n", kKinds[i].name, server * 1e3);
    }
    const double refresh = reporter.median("BM_RefreshPilotage"), floor = reporter.median("BM_RefreshPilotageFloor");
    if (refresh > 0 && floor > 0)
        std::printf("Actualiser on /pilotage: %.2f ms against %.2f ms for a bare GET and the build (%.2fx, at most "
                    "1.3x); longest stall %.2f ms against %.2f ms (%.2fx, at most 1.5x)\n",
                    refresh * 1e3, floor * 1e3, refresh / floor, g_stalls.longest("refresh"), g_stalls.longest("floor"),
                    g_stalls.longest("floor") > 0 ? g_stalls.longest("refresh") / g_stalls.longest("floor") : 0.0);
    benchmark::Shutdown();
    return 0;
}
