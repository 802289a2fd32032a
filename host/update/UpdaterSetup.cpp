/*
 * Fills the updater's settings from the compiled-in constants, the place of the running executable
 * and an optional server address.
 */
#include "host/update/UpdaterSetup.h"

#include "host/Config.h"

namespace brevaro::host {

SelfUpdaterSettings compiledUpdaterSettings(const QString& serverUrl, const QString& executablePath) {
    QString endpoint = QString::fromUtf8(config::updateEndpoint);
    static const QLatin1String apiPath("/api/v1/desktop/updater/");
    const qsizetype pathAt = endpoint.indexOf(apiPath);
    QString server = serverUrl.trimmed();
    // The kept part starts with a slash, so trailing ones would double it.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    // Keeps the constant from the API path onwards; without a server or that path it stays whole.
    if (!server.isEmpty() && pathAt >= 0)
        endpoint = server + endpoint.mid(pathAt);

    SelfUpdaterSettings s;
    s.endpoints = {endpoint};
    s.publicKey = QString::fromLatin1(config::updatePublicKey);
    s.currentVersion = QString::fromLatin1(config::version);
    s.installRoot = SelfUpdater::installRootFor(executablePath);
    s.requiredEntries = SelfUpdater::requiredEntriesFor(executablePath);
    s.userAgent = QStringLiteral("brevaro-desktop-updater/%1").arg(QLatin1String(config::version));
    return s;
}

} // namespace brevaro::host
