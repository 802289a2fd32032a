/*
 * Implements the AppInfo interface with an object that keeps no state, so its answers need no
 * set-up or call order.
 */
#pragma once

#include "host/api/AppInfo.h"

namespace brevaro::host {

class ApplicationInfo final : public AppInfo {
public:
    QString version() const override;
    QString name() const override;
    QString identifier() const override;
    QString frameworkVersion() const override;
    QString bundleType() const override;
    QString userAgent() const override;
};

} // namespace brevaro::host
