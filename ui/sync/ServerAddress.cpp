/*
 * Turns a configured server address into the API base and the web root, and settles once which
 * address the process uses. defaultServerAddress() passes the environment value, then the build's
 * value, through the same makeServerAddress() checks, so neither source escapes the https rule.
 */
#include "ui/sync/ServerAddress.h"

#include "ui/runtime/Log.h"

#include <QHostAddress>
#include <QUrl>

#ifndef BREVARO_DEFAULT_SERVER_URL
#define BREVARO_DEFAULT_SERVER_URL "http://127.0.0.1:8787"
#endif

namespace brevaro::sync {

namespace {

// Removes the whole run of slashes, so "/shop//" becomes "/shop".
QString stripTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only numeric addresses parse here and no name is looked up, so a host name other than
    // localhost counts as remote even if it resolves to this machine.
    if (!address.setAddress(host))
        return false;
    return address.isLoopback();
}

std::optional<ServerAddress> makeServerAddress(const QString& server, QString* error) {
    const QString trimmed = stripTrailingSlashes(server.trimmed());
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text without a scheme is refused too: in "localhost:8787" the part before the colon is read
    // as the scheme, which leaves the host empty.
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty()) {
        if (error)
            *error = QStringLiteral("adresse du serveur invalide : %1").arg(server);
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
        if (error)
            *error = QStringLiteral("adresse du serveur refusée (https obligatoire hors boucle locale) : %1")
                         .arg(server);
        return std::nullopt;
    }
    ServerAddress result;
    // A path of "/shop/" gives an apiBase ending in "/shop/api/v1" and a root ending in "/shop".
    // An address that already ends in "/api/v1/" keeps a single suffix.
    QString base = trimmed;
    if (!base.endsWith(QLatin1String("/api/v1")))
        base += QLatin1String("/api/v1");
    result.apiBase = stripTrailingSlashes(base);
    result.root = result.apiBase;
    result.root.chop(int(qstrlen("/api/v1")));
    // Cutting the suffix can expose another slash, as when the input ended in "//api/v1".
    result.root = stripTrailingSlashes(result.root);
    return result;
}

const ServerAddress& defaultServerAddress() {
    // The initialiser of a local static runs once, even with concurrent first callers; later
    // changes to the environment variable have no effect.
    static const ServerAddress address = [] {
        QString error;
        const QByteArray fromEnv = qgetenv("BREVARO_SERVER_URL");
        if (!fromEnv.isEmpty()) {
            if (auto made = makeServerAddress(QString::fromUtf8(fromEnv), &error))
                return *made;
            qCWarning(runtime::logSync).noquote() << "BREVARO_SERVER_URL ignorée :" << error;
        }
        if (auto made = makeServerAddress(QStringLiteral(BREVARO_DEFAULT_SERVER_URL), &error))
            return *made;
        qCCritical(runtime::logSync).noquote() << "Adresse du serveur inutilisable :" << error;
        return ServerAddress{};
    }();
    return address;
}

} // namespace brevaro::sync
