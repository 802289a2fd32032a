// A person signs in to the real executable against the real reference server:
// an X server of its own (Xvfb), the keys typed and the mouse clicked with
// xdotool, then what the server and the application's storage show.
#include "e2e/AppProcess.h"
#include "host/api/AppInfo.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/SignInScreen.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

using brevaro::e2e::AppProcess;
using brevaro::e2e::buildPath;

namespace {

const QString demoPassword = QStringLiteral("Passe-E2E 2026");
const QString login = QStringLiteral("directeur@demo.brevaro.test");
const QString demoSchool = QStringLiteral("Groupe Scolaire Les Flamboyants");
const QString userAgentEnd = QStringLiteral("BrevaroDesktop/1.2.10 Safari/605.1.15");

// Polls until the condition holds; false after the time-out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// A child process killed when the test ends, whatever happened.
class Child {
public:
    Child() { m_process.setProcessChannelMode(QProcess::MergedChannels); }
    ~Child() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }

    // Reads the output until the pattern matches; its first group, or none.
    std::optional<QString> waitForMatch(const QRegularExpression& pattern, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            m_output += QString::fromUtf8(m_process.readAll());
            const auto match = pattern.match(m_output);
            if (match.hasMatch())
                return match.captured(1);
            if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running) {
                m_output += QString::fromUtf8(m_process.readAll());
                const auto last = pattern.match(m_output);
                return last.hasMatch() ? std::optional<QString>(last.captured(1)) : std::nullopt;
            }
        }
        return std::nullopt;
    }
    const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

// The application starts online only where some interface has a routable
// address; without one it would take the offline path and never call the server.
bool hasRoutableInterface() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::IsRunning) ||
            (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : i.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (!a.isNull() && !a.isLoopback() && !a.isLinkLocal())
                return true;
        }
    }
    return false;
}

std::optional<QJsonObject> getJson(const QString& url) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    std::optional<QJsonObject> result;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        result = QJsonDocument::fromJson(reply->readAll()).object();
    reply->abort();
    reply->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

// The server's log of requests, oldest first.
QJsonArray requestsSeen(const QString& root) {
    const auto answer = getJson(root + QStringLiteral("/__control/requests"));
    return answer ? answer->value(QStringLiteral("data")).toArray() : QJsonArray();
}

QList<QJsonObject> requestsTo(const QJsonArray& log, const QString& method, const QString& pathStart) {
    QList<QJsonObject> found;
    for (const QJsonValue& v : log) {
        const QJsonObject r = v.toObject();
        if (r.value(QStringLiteral("method")).toString() == method &&
            r.value(QStringLiteral("path")).toString().startsWith(pathStart))
            found.append(r);
    }
    return found;
}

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

