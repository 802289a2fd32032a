// The real program, installed in a temporary directory at 1.2.10, updates
// itself from the reference server to 1.2.11 and restarts; with a release
// signed by another key it stays as it is, and when the installed program
// cannot start it puts itself back and keeps running.

#include "UpdateFixtures.h"
#include "devserver/DevServerThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

using namespace updatetest;

namespace {

QString buildPath(const QString& relative) {
    return qEnvironmentVariable("BREVARO_BUILD_DIR") + "/" + relative;
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        h.addData(&f);
    return h.result().toHex();
}

// The ids of the processes running this executable file: the restarted
// program is detached, so it is found by what it runs.
QList<qint64> processesRunning(const QString& executable) {
    QList<qint64> found;
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == QCoreApplication::applicationPid())
            continue;
        const QString exe = QFile::symLinkTarget("/proc/" + entry + "/exe");
        if (!exe.isEmpty() && exe == canonical)
            found << pid;
    }
    return found;
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = m_tmp.filePath("opt/brevaro-desktop");
        m_program = m_root + "/bin/brevaro-desktop";
        QDir().mkpath(m_root + "/bin/plugins");
        ASSERT_TRUE(QFile::copy(buildPath("host/brevaro-desktop"), m_program));
        ASSERT_TRUE(QFile::copy(buildPath("host/plugins/libbrevaro_app.so"),
                                m_root + "/bin/plugins/libbrevaro_app.so"));
        // The marker as the build writes it for CPack.
        ASSERT_TRUE(QFile::copy(buildPath("packaging/") + kMarkerFile, m_root + "/" + kMarkerFile));
        QFile::setPermissions(m_program, QFile::permissions(m_program) | QFile::ExeOwner);
        m_oldHash = fileHash(m_program);
        m_newProgram = buildPath("tests/update/next/bin/brevaro-desktop");
        ASSERT_TRUE(QFileInfo(m_newProgram).isExecutable()) << m_newProgram.toStdString();
    }

    void TearDown() override {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        // The restarted program is ours too: end it by its id.
        for (qint64 pid : processesRunning(m_program))
            ::kill(pid_t(pid), SIGKILL);
        m_server.reset();
    }

    // A CPack-like package of the 1.2.11 program, turned into a release by
    // the release script and signed with the given secret key.
    void publish(const QString& secretKey) {
        const QString stage = m_tmp.filePath("cpack/brevaro-desktop-1.2.11-Linux");
        QDir().mkpath(stage + "/bin/plugins");
        ASSERT_TRUE(QFile::copy(buildPath("packaging/") + kMarkerFile, stage + "/" + kMarkerFile));
        ASSERT_TRUE(QFile::copy(m_newProgram, stage + "/bin/brevaro-desktop"));
        ASSERT_TRUE(QFile::copy(buildPath("tests/update/next/bin/plugins/libbrevaro_app.so"),
                                stage + "/bin/plugins/libbrevaro_app.so"));
        const QString package = m_tmp.filePath("brevaro-desktop-1.2.11-Linux.tar.gz");
        run("tar", {"-C", m_tmp.filePath("cpack"), "-czf", package, "brevaro-desktop-1.2.11-Linux"});
        run("bash", {QStringLiteral(BREVARO_SOURCE_DIR "/scripts/make-update-release"), "1.2.11", package,
                     secretKey, m_tmp.filePath("releases"), "Corrections de la caisse"});
        startServer();
    }

    void startServer() {
        devserver::ServerOptions options;
        options.dataDir = m_tmp.filePath("server");
        options.studentsPerSchool = 2;
        options.minimalPasswordCost = true;
        options.releasesDir = m_tmp.filePath("releases");
        options.testControls = true;
        m_server = std::make_unique<devserver::DevServerThread>(options);
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
    }

    void startApp() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", m_tmp.filePath("config"));
        env.insert("BREVARO_SERVER_URL", m_server->rootUrl().toString());
        env.insert("QT_LOGGING_RULES", "brevaro.update.debug=true");
        // Outside noise of the web engine under the sanitizers and as root.
        env.insert("ASAN_OPTIONS", "new_delete_type_mismatch=0:detect_leaks=0");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        m_app.setProcessEnvironment(env);
        // To a file, not a pipe: the restarted program inherits it and must
        // still be able to write once this side is done with the first one.
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_logFile = m_tmp.filePath("app.log");
        m_app.setStandardOutputFile(m_logFile);
        m_app.start(m_program, {});
        ASSERT_TRUE(m_app.waitForStarted(10000));
    }

    // Paths of the update checks the server has seen.
    QStringList updateChecks() {
        QNetworkAccessManager nam;
        QNetworkReply* reply =
            nam.get(QNetworkRequest(QUrl(m_server->rootUrl().toString() + "/__control/requests")));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        const QJsonArray all = doc.object().value("data").toArray();
        QStringList paths;
        for (const QJsonValue& r : all) {
            const QString path = r.toObject().value("path").toString();
            if (path.startsWith("/api/v1/desktop/updater/"))
                paths << path;
        }
        return paths;
    }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QThread::msleep(100);
            m_output = QString::fromUtf8(readAll(m_logFile));
            QCoreApplication::processEvents();
        }
        return true;
    }

    QTemporaryDir m_tmp;
    QString m_root, m_program, m_newProgram;
    QByteArray m_oldHash;
    std::unique_ptr<devserver::DevServerThread> m_server;
    QProcess m_app;
    QString m_logFile;
    QString m_output;
};

