/*
 * Checks how the application hands the user over to the web portal and takes them back. The
 * address rules are plain functions, tested with tables of cases and no web engine. The screen
 * tests put a real frame on a portal route and make the engine module missing, damaged or refused,
 * to see the fallback. The full exchange with a local server runs the real engine, in a child
 * process that PortalWebEngine.BridgeRoundTrip starts from this same program. The module path
 * belongs to the whole process, so it is set before a frame is shown and reset by the fallback
 * tests when they end.
 */
#include "host/ApplicationInfo.h"
#include "host/Config.h"
#include "host/api/Opener.h"
#include "host/database/SqliteBridge.h"
#include "tests/support/FrameDoubles.h"
#include "tests/support/ProductScreens.h"
#include "tests/support/QtPrinters.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/screens/homes/StaffHome.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/frame/Route.h"
#include "ui/shell/portal/PortalBridge.h"
#include "ui/shell/portal/PortalScreen.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"

#include <QCoreApplication>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brevaro;
using namespace brevaro::shell;
using brevaro::support::noMenu;

namespace {

// As main() does in the application: set before the application object exists.
const bool portalPrepared = (config::setPreApplicationAttributes(), true);

// Whether a library whose file name contains this text is mapped into this process.
bool libraryMapped(const QByteArray& name) {
    // Reads the process's own memory map, a Linux facility. A map that cannot be opened counts as
    // not mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// The build directory comes from the environment, so BREVARO_BUILD_DIR must be set for the real
// module to be found.
QString builtPortalModule() {
    return qEnvironmentVariable("BREVARO_BUILD_DIR") + QStringLiteral("/host/plugins/libbrevaro_portal.so");
}

TEST(PortalBridge, Address) {
    // Without a target, the address has no target parameter at all, rather than an empty one.
    struct Case {
        QString token;
        QString returnAddress;
        std::optional<QString> target;
        QString expected;
    };
    const QString root = QStringLiteral("https://ecole.example");
    const QList<Case> cases = {
        {QStringLiteral("12|AbC.def-_~"), appAddress(QStringLiteral("/finances")), std::nullopt,
         root +
             QStringLiteral("/desktop-bridge?token=12|AbC.def-_~&return_url=brevaro%3A%2F%2Fapp%2Ffinances")},
        {QStringLiteral("tok"), appAddress(QStringLiteral("/")),
         QStringLiteral("/marketing/agent/community-manager"),
         root + QStringLiteral("/desktop-bridge?token=tok&return_url=brevaro%3A%2F%2Fapp%2F"
                               "&target=%2Fmarketing%2Fagent%2Fcommunity-manager")},
        {QStringLiteral("tok"), appAddress(QStringLiteral("/finances")),
         QStringLiteral("/today?jour=lundi&x=é"),
         root + QStringLiteral("/desktop-bridge?token=tok&return_url=brevaro%3A%2F%2Fapp%2Ffinances"
                               "&target=%2Ftoday%3Fjour%3Dlundi%26x%3D%C3%A9")},
        // A token that would cut the address is escaped rather than let through.
        {QStringLiteral("a&target=/evil#x"), appAddress(QStringLiteral("/")), std::nullopt,
         root + QStringLiteral(
                    "/desktop-bridge?token=a%26target%3D%2Fevil%23x&return_url=brevaro%3A%2F%2Fapp%2F")},
        {QString(), appAddress(QStringLiteral("/")), std::nullopt,
         root + QStringLiteral("/desktop-bridge?token=&return_url=brevaro%3A%2F%2Fapp%2F")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridgeAddress(root, c.token, c.returnAddress, c.target), c.expected);

    // What the server reads back is what was meant.
    const QUrlQuery q(QUrl(bridgeAddress(root, QStringLiteral("a&b"), appAddress(QStringLiteral("/")),
                                         QStringLiteral("/x y")))
                          .query());
    // The ampersand travels as %26. Left raw, it would end the token at "a" and start another
    // parameter named "b".
    EXPECT_EQ(q.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("a&b"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("return_url"), QUrl::FullyDecoded),
              QStringLiteral("brevaro://app/"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded), QStringLiteral("/x y"));
}

TEST(PortalBridge, PathsHandedToThePortal) {
    // portal says whether a request is expected at all; a request with no target opens the portal
    // without naming a page.
    struct Case {
        const char* address;
        bool homeIsWebPortal;
        bool portal;
        std::optional<QString> target;
    };
    // The home flag matters for "/" alone: /dossiers stays native even with it set. Paths are
    // matched whole, so /agence-ia/x is not /agence-ia, and an empty path parameter counts the
    // same as none.
    const QList<Case> cases = {
        {"/agence-ia", false, true, QStringLiteral("/marketing/agent/community-manager")},
        {"/portefeuille", false, true, QStringLiteral("/marketing/organizations")},
        {"/page-web?path=%2Ftoday", false, true, QStringLiteral("/today")},
        {"/page-web", false, true, std::nullopt},
        {"/page-web?path=", false, true, std::nullopt},
        {"/", true, true, std::nullopt},
        {"/", false, false, std::nullopt},
        {"/dossiers", true, false, std::nullopt},
        {"/agence-ia/x", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto request = portalRequestFor(Route::parse(QString::fromUtf8(c.address)), c.homeIsWebPortal);
        // Stops at a mismatch, so the target is compared only where a request was expected and
        // made.
        ASSERT_EQ(request.has_value(), c.portal) << c.address;
        if (request)
            EXPECT_EQ(request->target, c.target) << c.address;
    }
}

// Both the scheme and the host must match: brevaro with another host, or https with the host
// "app", gives no address. An address without a path becomes "/", and a query is kept.
TEST(PortalBridge, OwnOriginIsTurnedIntoADesktopAddress) {
    EXPECT_EQ(nativeAddressOf(QUrl(QStringLiteral("brevaro://app/appel?classe=6A"))),
              QStringLiteral("/appel?classe=6A"));
    EXPECT_EQ(nativeAddressOf(QUrl(QStringLiteral("brevaro://app"))), QStringLiteral("/"));
    EXPECT_EQ(nativeAddressOf(QUrl(QStringLiteral("brevaro://app/finances"))), QStringLiteral("/finances"));
    EXPECT_FALSE(nativeAddressOf(QUrl(QStringLiteral("brevaro://autre/appel"))).has_value());
    EXPECT_FALSE(nativeAddressOf(QUrl(QStringLiteral("https://app/appel"))).has_value());
}

TEST(PortalBridge, WhatThePortalMayOpen) {
    struct Case {
        const char* address;
        bool isMainFrame;
        PortalNavigation expected;
    };
    const QList<Case> cases = {
        {"https://ecole.example/today", true, PortalNavigation::Load},
        {"http://127.0.0.1:8000/x", false, PortalNavigation::Load},
        {"about:blank", true, PortalNavigation::Load},
        {"brevaro://app/appel?classe=6A", true, PortalNavigation::OpenNative},
        {"brevaro://app/appel", false, PortalNavigation::Refuse},
        {"brevaro://autre/appel", true, PortalNavigation::Refuse},
        {"data:text/html,<b>x</b>", true, PortalNavigation::Refuse},
        {"data:text/html,<b>x</b>", false, PortalNavigation::Load},
        {"blob:https://ecole.example/1", true, PortalNavigation::Refuse},
        {"mailto:secretariat@ecole.example", true, PortalNavigation::OpenOutside},
        {"tel:+221770000000", true, PortalNavigation::OpenOutside},
        {"tel:+221770000000", false, PortalNavigation::Refuse},
        {"file:///etc/passwd", true, PortalNavigation::Refuse},
        {"javascript:alert(1)", true, PortalNavigation::Refuse},
        {"ftp://ecole.example/f", true, PortalNavigation::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portalNavigationFor(QUrl(QString::fromUtf8(c.address)), c.isMainFrame), c.expected)
            << c.address << (c.isMainFrame ? " (window)" : " (frame)");
}

// Notes the addresses that would go to the system's browser, so the test opens nothing outside.
class RecordingOpener : public host::Opener {
public:
    QStringList opened;
    void openUrl(const QString& address) override { opened.append(address); }
    void revealItemInDir(const QString&) override {}
};

// Runs inside a child process (see the test below): starts the real web
// engine on a local page standing in for the portal.
TEST(PortalWebEngineChild, BridgeRoundTrip) {
    // An ordinary run of the suite skips this test; the parent test sets the variable in the
    // child's environment.
    if (qEnvironmentVariable("BREVARO_WEBENGINE_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "runs in its own process, started by PortalWebEngine.BridgeRoundTrip";

    setPortalModulePath(builtPortalModule());
    // Nothing of the web engine is in the process until the portal is shown online.
    EXPECT_FALSE(libraryMapped("libQt6WebEngineCore"));

    QHttpServer server;
    QList<QUrlQuery> requests;
    QList<QByteArray> agents;
    // The handler runs from this thread's event loop, so the two lists fill during the waits below
    // and need no lock. The page leaves for the desktop 50 ms after its script runs, each time it
    // is served.
    server.route(QStringLiteral("/desktop-bridge"), [&requests, &agents](const QHttpServerRequest& request) {
        requests.append(request.query());
        agents.append(request.value("User-Agent"));
        // The portal logs its own address, opens a help page in a new window, then
        // goes back to the desktop.
        return QHttpServerResponse(
            "text/html", QByteArrayLiteral(
                             "<html><body>Portail<script>"
                             "console.error('adresse : ' + location.href);"
                             "window.open('https://aide.example/guide', '_blank');"
                             "setTimeout(function(){ location.href = 'brevaro://app/appel?classe=6A'; }, 50);"
                             "</script></body></html>"));
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);

    runtime::testing::TestContext t;
    RecordingOpener opener;
    t.host.opener = &opener;
    host::ApplicationInfo appInfo;
    t.host.appInfo = &appInfo;
    shell::AppContext ctx = t.context();
    AuthSession auth(t.storage);
    ctx.auth = &auth;
    t.storage.write(keys::authToken, QStringLiteral("12|secret"));
    t.storage.write(keys::user, QStringLiteral(R"({"role":"directeur","prenom":"Awa"})"));
    FrameServices services = frameServicesFor(ctx);
    services.loadNavigation = noMenu;
    // The portal's root is the local server, on the port the system picked.
    services.rootAddress = [port] { return QStringLiteral("http://127.0.0.1:%1").arg(port); };
    ScreenRegistry registry;

    // /agence-ia is a portal route, so showing the frame is enough to start the engine.
    Frame frame(ctx, {}, services, &registry, QStringLiteral("/agence-ia"));
    frame.resize(900, 600);
    frame.show();
    ASSERT_NE(frame.portal(), nullptr);
    // No event has been processed since show(), so the page cannot have answered yet and the state
    // is still Connecting.
    EXPECT_EQ(frame.portal()->state(), PortalScreen::State::Connecting);
    EXPECT_TRUE(frame.portal()->hasWebView());
    EXPECT_EQ(frame.portal()->findChild<QLabel*>(QStringLiteral("portalConnecting"))->text(),
              QStringLiteral("Connexion à votre espace..."));

    // The counterpart of the check at the start: showing the portal is what brought the library
    // in.
    EXPECT_TRUE(libraryMapped("libQt6WebEngineCore"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 30000));
    // The server sees the product's user agent from the portal as from the API client.
    EXPECT_TRUE(agents[0].endsWith("BrevaroDesktop/1.2.10 Safari/605.1.15")) << agents[0].toStdString();
    // The bar in the token must survive the trip through the address, hence the comparison with
    // the decoded value.
    EXPECT_EQ(requests[0].queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
              QStringLiteral("12|secret"));
    // A portal route opened directly gives /finances as its way back, not the route itself.
    EXPECT_EQ(requests[0].queryItemValue(QStringLiteral("return_url"), QUrl::FullyDecoded),
              QStringLiteral("brevaro://app/finances"));
    EXPECT_EQ(requests[0].queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded),
              QStringLiteral("/marketing/agent/community-manager"));

    // Back to our own origin: refused in the page, opened as the native route.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame.router().currentPath() == QLatin1String("/appel"); }, 30000));
    EXPECT_EQ(frame.router().current().queryValue(QStringLiteral("classe")), QStringLiteral("6A"));
    // On a native route the portal is gone and the sidebar is there again.
    EXPECT_EQ(frame.portal(), nullptr);
    EXPECT_NE(frame.sidebar(), nullptr);
    // The new window asked for by the page went to the system opener, once. The brevaro address
    // must not appear here, since it is handled inside the application.
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("https://aide.example/guide")});

    // A web-only menu item gives the portal the interface's home as its way back.
    frame.openWebPage(QStringLiteral("/marketing/organizations"));
    // The same page is served again with the same script, so this second visit also ends on
    // /appel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 30000));
    EXPECT_EQ(requests[1].queryItemValue(QStringLiteral("return_url"), QUrl::FullyDecoded),
              QStringLiteral("brevaro://app/"));
    EXPECT_EQ(requests[1].queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded),
              QStringLiteral("/marketing/organizations"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame.router().currentPath() == QLatin1String("/appel"); }, 30000));

    // Offline, the same address shows the offline screen instead.
    frame.router().navigate(QStringLiteral("/portefeuille"));
    // The network drops after the portal route is open, so this covers the change of state of a
    // portal already on screen.
    t.network.setOnline(false);
    ASSERT_NE(frame.portal(), nullptr);
    EXPECT_EQ(frame.portal()->state(), PortalScreen::State::Offline);
}

namespace {

// A signed-in session whose frame has no menu and whose server never answers.
struct SignedInDesk {
    // The services are taken once ctx.auth and the stored user are in place. ctx keeps the address
    // of auth, a member of this same object, so a desk must not be copied or moved.
    explicit SignedInDesk(const QString& role) {
        ctx.auth = &auth;
        t.storage.write(keys::authToken, QStringLiteral("12|secret"));
        t.storage.write(keys::user, QStringLiteral(R"({"role":"%1","prenom":"Awa"})").arg(role));
        services = frameServicesFor(ctx);
        services.loadNavigation = noMenu;
        services.rootAddress = [] { return QStringLiteral("http://127.0.0.1:9"); };
    }
    // Stays first: ctx and auth are both initialised from it.
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    AuthSession auth{t.storage};
    FrameServices services;
};

} // namespace

// A missing or damaged web engine module: the portal says so, the application
// goes on, and the next showing tries again.
TEST(PortalScreenModule, UnloadableModuleShowsAMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile damaged(dir.filePath(QStringLiteral("libbrevaro_portal.so")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A file that exists but is no library fails differently from a missing one, so both are
    // tried. It is closed before use so that its content is on disk.
    damaged.write(QByteArray(4096, '\x7f'));
    damaged.close();
    const QStringList paths = {dir.filePath(QStringLiteral("absent.so")), damaged.fileName()};
    for (const QString& path : paths) {
        setPortalModulePath(path);
        SignedInDesk desk(QStringLiteral("directeur"));
        ScreenRegistry registry;
        Frame frame(desk.ctx, {}, desk.services, &registry, QStringLiteral("/agence-ia"));
        frame.show();
        ASSERT_NE(frame.portal(), nullptr) << path.toStdString();
        EXPECT_EQ(frame.portal()->state(), PortalScreen::State::Unavailable) << path.toStdString();
        EXPECT_FALSE(frame.portal()->hasWebView());
        auto* title = frame.portal()->findChild<QLabel*>(QStringLiteral("portalUnavailableTitle"));
        ASSERT_NE(title, nullptr);
        // A widget is visible only if its parents are shown too, which is why the frame is shown
        // first.
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->text(), QStringLiteral("Portail web indisponible"));
        EXPECT_FALSE(frame.portal()->findChild<QLabel*>(QStringLiteral("portalTitle"))->isVisible());
        // The way back still works.
        frame.portal()->findChild<QPushButton*>(QStringLiteral("portalUnavailableBack"))->click();
        EXPECT_EQ(frame.router().currentPath(), QStringLiteral("/"));
    }
    // This process (the shell's test program) never mapped the web engine.
    EXPECT_FALSE(libraryMapped("libQt6WebEngineCore"));
    // The path outlives this test; left alone, it would point later tests to a file in a deleted
    // directory.
    setPortalModulePath(QString());
}

// The user and the environment are passed in as arguments, so the rule is tested under any account
// without touching the real variables.
TEST(PortalBridge, WebEngineIsNotStartedAsRootWithItsSandboxOn) {
    struct Case {
        bool root;
        const char* disableSandbox; // null: not set
        const char* chromiumFlags;  // null: not set
        bool aborts;
    };
    // As root the engine aborts unless the sandbox is turned off, by the variable set to 1 or by
    // --no-sandbox among the flags. The flag counts as a whole word: "--disable-gpu --no-sandbox"
    // is enough, "--no-sandboxing" is not, and empty flags change nothing.
    const Case cases[] = {
        {false, nullptr, nullptr, false},
        {true, nullptr, nullptr, true},
        {true, "1", nullptr, false},
        {true, nullptr, "--disable-gpu --no-sandbox", false},
        {true, nullptr, "--no-sandboxing", true},
        {true, nullptr, "", true},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        // A null pointer leaves the variable out, which is not the same case as setting it to an
        // empty text.
        if (c.disableSandbox)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QLatin1String(c.disableSandbox));
        if (c.chromiumFlags)
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QLatin1String(c.chromiumFlags));
        EXPECT_EQ(webEngineWouldAbort(c.root, env), c.aborts)
            << c.root << " " << (c.disableSandbox ? c.disableSandbox : "-") << " "
            << (c.chromiumFlags ? c.chromiumFlags : "-");
    }
}

// Run by root with the sandbox on, the real web engine module is not even
// loaded (its helper would end the program): the portal says why, and its way
// back leads to the role's own home, online as it is.
TEST(PortalScreenModule, AsRootWithItsSandboxOnThePortalGivesWayToTheNativeHome) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root is refused the web engine";
    // Saved before being removed, because either variable could let the engine start and the
    // refusal would not be seen.
    const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The real module, so that the Unavailable state below comes from the refusal and not from a
    // file that fails to load.
    setPortalModulePath(builtPortalModule());
    {
        // The native home reads the local store.
        QTemporaryDir dir;
        host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
        store::DbService db(&bridge);
        db.init();
        SignedInDesk desk(QStringLiteral("secretaire"));
        // The desk sets no database of its own, so the store is added before the frame is built.
        // The frame is declared last and goes first, while the database it reads is still open.
        desk.ctx.db = &db;
        // No start address is given, and online this role begins on the portal. The product's
        // screens are needed here because the way back must reach a real home, where the other
        // tests do with an empty registry.
        Frame frame(desk.ctx, {}, desk.services, &support::productScreens());
        frame.show();
        ASSERT_NE(frame.portal(), nullptr);
        EXPECT_EQ(frame.portal()->state(), PortalScreen::State::Unavailable);
        EXPECT_FALSE(frame.portal()->hasWebView());
        EXPECT_EQ(frame.portal()->findChild<QLabel*>(QStringLiteral("portalUnavailableTitle"))->text(),
                  QStringLiteral("Portail web indisponible"));
        EXPECT_TRUE(frame.portal()
                        ->findChild<QLabel*>(QStringLiteral("portalUnavailableText"))
                        ->text()
                        .contains(QStringLiteral("root")));

        frame.portal()->findChild<QPushButton*>(QStringLiteral("portalUnavailableBack"))->click();
        EXPECT_EQ(frame.router().currentPath(), QStringLiteral("/"));
        EXPECT_EQ(frame.portal(), nullptr);
        ASSERT_NE(frame.sidebar(), nullptr);
        EXPECT_TRUE(qobject_cast<screens::homes::StaffHome*>(frame.currentScreen()))
            << "the secretariat's home";
        // Routes stay native while the network is there.
        frame.router().navigate(QStringLiteral("/appel"));
        // Leaving "/" and coming back would show the portal again if the fallback held for a
        // single navigation.
        frame.router().navigate(QStringLiteral("/"));
        EXPECT_EQ(frame.portal(), nullptr);
        EXPECT_TRUE(qobject_cast<screens::homes::StaffHome*>(frame.currentScreen()));
    }
    EXPECT_FALSE(libraryMapped("libQt6WebEngineCore"));
    setPortalModulePath(QString());
    // A null value means the variable was not set. Writing it back would create it empty, so only
    // variables that existed are restored.
    if (!disabled.isNull())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", disabled);
    if (!flags.isNull())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// Qt WebEngine's own library trips AddressSanitizer's new/delete check when it
// shuts down, and refuses its sandbox as root: the web engine runs in a child
// process with that one check off, so that the rest of the suite keeps it.
TEST(PortalWebEngine, BridgeRoundTrip) {
    // Starts from the current environment because the child needs BREVARO_BUILD_DIR to find the
    // module.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVARO_WEBENGINE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("new_delete_type_mismatch=0"));
    // Its library also leaves allocations behind at exit; only those are ignored.
    QTemporaryFile suppressions;
    // The file has a name only once opened, and it is deleted with the object, so it must live
    // until the child has finished.
    ASSERT_TRUE(suppressions.open());
    suppressions.write("leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n");
    // The file stays open here while the child reads it by name; without the flush, the rules
    // could still sit in the buffer.
    suppressions.flush();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    // Error output is merged in, so the check for the token at the end covers the engine's log,
    // including the address the page writes to its console.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PortalWebEngineChild.BridgeRoundTrip")});
    ASSERT_TRUE(child.waitForStarted());
    // Three minutes, more than the child's own four waits of 30 seconds, or 120 in all, so a stuck
    // step is reported by the child itself first.
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when the test is skipped or the filter matches nothing, so the
    // output must say that one test passed.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    // The bridge address carries the token: it never reaches the log.
    EXPECT_FALSE(output.contains(QLatin1String("secret"))) << output.toStdString();
}

} // namespace
