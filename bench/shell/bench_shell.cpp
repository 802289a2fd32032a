// Two figures of the signed-in interface, against the reference server run as
// its own process on loopback (so that its memory and work are not counted):
//
// - BM_SignInToMenu: from the click on "Se connecter" until the frame is painted
//   with the menu the server sent in its side bar (the first paint of a menu
//   entry), through the real start-up gate, sign-in screen, frame and cached
//   navigation view. Floor: one bare POST /auth/login round trip on a
//   QNetworkAccessManager to the same server, measured in the same iteration.
// - BM_MemoryAfterTenRoutes: resident size (VmRSS) after sign-in and ten route
//   changes, whether the web engine is mapped at that point, and the same once
//   the portal has been shown. Floor: the process with only the application
//   object and an empty window.
#include "host/ApplicationInfo.h"
#include "host/Config.h"
#include "host/database/SqliteBridge.h"
#include "ui/app/ProductScreens.h"
#include "ui/kit/Style.h"
#include "ui/runtime/SystemClock.h"
#include "ui/runtime/Timers.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/StartupGate.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/shell/portal/PortalBridge.h"
#include "ui/shell/portal/PortalScreen.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/SignInScreen.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/ServerAddress.h"
#include "ui/sync/SyncEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace brevaro;
using Clock = std::chrono::steady_clock;

namespace {

const QString demoPassword = QStringLiteral("Passe-Banc 2026");
const QString login = QStringLiteral("directeur@demo.brevaro.test");
// A native route: online, "/" hands the window to the web portal, which has no side bar.
const QString firstRoute = QStringLiteral("/appel");

QString g_serverRoot;

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB"))
                           .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Runs the event loop until the condition holds; false after the time-out.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Notes the moment a menu entry of the side bar's menu area is first painted.
class MenuPaintWatch final : public QObject {
public:
    std::optional<Clock::time_point> painted;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint &&
            watched->objectName() == QLatin1String("menuEntry")) {
            for (QObject* p = watched->parent(); p; p = p->parent()) {
                if (p->objectName() == QLatin1String("menuArea")) {
                    painted = Clock::now();
                    break;
                }
            }
        }
        return false;
    }
};

// One device: its own configuration directory, database and storage, the real
// services of the interface over them, and the start-up gate in a window.
struct Desk {
    QTemporaryDir dir;
    host::SqliteBridge bridge{dir.path(), {{store::DbService::address, {store::initialMigration()}}}};
    store::DbService db{&bridge};
    runtime::testing::TestContext t;
    runtime::QtTimers timers;
    runtime::SystemClock clock;
    host::ApplicationInfo appInfo;
    sync::ApiClient api{&t.storage, &appInfo, *sync::makeServerAddress(g_serverRoot)};
    sync::SyncEngine engine{&db, &api, &t.storage, &t.network};
    shell::AuthSession auth{t.storage};
    shell::ScreenRegistry registry;
    shell::AppContext ctx;
    QMainWindow window;
    shell::StartupGate* gate = nullptr;

    Desk() {
        t.host.database = &bridge;
        t.host.appInfo = &appInfo;
        ctx = t.context();
        ctx.db = &db;
        ctx.api = &api;
        ctx.sync = &engine;
        ctx.auth = &auth;
        ctx.timers = &timers;
        ctx.clock = &clock;
        app::registerProductScreens(registry);

        shell::StartupGate::Screens screens;
        screens.hasSession = [this] { return auth.hasToken(); };
        screens.signIn = [](shell::AppContext& c) -> QWidget* { return new shell::SignInScreen(c); };
        screens.frame = [this](shell::AppContext& c, const QString& databaseError) -> QWidget* {
            return new shell::Frame(c, databaseError, shell::frameServicesFor(c), &registry, firstRoute);
        };
        gate = new shell::StartupGate(ctx, std::move(screens));
        QObject::connect(&auth, &shell::AuthSession::signedIn, gate, [this] { gate->showFrame(); });
        window.setCentralWidget(gate);
        window.resize(1280, 800);
        window.show();
        gate->start();
    }
    ~Desk() { delete window.takeCentralWidget(); }

    shell::SignInScreen* signInScreen() const { return gate->findChild<shell::SignInScreen*>(); }
    shell::Frame* frame() const { return gate->findChild<shell::Frame*>(); }

    // Fills the form and returns its button; null when the screen never came.
    QPushButton* prepareSignIn() {
        if (!spinUntil([this] { return signInScreen() && signInScreen()->isVisible(); }, 20000))
            return nullptr;
        shell::SignInScreen* screen = signInScreen();
        screen->findChild<QLineEdit*>(QStringLiteral("signInIdentifier"))->setText(login);
        screen->findChild<QLineEdit*>(QStringLiteral("signInPassword"))->setText(demoPassword);
        return screen->findChild<QPushButton*>(QStringLiteral("signInSubmit"));
    }
};

