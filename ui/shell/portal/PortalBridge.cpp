#include "ui/shell/portal/PortalBridge.h"

#include "ui/shell/frame/Route.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <unistd.h>

namespace brevaro::shell {

namespace {

// As encodeURIComponent: everything but letters, digits and -_.!~*'() is escaped.
QString encodeComponent(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

} // namespace

namespace {
QString& modulePathOverride() {
    static QString path;
    return path;
}
} // namespace

void setPortalModulePath(const QString& path) {
    modulePathOverride() = path;
}

QString portalModulePath() {
    if (!modulePathOverride().isEmpty())
        return modulePathOverride();
    // Beside the executable only: never a path from the environment or the
    // current directory, which would let another file be loaded as code.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/libbrevaro_portal.so");
}

bool webEngineWouldAbort(bool runsAsRoot, const QProcessEnvironment& environment) {
    if (!runsAsRoot || environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")))
        return false;
    const QStringList flags = environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return !flags.contains(QStringLiteral("--no-sandbox"));
}

bool webEngineWouldAbortHere() {
    return webEngineWouldAbort(::geteuid() == 0, QProcessEnvironment::systemEnvironment());
}

bool leavesForOutside(const QUrl& url) {
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("tel")};
    return schemes.contains(url.scheme());
}

PortalNavigation portalNavigationFor(const QUrl& url, bool isMainFrame) {
    if (nativeAddressOf(url))
        return isMainFrame ? PortalNavigation::OpenNative : PortalNavigation::Refuse;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("about"))
        return PortalNavigation::Load;
    // data: and blob: may fill a frame, never the whole window.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return isMainFrame ? PortalNavigation::Refuse : PortalNavigation::Load;
    // mailto:, tel: belong to the system's handlers; the rest is refused.
    if (isMainFrame && leavesForOutside(url))
        return PortalNavigation::OpenOutside;
    return PortalNavigation::Refuse;
}

QString bridgeAddress(const QString& rootAddress, const QString& token, const QString& returnAddress,
                      const std::optional<QString>& target) {
    // The token goes as it is. One with characters that would change the
    // address's meaning (&, #, +, spaces …) is escaped instead, so that it
    // cannot cut the address or add parameters to it.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~|:-]*$"));
    const QString tokenPart = plain.match(token).hasMatch() ? token : encodeComponent(token);
    QString address = rootAddress + QStringLiteral("/desktop-bridge?token=") + tokenPart +
                      QStringLiteral("&return_url=") + encodeComponent(returnAddress);
    if (target)
        address += QStringLiteral("&target=") + encodeComponent(*target);
    return address;
}

QString appAddress(const QString& path) {
    return appOrigin + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

std::optional<QString> nativeAddressOf(const QUrl& url) {
    if (url.scheme() != appScheme || url.host() != QLatin1String("app"))
        return std::nullopt;
    QString address = url.path(QUrl::FullyDecoded);
    if (address.isEmpty())
        address = QStringLiteral("/");
    if (url.hasQuery())
        address += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return address;
}

std::optional<PortalRequest> portalRequestFor(const Route& route, bool homeIsWebPortal) {
    if (route.path == QLatin1String("/agence-ia"))
        return PortalRequest{QStringLiteral("/marketing/agent/community-manager")};
    if (route.path == QLatin1String("/portefeuille"))
        return PortalRequest{QStringLiteral("/marketing/organizations")};
    if (route.path == QLatin1String("/page-web")) {
        std::optional<QString> target = route.queryValue(QStringLiteral("path"));
        if (target && target->isEmpty())
            target.reset(); // "?path=" names no page
        return PortalRequest{target};
    }
    if (route.path == QLatin1String("/") && homeIsWebPortal)
        return PortalRequest{std::nullopt};
    return std::nullopt;
}

} // namespace brevaro::shell
