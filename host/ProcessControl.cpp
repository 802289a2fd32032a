#include "host/ProcessControl.h"

#include <QCoreApplication>
#include <QProcess>

namespace brevaro::host {

ProcessControl::ProcessControl() : m_program(QCoreApplication::applicationFilePath()) {}

void ProcessControl::restart() {
    // Started detached so the new process outlives this one.
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    QProcess::startDetached(m_program, arguments);
    exit(0);
}

void ProcessControl::exit(int code) {
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
    else
        std::exit(code);
}

} // namespace brevaro::host
