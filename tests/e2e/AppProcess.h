#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starts the real executables of the build tree for end-to-end tests.
namespace brevaro::e2e {

inline QString buildPath(const QString& relative) {
    return qEnvironmentVariable("BREVARO_BUILD_DIR") + QLatin1Char('/') + relative;
}

// The application on the offscreen platform with its own configuration home.
class AppProcess {
public:
    AppProcess(const QString& configHome, const QString& serverUrl = QStringLiteral("http://127.0.0.1:9")) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("brevaro.startup.debug=true"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("BREVARO_SERVER_URL"), serverUrl);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~AppProcess() { stop(); }

    static QString desktopProgram() { return buildPath(QStringLiteral("host/brevaro-desktop")); }

    void start(const QString& program = desktopProgram(), const QStringList& arguments = {}) {
        m_process.start(program, arguments);
    }

    // Sets one variable of the child's environment; call before start().
    void setEnv(const QString& name, const QString& value) {
        auto env = m_process.processEnvironment();
        env.insert(name, value);
        m_process.setProcessEnvironment(env);
    }
    // Removes one variable from the child's environment; call before start().
    void unsetEnv(const QString& name) {
        auto env = m_process.processEnvironment();
        env.remove(name);
        m_process.setProcessEnvironment(env);
    }
    // The running child's process id, 0 when none.
    qint64 processId() const { return m_process.processId(); }

    // Waits until the output holds the text; false on time-out or exit.
    bool waitForOutput(const QString& text, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (!m_output.contains(text)) {
            if (timer.elapsed() > timeoutMs)
                return false;
            if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running) {
                m_output += QString::fromUtf8(m_process.readAll());
                return m_output.contains(text);
            }
            m_output += QString::fromUtf8(m_process.readAll());
        }
        return true;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // The exit status once the child has ended by itself; -1 on time-out or a crash.
    int waitForExit(int timeoutMs = 20000) {
        if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_output += QString::fromUtf8(m_process.readAll());
        return m_process.exitCode();
    }
    const QString& output() const { return m_output; }
    // The output so far, with whatever arrived since the last read.
    const QString& readOutput() {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace brevaro::e2e
