#pragma once

#include "host/api/Process.h"

#include <QString>
#include <functional>

namespace brevaro::host {

class ProcessControl final : public Process {
public:
    // Asked when a restart could not start the new program: puts the
    // previous installation back if the install can still be undone, and
    // says whether it did. Throws HostError when it cannot.
    using UndoInstall = std::function<bool()>;

    // Takes the executable's path now: an installed update moves the running
    // tree aside, after which the running program's own path names the backup.
    explicit ProcessControl(UndoInstall undoInstall);
    // Restarts `program` instead of the running executable.
    ProcessControl(QString program, UndoInstall undoInstall);

    // Ends this process only once the new one has started. Otherwise it puts
    // the previous installation back, keeps running and throws HostError.
    void restart() override;
    void exit(int code = 0) override;

private:
    QString m_program;
    UndoInstall m_undoInstall;
};

} // namespace brevaro::host
