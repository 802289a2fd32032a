#include "host/ProcessControl.h"

#include <QCoreApplication>
#include <QProcess>

namespace brevaro::host {

void ProcessControl::restart() {
    // Started detached so the new process outlives this one; the executable
    // path is read now because an update may just have replaced the tree.
    const QString program = QCoreApplication::applicationFilePath();
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    QProcess::startDetached(program, arguments);
    exit(0);
}

void ProcessControl::exit(int code) {
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
    else
        std::exit(code);
}

} // namespace brevaro::host
