#pragma once

#include "host/api/HostError.h"

#include <QString>

namespace brevaro::host {

class Opener {
public:
    virtual ~Opener() = default;
    // Hands http, https, mailto and tel addresses to the system's default
    // handler; any other scheme throws HostError and opens nothing.
    virtual void openUrl(const QString& address) = 0;
    // Shows the file in the system's file manager.
    virtual void revealItemInDir(const QString& path) = 0;
};

} // namespace brevaro::host
