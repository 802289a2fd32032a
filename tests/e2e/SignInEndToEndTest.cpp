// A person signs in to the real executable against the real reference server:
// an X server of its own (Xvfb), the keys typed and the mouse clicked with
// xdotool, then what the server and the application's storage show.
#include "e2e/DesktopSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brevaro::e2e;

namespace {

const QString login = QStringLiteral("directeur@demo.brevaro.test");
const QString userAgentEnd = QStringLiteral("BrevaroDesktop/1.2.10 Safari/605.1.15");

QString header(const QJsonObject& request, const char* name) {
    return request.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
}

bool tableExists(const QString& dbPath, const char* table) {
    if (!QFile::exists(dbPath))
        return false;
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                               &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
            found = sqlite3_step(stmt) == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return found;
}

} // namespace

TEST(SignInEndToEnd, APersonSignsInAndTheServerAndTheStorageSeeTheSession) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (!hasRoutableInterface())
        GTEST_SKIP() << "no network interface with a routable address: the application would start offline";
    const QString serverProgram = buildPath(QStringLiteral("devserver/brevaro-devserver"));
    ASSERT_TRUE(QFileInfo(serverProgram).isExecutable()) << serverProgram.toStdString();

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    Child xserver;
    const auto displayName = startXServer(xserver, xvfb);
    ASSERT_TRUE(displayName) << "Xvfb did not report its display";
    const QString display = *displayName;

    Child server;
    const auto root = startReferenceServer(server, tmp.filePath(QStringLiteral("server")));
    ASSERT_TRUE(root) << server.output().toStdString();

    const QString configHome = tmp.filePath(QStringLiteral("config"));
    const QString appDir = configHome + QStringLiteral("/com.brevaro.desktop");
    AppProcess app(configHome, *root);
    showOnDisplay(app, display, tmp.path());
    if (geteuid() == 0)
        app.setEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    app.start();

    // The window, where the X server placed it.
    const auto window = findWindow(xdotool, display, 20000);
    ASSERT_TRUE(window) << lastLines(app.readOutput());

    // The sign-in screen replaces the waiting screen once the schema upgrade is done.
    ASSERT_TRUE(waitFor(
        [&] { return tableExists(appDir + QStringLiteral("/offline.db"), "navigation_snapshot"); }, 20000))
        << lastLines(app.readOutput());
    EXPECT_FALSE(mapsName(app.processId(), "libQt6WebEngineCore"))
        << "the web engine is loaded before the portal is shown";

    ASSERT_TRUE(signInByKeyboard(xdotool, display, *window, login, demoPassword));

    // Signed in online, the home of the window is the web portal: the web
    // view asking for the bridge is what the person now sees.
    QJsonArray log;
    ASSERT_TRUE(waitFor(
        [&] {
            log = requestsSeen(*root);
            return !requestsTo(log, "GET", "/desktop-bridge").isEmpty() &&
                   !requestsTo(log, "POST", "/api/v1/desktop/mark-client").isEmpty();
        },
        20000))
        << QJsonDocument(log).toJson().toStdString() << lastLines(app.readOutput());

    const QList<QJsonObject> logins = requestsTo(log, "POST", "/api/v1/auth/login");
    const QList<QJsonObject> marks = requestsTo(log, "POST", "/api/v1/desktop/mark-client");
    ASSERT_EQ(logins.size(), 1);
    ASSERT_EQ(marks.size(), 1);

    QFile storageFile(appDir + QStringLiteral("/storage.json"));
    ASSERT_TRUE(storageFile.open(QIODevice::ReadOnly));
    const QJsonObject storage = QJsonDocument::fromJson(storageFile.readAll()).object();
    EXPECT_EQ(storageFile.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions())
        << "the file that holds the session is readable by others";
    const QString token = storage.value(QStringLiteral("oska_auth_token")).toString();
    const QString deviceId = storage.value(QStringLiteral("oska_device_id")).toString();
    ASSERT_FALSE(token.isEmpty());
    ASSERT_FALSE(deviceId.isEmpty());

    // The sign-in went through the API client: device and user agent.
    EXPECT_EQ(header(logins[0], "x-device-id"), deviceId);
    EXPECT_TRUE(header(logins[0], "user-agent").endsWith(userAgentEnd))
        << header(logins[0], "user-agent").toStdString();
    EXPECT_EQ(header(logins[0], "content-type"), QStringLiteral("application/json"));
    // The marking call carries the token the server gave, the one now stored.
    EXPECT_EQ(
        header(marks[0], "authorization_sha256"),
        QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(header(marks[0], "user-agent").endsWith(userAgentEnd))
        << header(marks[0], "user-agent").toStdString();
    EXPECT_EQ(header(marks[0], "accept"), QStringLiteral("application/json"));

    const QJsonObject user =
        QJsonDocument::fromJson(storage.value(QStringLiteral("oska_user")).toString().toUtf8()).object();
    EXPECT_EQ(user.value(QStringLiteral("role")).toString(), QStringLiteral("directeur"));
    EXPECT_EQ(user.value(QStringLiteral("etablissement")).toObject().value(QStringLiteral("nom")).toString(),
              demoSchool);
    EXPECT_FALSE(storage.value(QStringLiteral("oska_auth_local_secret")).toString().contains(demoPassword));

    // The portal's page is the web engine's: only now is it in the process.
    EXPECT_TRUE(mapsName(app.processId(), "libQt6WebEngineCore"));
    EXPECT_TRUE(app.isRunning());
    EXPECT_FALSE(app.readOutput().contains(token)) << "the session token reached the console";

    // Started again, the application finds the session: no new sign-in, and
    // the synchronisation it starts online carries the stored token and device.
    app.stop();
    const int seenBefore = int(log.size());
    app.start();
    QJsonArray later;
    ASSERT_TRUE(waitFor(
        [&] {
            later = QJsonArray();
            const QJsonArray all = requestsSeen(*root);
            for (int i = seenBefore; i < all.size(); ++i)
                later.append(all.at(i));
            return !requestsTo(later, "GET", "/desktop-bridge").isEmpty() &&
                   !requestsTo(later, "GET", "/api/v1/desktop/sync/pull").isEmpty();
        },
        20000))
        << QJsonDocument(later).toJson().toStdString() << lastLines(app.readOutput());
    EXPECT_TRUE(requestsTo(later, "POST", "/api/v1/auth/login").isEmpty());
    const QJsonObject pull = requestsTo(later, "GET", "/api/v1/desktop/sync/pull").first();
    EXPECT_EQ(header(pull, "x-device-id"), deviceId);
    EXPECT_EQ(header(pull, "authorization_sha256"), header(marks[0], "authorization_sha256"));
    // The pulled school reaches the local database, and the application stays up.
    EXPECT_TRUE(waitFor(
        [&] { return countOf(appDir + QStringLiteral("/offline.db"), "SELECT COUNT(*) FROM students") > 0; },
        20000));
    EXPECT_TRUE(app.isRunning()) << lastLines(app.readOutput());

    // A picture of the window for whoever reads the test's record, where the tool exists.
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (!xwd.isEmpty()) {
        const QString shot = buildPath(QStringLiteral("tests/e2e/signin-e2e-portal.xwd"));
        runTool(xwd, {"-root", "-silent", "-display", display, "-out", shot}, display);
        RecordProperty("screenshot", shot.toStdString());
    }
}
