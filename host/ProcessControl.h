#pragma once

#include "host/api/Process.h"

namespace brevaro::host {

class ProcessControl final : public Process {
public:
    void restart() override;
    void exit(int code = 0) override;
};

} // namespace brevaro::host