qint64 rowCount(const QString& dbPath, const char* table) {
    qint64 count = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// The end of a long output, enough for a crash report's first frames.
std::string lastLines(const QString& output) {
    return output.right(8000).toStdString();
}

bool mapsName(qint64 pid, const QByteArray& library) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

QString runTool(const QString& program, const QStringList& arguments, const QString& display) {
    QProcess tool;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class VersionOnly final : public brevaro::host::AppInfo {
public:
    QString version() const override { return QStringLiteral("1.2.10"); }
    QString name() const override { return QStringLiteral("Brevaro Desktop"); }
    QString identifier() const override { return QStringLiteral("com.brevaro.desktop"); }
    QString frameworkVersion() const override { return QString(); }
    QString bundleType() const override { return QString(); }
    QString userAgent() const override { return QString(); }
};

struct FieldCentres {
    QPoint identifier;
    QPoint password;
};

// Where the two fields of the sign-in screen sit in a window of that size: the
// same screen laid out here, with the application's style and fonts, so that
// the clicks follow the layout as it is built.
FieldCentres signInFieldCentres(const QSize& windowSize) {
    brevaro::kit::applyStyle(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    brevaro::runtime::testing::TestContext t;
    VersionOnly info;
    t.host.appInfo = &info;
    brevaro::shell::AppContext ctx = t.context();
    QMainWindow window;
    auto* screen = new brevaro::shell::SignInScreen(ctx);
    window.setCentralWidget(screen);
    window.resize(windowSize);
    window.show();
    QTest::qWait(50);
    auto centreOf = [&window](QWidget* w) { return w ? w->mapTo(&window, w->rect().center()) : QPoint(); };
    return {centreOf(screen->findChild<QLineEdit*>(QStringLiteral("signInIdentifier"))),
            centreOf(screen->findChild<QLineEdit*>(QStringLiteral("signInPassword")))};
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

    // The X server picks a free display itself and writes its number on fd 1.
    Child xserver;
    xserver.process().setProcessChannelMode(QProcess::SeparateChannels);
    xserver.process().start(xvfb,
                            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-dpi"),
                             QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const auto displayNumber = xserver.waitForMatch(QRegularExpression(QStringLiteral("^(\\d+)\\s")), 10000);
    ASSERT_TRUE(displayNumber) << "Xvfb did not report its display";
    const QString display = QStringLiteral(":") + *displayNumber;

    Child server;
    server.process().start(serverProgram, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                           QStringLiteral("--data"), tmp.filePath(QStringLiteral("server")),
                                           QStringLiteral("--students"), QStringLiteral("12"),
                                           QStringLiteral("--demo-password"), demoPassword,
                                           QStringLiteral("--test-controls")});
    const auto root =
        server.waitForMatch(QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")), 20000);
    ASSERT_TRUE(root) << server.output().toStdString();

    const QString configHome = tmp.filePath(QStringLiteral("config"));
    const QString appDir = configHome + QStringLiteral("/com.brevaro.desktop");
    AppProcess app(configHome, *root);
    app.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setEnv(QStringLiteral("DISPLAY"), display);
    app.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
    // No session bus: no secret store answers, so the session goes to the
    // owner-only storage file, which is what this test reads.
    app.setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + tmp.filePath(QStringLiteral("no-bus")));
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    app.setEnv(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                   QStringLiteral("new_delete_type_mismatch=0"));
    if (geteuid() == 0)
        app.setEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    app.start();

    // The window, where the X server placed it.
    QString windowId;
    ASSERT_TRUE(waitFor(
        [&] {
            windowId = runTool(xdotool, {"search", "--onlyvisible", "--name", "^Brevaro$"}, display)
                           .section(QLatin1Char('\n'), 0, 0)
                           .trimmed();
            return !windowId.isEmpty();
        },
        20000))
        << lastLines(app.readOutput());
    const QString geometry = runTool(xdotool, {"getwindowgeometry", "--shell", windowId}, display);
    auto shellValue = [&geometry](const char* key) {
        return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(key)))
            .match(geometry)
            .captured(1)
            .toInt();
    };
    const QPoint origin(shellValue("X"), shellValue("Y"));
    const QSize size(shellValue("WIDTH"), shellValue("HEIGHT"));
    ASSERT_GT(size.width(), 0) << geometry.toStdString();

    // The sign-in screen replaces the waiting screen once the schema upgrade is done.
    ASSERT_TRUE(waitFor(
        [&] { return tableExists(appDir + QStringLiteral("/offline.db"), "navigation_snapshot"); }, 20000))
        << lastLines(app.readOutput());
    EXPECT_FALSE(mapsName(app.processId(), "libQt6WebEngineCore"))
        << "the web engine is loaded before the portal is shown";

    const FieldCentres fields = signInFieldCentres(size);
    ASSERT_FALSE(fields.identifier.isNull());
    const QPoint identifier = origin + fields.identifier;
    const QPoint password = origin + fields.password;
    // Without a window manager nothing gives the window the focus: the click
    // on the field does, as a person's would.
    runTool(xdotool,
            {"mousemove", "--sync", QString::number(identifier.x()), QString::number(identifier.y()), "click",
             "1"},
            display);
    runTool(xdotool, {"type", "--delay", "10", login}, display);
    runTool(
        xdotool,
        {"mousemove", "--sync", QString::number(password.x()), QString::number(password.y()), "click", "1"},
        display);
    runTool(xdotool, {"type", "--delay", "10", demoPassword}, display);
    runTool(xdotool, {"key", "Return"}, display);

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
    EXPECT_TRUE(
        waitFor([&] { return rowCount(appDir + QStringLiteral("/offline.db"), "students") > 0; }, 20000));
    EXPECT_TRUE(app.isRunning()) << lastLines(app.readOutput());

    // A picture of the window for whoever reads the test's record, where the tool exists.
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (!xwd.isEmpty()) {
        const QString shot = buildPath(QStringLiteral("tests/e2e/signin-e2e-portal.xwd"));
        runTool(xwd, {"-root", "-silent", "-display", display, "-out", shot}, display);
        RecordProperty("screenshot", shot.toStdString());
    }
}
