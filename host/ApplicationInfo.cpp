/*
 * Answers questions about the running program by turning the constants of host/Config.h into
 * QString; only the framework version and the bundle type come from elsewhere.
 */
#include "host/ApplicationInfo.h"

#include "host/Config.h"

#include <QtGlobal>

namespace brevaro::host {

QString ApplicationInfo::version() const {
    return QString::fromLatin1(config::version);
}
QString ApplicationInfo::name() const {
    return QString::fromLatin1(config::productName);
}
QString ApplicationInfo::identifier() const {
    return QString::fromLatin1(config::identifier);
}
// qVersion() reports the Qt library loaded at run time, which can differ from the one compiled
// against.
QString ApplicationInfo::frameworkVersion() const {
    return QString::fromLatin1(qVersion());
}

QString ApplicationInfo::bundleType() const {
#if defined(Q_OS_MACOS)
    return QStringLiteral("app");
#else
    // The relocatable install tree that the release package unpacks.
    return QStringLiteral("directory");
#endif
}

QString ApplicationInfo::userAgent() const {
    return QString::fromLatin1(config::userAgent);
}

} // namespace brevaro::host