TEST_F(UpdateEndToEnd, InstallsTheSignedReleaseAndRestartsIntoIt) {
    publish(QString::fromUtf8(BREVARO_UPDATE_SECRET_KEY));
    startApp();
    const QString newCheck = "/api/v1/desktop/updater/linux/x86_64/1.2.11";
    ASSERT_TRUE(waitFor([&] { return updateChecks().contains(newCheck); }, 120000))
        << "checks seen: " << updateChecks().join(", ").toStdString() << "\n"
        << m_output.toStdString();

    EXPECT_TRUE(updateChecks().contains("/api/v1/desktop/updater/linux/x86_64/1.2.10"));
    EXPECT_EQ(fileHash(m_program), fileHash(m_newProgram));
    // The first program showed the notice through download and install, then asked for the restart.
    EXPECT_TRUE(m_output.contains("Notice : Downloading")) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QRegularExpression("Notice : Téléchargement et installation… [0-9]+%")))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("Notice : Installing")) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("Notice : Restarting")) << m_output.toStdString();
    EXPECT_TRUE(waitFor([&] { return m_app.state() == QProcess::NotRunning; }, 20000));
    EXPECT_FALSE(processesRunning(m_program).isEmpty()); // the restarted one
    EXPECT_EQ(QDir(m_tmp.filePath("opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"brevaro-desktop"});
}

// A signed release whose program cannot start (a stand-in that is not
// executable): the restart fails, the 1.2.10 tree is put back and the
// program that installed it keeps running on the failed notice.
TEST_F(UpdateEndToEnd, RestartThatCannotStartPutsTheOldProgramBack) {
    const QByteArray top = "brevaro-desktop-1.2.11";
    const QString name = "brevaro-desktop-1.2.11-linux-x86_64.tar.gz";
    const QString releases = m_tmp.filePath("releases");
    QDir().mkpath(releases);
    writeTarGz(releases + "/" + name,
               {{top + "/", TarEntry::Dir},
                {top + "/" + kMarkerFile, TarEntry::File, readAll(buildPath("packaging/") + kMarkerFile)},
                {top + "/bin/brevaro-desktop", TarEntry::File, "not a program", 0644},
                {top + "/bin/plugins/libbrevaro_app.so", TarEntry::File, "not a module"}});
    const KeyPair buildKey{QString(), QString::fromUtf8(BREVARO_UPDATE_SECRET_KEY)};
    const QByteArray signature = buildKey.sign(releases + "/" + name);
    const QJsonObject manifest{
        {"version", "1.2.11"},
        {"platforms", QJsonObject{{"linux-x86_64",
                                   QJsonObject{{"url", name},
                                               {"signature", QString::fromLatin1(signature.toBase64())}}}}}};
    writeFile(releases + "/latest.json", QJsonDocument(manifest).toJson());
    startServer();
    startApp();

    ASSERT_TRUE(waitFor([&] { return m_output.contains("Notice : Failed"); }, 120000))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("Notice : Restarting")) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(
        "[Update] Échec de la mise à jour silencieuse : the new version could not be started ("))
        << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("; the previous version is back in place")) << m_output.toStdString();
    // Still the 1.2.10 program, still running, from its own tree, with nothing left beside it.
    EXPECT_EQ(m_app.state(), QProcess::Running);
    EXPECT_EQ(fileHash(m_program), m_oldHash);
    EXPECT_TRUE(QFileInfo(m_program).isExecutable());
    EXPECT_EQ(QDir(m_tmp.filePath("opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"brevaro-desktop"});
}

TEST_F(UpdateEndToEnd, ReleaseOfAnotherKeyEndsOnTheFailedNotice) {
    const KeyPair stranger = KeyPair::make(m_tmp.path(), "stranger");
    publish(stranger.secretFile);
    startApp();
    ASSERT_TRUE(waitFor([&] { return m_output.contains("Notice : Failed"); }, 120000))
        << m_output.toStdString();
    EXPECT_TRUE(
        m_output.contains("[Update] Échec de la mise à jour silencieuse : the package was signed with a "
                          "different key"))
        << m_output.toStdString();
    EXPECT_EQ(m_app.state(), QProcess::Running); // the old installation still runs
    EXPECT_EQ(fileHash(m_program), m_oldHash);
    EXPECT_FALSE(updateChecks().contains("/api/v1/desktop/updater/linux/x86_64/1.2.11"));
}

} // namespace
