#pragma once

#include "host/api/Process.h"

#include <QString>

namespace brevaro::host {

class ProcessControl final : public Process {
public:
    // Takes the executable's path now: an installed update moves the running
    // tree aside, after which the running program's own path names the backup.
    ProcessControl();

    void restart() override;
    void exit(int code = 0) override;

private:
    QString m_program;
};

} // namespace brevaro::host
