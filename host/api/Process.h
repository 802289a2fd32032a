#pragma once

namespace brevaro::host {

class Process {
public:
    virtual ~Process() = default;
    // Starts the same executable again, then ends this process. When the new
    // process cannot start, this one keeps running and HostError is thrown.
    virtual void restart() = 0;
    virtual void exit(int code = 0) = 0;
};

} // namespace brevaro::host
