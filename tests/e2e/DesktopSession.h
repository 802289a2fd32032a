#pragma once

// What the end-to-end tests need to act as a person at the real executable:
// an X server of its own (Xvfb), keys and clicks through xdotool, the real
// reference server, and what the server and the local database then hold.
#include "e2e/AppProcess.h"
#include "host/api/AppInfo.h"
#include "ui/kit/Style.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/SignInScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace brevaro::e2e {

inline const QString demoPassword = QStringLiteral("Passe-E2E 2026");
inline const QString demoSchool = QStringLiteral("Groupe Scolaire Les Flamboyants");

// Polls until the condition holds; false after the time-out.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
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
    ~Child() { stop(); }
    QProcess& process() { return m_process; }
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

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
inline bool hasRoutableInterface() {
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

// Starts Xvfb, which picks a free display itself and writes its number on fd 1;
// the display (":N"), or none.
inline std::optional<QString> startXServer(Child& xserver, const QString& program) {
    xserver.process().setProcessChannelMode(QProcess::SeparateChannels);
    xserver.process().start(program,
                            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-dpi"),
                             QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const auto number = xserver.waitForMatch(QRegularExpression(QStringLiteral("^(\\d+)\\s")), 10000);
    if (!number)
        return std::nullopt;
    return QStringLiteral(":") + *number;
}

// Starts the reference server with a small demo school on a free loopback
// port, its data in `dataDir`; its root address, or none.
inline std::optional<QString> startReferenceServer(Child& server, const QString& dataDir) {
    server.process().start(buildPath(QStringLiteral("devserver/brevaro-devserver")),
                           {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                            QStringLiteral("--data"), dataDir, QStringLiteral("--students"),
                            QStringLiteral("12"), QStringLiteral("--demo-password"), demoPassword,
                            QStringLiteral("--test-controls")});
    return server.waitForMatch(QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")), 20000);
}

// The application on that X server, with its own configuration home.
inline void showOnDisplay(AppProcess& app, const QString& display, const QString& runtimeDir) {
    app.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setEnv(QStringLiteral("DISPLAY"), display);
    app.setEnv(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // No session bus: no secret store answers, so the session goes to the
    // owner-only storage file, which is what these tests read.
    app.setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/no-bus"));
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    app.setEnv(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                   QStringLiteral("new_delete_type_mismatch=0"));
}

inline std::optional<QJsonObject> getJson(const QString& url) {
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
inline QJsonArray requestsSeen(const QString& root) {
    const auto answer = getJson(root + QStringLiteral("/__control/requests"));
    return answer ? answer->value(QStringLiteral("data")).toArray() : QJsonArray();
}

inline QList<QJsonObject> requestsTo(const QJsonArray& log, const QString& method, const QString& pathStart) {
    QList<QJsonObject> found;
    for (const QJsonValue& v : log) {
        const QJsonObject r = v.toObject();
        if (r.value(QStringLiteral("method")).toString() == method &&
            r.value(QStringLiteral("path")).toString().startsWith(pathStart))
            found.append(r);
    }
    return found;
}

// The one number a statement of the test's own (constant SQL) gives; -1 when
// the file cannot be read.
inline qint64 countOf(const QString& dbPath, const char* sql) {
    qint64 count = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// The end of a long output, enough for a crash report's first frames.
inline std::string lastLines(const QString& output) {
    return output.right(8000).toStdString();
}

inline bool mapsName(qint64 pid, const QByteArray& library) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

inline QString runTool(const QString& program, const QStringList& arguments, const QString& display) {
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

// The window "Brevaro" where the X server placed it.
struct WindowPlace {
    QString id;
    QPoint origin;
    QSize size;
};

inline std::optional<WindowPlace> findWindow(const QString& xdotool, const QString& display, int timeoutMs) {
    WindowPlace place;
    if (!waitFor(
            [&] {
                place.id = runTool(xdotool, {"search", "--onlyvisible", "--name", "^Brevaro$"}, display)
                               .section(QLatin1Char('\n'), 0, 0)
                               .trimmed();
                return !place.id.isEmpty();
            },
            timeoutMs))
        return std::nullopt;
    const QString geometry = runTool(xdotool, {"getwindowgeometry", "--shell", place.id}, display);
    auto value = [&geometry](const char* key) {
        return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(key)))
            .match(geometry)
            .captured(1)
            .toInt();
    };
    place.origin = QPoint(value("X"), value("Y"));
    place.size = QSize(value("WIDTH"), value("HEIGHT"));
    if (place.size.isEmpty())
        return std::nullopt;
    return place;
}

inline void clickAt(const QString& xdotool, const QString& display, const QPoint& point) {
    runTool(xdotool,
            {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click", "1"},
            display);
}

class VersionOnly final : public host::AppInfo {
public:
    QString version() const override { return QStringLiteral("1.2.10"); }
    QString name() const override { return QStringLiteral("Brevaro Desktop"); }
    QString identifier() const override { return QStringLiteral("com.brevaro.desktop"); }
    QString frameworkVersion() const override { return QString(); }
    QString bundleType() const override { return QString(); }
    QString userAgent() const override { return QString(); }
};

// Where a widget's centre sits in a window of the application's look: the
// same screens are laid out in this process, with the application's style
// and fonts, so that the clicks follow the layout as it is built.
inline QPoint centreIn(QWidget* window, QWidget* widget) {
    return widget ? widget->mapTo(window, widget->rect().center()) : QPoint();
}

struct FieldCentres {
    QPoint identifier;
    QPoint password;
};

inline FieldCentres signInFieldCentres(const QSize& windowSize) {
    kit::applyStyle(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    runtime::testing::TestContext t;
    VersionOnly info;
    t.host.appInfo = &info;
    shell::AppContext ctx = t.context();
    QMainWindow window;
    auto* screen = new shell::SignInScreen(ctx);
    window.setCentralWidget(screen);
    window.resize(windowSize);
    window.show();
    QTest::qWait(50);
    return {centreIn(&window, screen->findChild<QLineEdit*>(QStringLiteral("signInIdentifier"))),
            centreIn(&window, screen->findChild<QLineEdit*>(QStringLiteral("signInPassword")))};
}

// Types the identifier and the password into the sign-in screen and submits,
// as a person would. false when the fields cannot be placed.
inline bool signInByKeyboard(const QString& xdotool, const QString& display, const WindowPlace& window,
                             const QString& login, const QString& password) {
    const FieldCentres fields = signInFieldCentres(window.size);
    if (fields.identifier.isNull())
        return false;
    // Without a window manager nothing gives the window the focus: the click
    // on the field does, as a person's would.
    clickAt(xdotool, display, window.origin + fields.identifier);
    runTool(xdotool, {"type", "--delay", "10", login}, display);
    clickAt(xdotool, display, window.origin + fields.password);
    runTool(xdotool, {"type", "--delay", "10", password}, display);
    runTool(xdotool, {"key", "Return"}, display);
    return true;
}

} // namespace brevaro::e2e
