#include "host/ProcessControl.h"

#include "host/api/HostError.h"

#include <QCoreApplication>
#include <QProcess>

namespace brevaro::host {

ProcessControl::ProcessControl(UndoInstall undoInstall)
    : ProcessControl(QCoreApplication::applicationFilePath(), std::move(undoInstall)) {}

ProcessControl::ProcessControl(QString program, UndoInstall undoInstall)
    : m_program(std::move(program))
    , m_undoInstall(std::move(undoInstall)) {}

void ProcessControl::restart() {
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    // Started detached so the new process outlives this one. On failure this
    // one stays: ending it would leave the user with no program at all.
    QProcess next;
    next.setProgram(m_program);
    next.setArguments(arguments);
    if (next.startDetached()) {
        exit(0);
        return;
    }
    QString failure =
        QStringLiteral("the new version could not be started (%1: %2)").arg(m_program, next.errorString());
    try {
        if (m_undoInstall && m_undoInstall())
            failure += QStringLiteral("; the previous version is back in place");
    } catch (const HostError& e) {
        failure += QStringLiteral("; ") + e.message();
    }
    throw HostError(failure);
}

void ProcessControl::exit(int code) {
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
    else
        std::exit(code);
}

} // namespace brevaro::host
