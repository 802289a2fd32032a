#include "ui/shell/portal/PortalBridge.h"

#include "ui/shell/frame/Route.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWebEngineUrlScheme>

namespace brevaro::shell {

namespace {

// As encodeURIComponent: everything but letters, digits and -_.!~*'() is escaped.
QString encodeComponent(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

} // namespace

void registerAppScheme() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(appScheme.toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The web engine shares its GL context with the widgets; it must be set
    // before the application object too.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
