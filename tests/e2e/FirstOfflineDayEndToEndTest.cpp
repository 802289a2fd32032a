// A school signs in once online, closes the program without touching anything
// and starts it the next morning with no network: the real executable, the
// real reference server, an X server of its own and a network namespace with
// no interface up. Run as root it also goes without the web engine's sandbox
// variable: the program must not die because the engine cannot start.
#include "e2e/DesktopSession.h"
#include "host/database/SqliteBridge.h"
#include "tests/support/ProductScreens.h"
#include "tests/support/RollCallActions.h"
#include "ui/kit/Fields.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/Sidebar.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/CachedView.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brevaro;
using namespace brevaro::e2e;

namespace {

const QString login = QStringLiteral("secretaire@demo.brevaro.test");

// The arguments that start a program in a network namespace of its own, where
// no interface is up: the machine is offline for it and for it alone.
QStringList offlineLauncher() {
    return {geteuid() == 0 ? QStringLiteral("--net") : QStringLiteral("--map-root-user"),
            QStringLiteral("--net")};
}

bool canRunOffline(const QString& unshare) {
    QProcess probe;
    probe.start(unshare, offlineLauncher() << QStringLiteral("true"));
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

QPushButton* buttonWithText(QWidget* screen, const QString& text) {
    for (auto* button : screen->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Where the three presses of the morning land, found on the same screens laid
// out in this process over a copy of what the first day left on disk, in a
// window of the same size and the application's look.
struct MorningClicks {
    QPoint rollCallInMenu;
    QPoint openSheet;
    QPoint firstAbsent;
    QString error;
};

MorningClicks placeMorningClicks(const QString& appDir, const QSize& windowSize) {
    MorningClicks clicks;
    QTemporaryDir copy;
    for (const char* name : {"offline.db", "offline.db-wal", "offline.db-shm"})
        QFile::copy(QDir(appDir).filePath(QLatin1String(name)), copy.filePath(QLatin1String(name)));
    QFile storageFile(QDir(appDir).filePath(QStringLiteral("storage.json")));
    if (!storageFile.open(QIODevice::ReadOnly)) {
        clicks.error = QStringLiteral("no storage.json");
        return clicks;
    }
    const QJsonObject stored = QJsonDocument::fromJson(storageFile.readAll()).object();

    kit::applyStyle(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    host::SqliteBridge bridge(copy.path(), {{store::DbService::address, {store::initialMigration()}}});
    store::DbService db(&bridge);
    db.init();
    runtime::testing::TestContext t;
    t.clock.set(QDateTime::currentDateTimeUtc());
    t.network.setOnline(false);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        t.storage.write(it.key(), it.value().toString());
    shell::AuthSession auth(t.storage);
    shell::AppContext ctx = t.context();
    sync::CachedViews views(&db, nullptr, &t.storage, &t.clock);
    ctx.db = &db;
    ctx.views = &views;
    ctx.auth = &auth;

    QMainWindow window;
    auto* frame = new shell::Frame(ctx, {}, shell::frameServicesFor(ctx), &support::productScreens());
    window.setCentralWidget(frame);
    window.resize(windowSize);
    window.show();
    QTest::qWait(100);
    shell::MenuEntry* rollCall = nullptr;
    if (frame->sidebar())
        for (auto* entry : frame->sidebar()->findChildren<shell::MenuEntry*>())
            if (entry->text() == QStringLiteral("Appel journalier"))
                rollCall = entry;
    if (!rollCall) {
        clicks.error = QStringLiteral("no \"Appel journalier\" in the menu of the copy");
        return clicks;
    }
    clicks.rollCallInMenu = centreIn(&window, rollCall);
    QTest::mouseClick(rollCall, Qt::LeftButton);
    QPushButton* open = buttonWithText(frame->currentScreen(), QStringLiteral("Ouvrir la feuille d'appel →"));
    if (!open) {
        clicks.error = QStringLiteral("no roll-call chooser");
        return clicks;
    }
    clicks.openSheet = centreIn(&window, open);
    QTest::mouseClick(open, Qt::LeftButton);
    QTest::qWait(50);
    auto* sheet = qobject_cast<screens::school::RollCallSheet*>(frame->currentScreen());
    QAccessibleInterface* absent =
        sheet ? screens::testing::firstMarkAction(*sheet, QStringLiteral("absent")) : nullptr;
    if (!absent) {
        clicks.error = QStringLiteral("no pupil on the sheet of the copy");
        return clicks;
    }
    // The marks are actions painted in the row: where assistive technologies place them.
    clicks.firstAbsent = window.mapFromGlobal(absent->rect().center());
    delete window.takeCentralWidget();
    return clicks;
}

} // namespace

TEST(FirstOfflineDay, SignedInOnceOnlineTheSchoolWorksOfflineTheNextMorning) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (xvfb.isEmpty() || xdotool.isEmpty() || unshare.isEmpty())
        GTEST_SKIP() << "Xvfb, xdotool or unshare is not installed";
    if (!hasRoutableInterface())
        GTEST_SKIP() << "no network interface with a routable address: the first day would be offline too";
    if (!canRunOffline(unshare))
        GTEST_SKIP() << "no network namespace can be made here for the offline morning";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    Child xserver;
    const auto display = startXServer(xserver, xvfb);
    ASSERT_TRUE(display) << "Xvfb did not report its display";
    Child server;
    const auto root = startReferenceServer(server, tmp.filePath(QStringLiteral("server")));
    ASSERT_TRUE(root) << server.output().toStdString();

    const QString configHome = tmp.filePath(QStringLiteral("config"));
    const QString appDir = configHome + QStringLiteral("/com.brevaro.desktop");
    const QString dbPath = appDir + QStringLiteral("/offline.db");

    // The first day, online. The sandbox variables the test run sets are not
    // the program's: as root, it must cope without them.
    {
        AppProcess app(configHome, *root);
        showOnDisplay(app, *display, tmp.path());
        app.unsetEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        app.unsetEnv(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        app.start();
        const auto window = findWindow(xdotool, *display, 20000);
        ASSERT_TRUE(window) << lastLines(app.readOutput());
        ASSERT_TRUE(
            waitFor([&] { return countOf(dbPath, "SELECT COUNT(*) FROM navigation_snapshot") == 0; }, 20000))
            << lastLines(app.readOutput());
        ASSERT_TRUE(signInByKeyboard(xdotool, *display, *window, login, demoPassword));

        // Nothing more is touched: the sign-in alone brings the school and the menu.
        EXPECT_TRUE(waitFor(
            [&] {
                return countOf(dbPath, "SELECT COUNT(*) FROM students") > 0 &&
                       countOf(dbPath, "SELECT COUNT(*) FROM classes") > 0 &&
                       countOf(dbPath, "SELECT COUNT(*) FROM navigation_snapshot") == 1;
            },
            60000))
            << lastLines(app.readOutput());
        if (geteuid() == 0) {
            EXPECT_TRUE(app.waitForOutput(QStringLiteral("Portail web désactivé"), 20000))
                << lastLines(app.readOutput());
            EXPECT_FALSE(mapsName(app.processId(), "libQt6WebEngineCore"));
            QThread::msleep(1500);
        }
        EXPECT_TRUE(app.isRunning()) << "the program died on its first day: " << lastLines(app.readOutput());
        app.stop();
    }
    server.stop();
    ASSERT_EQ(countOf(dbPath, "SELECT COUNT(*) FROM attendances WHERE is_synced = 0"), 0);

    // The next morning: no network at all.
    AppProcess morning(configHome);
    showOnDisplay(morning, *display, tmp.path());
    morning.start(unshare, offlineLauncher() << AppProcess::desktopProgram());
    const auto window = findWindow(xdotool, *display, 20000);
    ASSERT_TRUE(window) << lastLines(morning.readOutput());
    const MorningClicks clicks = placeMorningClicks(appDir, window->size);
    ASSERT_TRUE(clicks.error.isEmpty()) << clicks.error.toStdString();
    ASSERT_TRUE(morning.waitForOutput(QStringLiteral("application loaded"), 20000))
        << lastLines(morning.readOutput());
    // The frame follows the database step; the sheet reads its pupils when shown.
    QThread::msleep(3000);
    clickAt(xdotool, *display, window->origin + clicks.rollCallInMenu);
    QThread::msleep(2500);
    clickAt(xdotool, *display, window->origin + clicks.openSheet);
    QThread::msleep(2500);
    clickAt(xdotool, *display, window->origin + clicks.firstAbsent);

    EXPECT_TRUE(waitFor(
        [&] {
            return countOf(dbPath, "SELECT COUNT(*) FROM offline_mutations WHERE status = 'PENDING' AND "
                                   "entity_type = 'attendance' AND action = 'MARK_ATTENDANCE'") == 1;
        },
        15000))
        << lastLines(morning.readOutput());
    EXPECT_EQ(
        countOf(dbPath, "SELECT COUNT(*) FROM attendances WHERE is_synced = 0 AND lower(status) = 'absent'"),
        1);
    EXPECT_TRUE(morning.isRunning()) << lastLines(morning.readOutput());
    if (!HasFailure())
        return;
    // A picture of the window for whoever reads the test's record, where the tool exists.
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (!xwd.isEmpty()) {
        const QString shot = buildPath(QStringLiteral("tests/e2e/first-offline-day.xwd"));
        runTool(xwd, {"-root", "-silent", "-display", *display, "-out", shot}, *display);
        RecordProperty("screenshot", shot.toStdString());
    }
}
