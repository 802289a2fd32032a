// Memory of the running interface: the resident size of the process with the
// signed-in frame in its window after ten route changes, then once the web
// portal has been shown (the web engine starts only then), each as a ratio to
// the floor: the same process with only the application object and the
// window, empty.
#include "host/Config.h"
#include "host/database/SqliteBridge.h"
#include "ui/app/ProductScreens.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/portal/PortalBridge.h"
#include "ui/shell/portal/PortalScreen.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace brevaro;

namespace {

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Runs what the event loop of the running program would: pending events, then
// the deletions deferred until control is back in the loop (a screen that is
// left goes that way). Outside a loop processEvents() alone never deletes them.
void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QCoro::Task<shell::NavigationLoad> menu(bool) {
    co_return shell::NavigationLoad{
        QJsonDocument::fromJson(R"({"etablissement": {"nom": "Lycée"}, "sections": [
        {"section": "Accueil", "direct": {"key": "h", "label": "Accueil", "native_path": "/"}},
        {"section": "Scolarité", "items": [{"key": "a", "label": "Appel", "native_path": "/appel"},
                                           {"key": "d", "label": "Dossiers", "native_path": "/dossiers"}]}]})")
            .object(),
        {}};
}

void BM_FrameMemory(benchmark::State& state) {
    for (auto _ : state) {
        QWidget empty;
        empty.resize(1280, 800);
        empty.show();
        settle();
        const double floor = residentMiB();

        QTemporaryDir dir;
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        runtime::testing::TestContext t;
        t.network.setOnline(false);
        shell::AppContext ctx = t.context();
        ctx.db = &db;
        shell::AuthSession auth(t.storage);
        ctx.auth = &auth;
        t.storage.write(shell::keys::authToken, QStringLiteral("jeton"));
        t.storage.write(
            shell::keys::user,
            QStringLiteral(R"({"prenom":"Awa","nom":"Diop","role":"directeur","etablissement_id":1})"));
        shell::ScreenRegistry registry;
        app::registerProductScreens(registry);
        shell::FrameServices services = shell::frameServicesFor(ctx);
        services.loadNavigation = menu;
        services.rootAddress = [] { return QStringLiteral("http://127.0.0.1:9"); };

        QElapsedTimer clock;
        clock.start();
        // The frame becomes the content of the window measured empty, as in
        // the program, which has that one window.
        shell::Frame frame(ctx, {}, services, &registry, QStringLiteral("/"));
        auto* content = new QVBoxLayout(&empty);
        content->setContentsMargins(0, 0, 0, 0);
        content->addWidget(&frame);
        settle();
        const QStringList routes{"/appel",      "/dossiers", "/finances",      "/duplicatas", "/sync-status",
                                 "/parametres", "/profil",   "/appel-creneau", "/agenda",     "/"};
        for (const QString& r : routes) {
            frame.router().navigate(r);
            settle();
        }
        const double framed = residentMiB();
        const double frameMs = double(clock.nsecsElapsed()) / 1e6;

        t.network.setOnline(true); // "/" online is the web portal
        settle();
        const bool portal = frame.portal() && frame.portal()->hasWebView();
        QTest::qWait(1500);
        const double withPortal = residentMiB();

        state.counters["floor_MiB"] = floor;
        state.counters["frame_10_routes_MiB"] = framed;
        state.counters["frame_ratio"] = framed / floor;
        state.counters["with_portal_MiB"] = withPortal;
        state.counters["portal_ratio"] = withPortal / floor;
        state.counters["portal_shown"] = portal ? 1 : 0;
        state.counters["frame_and_routes_ms"] = frameMs;
    }
}
BENCHMARK(BM_FrameMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    config::setPreApplicationAttributes();
    shell::setPortalModulePath(QStringLiteral(BREVARO_PORTAL_MODULE));
    // The web engine refuses its sandbox as root; this measuring tool turns it off then, as the tests do.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyStyle(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
