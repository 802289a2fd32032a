#pragma once

#include <QString>

namespace brevaro::host {

class AppInfo {
public:
    virtual ~AppInfo() = default;
    virtual QString version() const = 0;
    virtual QString name() const = 0;
    virtual QString identifier() const = 0;
    virtual QString frameworkVersion() const = 0;
    virtual QString bundleType() const = 0;
    // The text sent as User-Agent with every server request.
    virtual QString userAgent() const = 0;
};

} // namespace brevaro::host