// The floor: the same sign-in request, bare.
double rawLoginMs() {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(g_serverRoot + QStringLiteral("/api/v1/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    const QByteArray body = QJsonDocument(QJsonObject{{"login", login},
                                                      {"password", demoPassword},
                                                      {"device_name", shell::SignInScreen::deviceName}})
                                .toJson(QJsonDocument::Compact);
    const auto start = Clock::now();
    QNetworkReply* reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const auto end = Clock::now();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

void BM_SignInToMenu(benchmark::State& state) {
    double appTotal = 0;
    double floorTotal = 0;
    double signedInTotal = 0; // the sign-in itself: server call, local credential, session stored
    for (auto _ : state) {
        const double floor = rawLoginMs();
        Desk desk;
        QPushButton* submit = desk.prepareSignIn();
        if (floor < 0 || !submit) {
            state.SkipWithError("the server did not answer or the sign-in screen never came");
            return;
        }
        MenuPaintWatch watch;
        qApp->installEventFilter(&watch);
        std::optional<Clock::time_point> signedIn;
        QObject::connect(&desk.auth, &shell::AuthSession::signedIn, &desk.auth,
                         [&signedIn] { signedIn = Clock::now(); });
        const auto start = Clock::now();
        QTest::mouseClick(submit, Qt::LeftButton);
        const bool shown = spinUntil([&watch] { return watch.painted.has_value(); }, 30000);
        qApp->removeEventFilter(&watch);
        if (!shown) {
            state.SkipWithError("no menu entry was painted after the sign-in");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(*watch.painted - start).count();
        if (signedIn)
            signedInTotal += std::chrono::duration<double, std::milli>(*signedIn - start).count();
        appTotal += ms;
        floorTotal += floor;
        state.SetIterationTime(ms / 1000.0);
    }
    const double runs = double(state.iterations());
    state.counters["signin_to_menu_ms"] = appTotal / runs;
    state.counters["to_signed_in_ms"] = signedInTotal / runs;
    state.counters["floor_login_ms"] = floorTotal / runs;
    state.counters["ratio"] = appTotal / floorTotal;
}

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_MemoryAfterTenRoutes(benchmark::State& state) {
    for (auto _ : state) {
        double floor = 0;
        {
            QWidget empty;
            empty.resize(1280, 800);
            empty.show();
            settle(200);
            floor = residentMiB();
        }
        Desk desk;
        QPushButton* submit = desk.prepareSignIn();
        if (!submit) {
            state.SkipWithError("the sign-in screen never came");
            return;
        }
        QTest::mouseClick(submit, Qt::LeftButton);
        if (!spinUntil([&desk] { return desk.frame() && desk.frame()->sidebar(); }, 30000)) {
            state.SkipWithError("the frame never came after the sign-in");
            return;
        }
        shell::Frame* frame = desk.frame();
        const QStringList routes{"/finances",      "/duplicatas", "/sync-status", "/parametres",
                                 "/appel-creneau", "/profil",     "/dossiers",    "/rubrique-inconnue",
                                 "/agenda",        "/appel"};
        for (const QString& route : routes) {
            frame->router().navigate(route);
            settle(150); // each screen reads its data when shown
        }
        const double afterRoutes = residentMiB();
        const bool engineBefore = webEngineMapped();

        frame->router().navigate(QStringLiteral("/")); // online: the web portal
        const bool portal =
            spinUntil([frame] { return frame->portal() && frame->portal()->hasWebView(); }, 20000);
        settle(1500);
        const double withPortal = residentMiB();

        state.counters["floor_MiB"] = floor;
        state.counters["after_10_routes_MiB"] = afterRoutes;
        state.counters["routes_ratio"] = afterRoutes / floor;
        state.counters["webengine_before_portal"] = engineBefore ? 1 : 0;
        state.counters["with_portal_MiB"] = withPortal;
        state.counters["portal_ratio"] = withPortal / floor;
        state.counters["portal_shown"] = portal ? 1 : 0;
        state.counters["webengine_after_portal"] = webEngineMapped() ? 1 : 0;
    }
}

} // namespace

// Memory first: its floor is read before any other benchmark has grown the process.
BENCHMARK(BM_MemoryAfterTenRoutes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInToMenu)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    config::setPreApplicationAttributes();
    // The web engine refuses its sandbox as root; this measuring tool turns it off then, as the tests do.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::applyStyle(app);
    shell::setPortalModulePath(QStringLiteral(BREVARO_BINARY_DIR "/host/plugins/libbrevaro_portal.so"));

    QTemporaryDir serverData;
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(BREVARO_BINARY_DIR "/devserver/brevaro-devserver"),
                 {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
                  serverData.filePath(QStringLiteral("server")), QStringLiteral("--students"),
                  QStringLiteral("60"), QStringLiteral("--demo-password"), demoPassword});
    QString seen;
    const QRegularExpression address(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)"));
    QElapsedTimer waited;
    waited.start();
    while (!address.match(seen).hasMatch() && waited.elapsed() < 30000) {
        if (!server.waitForReadyRead(500) && server.state() != QProcess::Running)
            break;
        seen += QString::fromUtf8(server.readAll());
    }
    if (!address.match(seen).hasMatch()) {
        std::fprintf(stderr, "bench_shell: the reference server did not start:\n%s\n", qPrintable(seen));
        return 1;
    }
    g_serverRoot = address.match(seen).captured(1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
