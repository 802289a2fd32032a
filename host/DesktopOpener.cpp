/*
 * Hands addresses and folders to the desktop through one replaceable launcher. Failures, whether a
 * refused scheme, a missing path or a launcher returning false, reach the caller as HostError.
 */
#include "host/DesktopOpener.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace brevaro::host {

DesktopOpener::DesktopOpener(Launcher launcher)
    : m_launch(std::move(launcher)) {
    // An empty launcher is replaced here, so the methods below can call m_launch without testing
    // it.
    if (!m_launch)
        m_launch = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool DesktopOpener::isAllowedScheme(const QUrl& url) {
    static const QStringList allowed{"http", "https", "mailto", "tel"};
    return url.isValid() && allowed.contains(url.scheme().toLower());
}

void DesktopOpener::openUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!isAllowedScheme(url))
        throw HostError(QStringLiteral("Not allowed to open url %1").arg(address));
    if (!m_launch(url))
        throw HostError(QStringLiteral("Failed to open url %1").arg(address));
}

// Opens the parent folder without selecting the item; for /a/b.pdf that is /a, and for a directory
// it is likewise its parent.
void DesktopOpener::revealItemInDir(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw HostError(QStringLiteral("Path does not exist: %1").arg(path));
    // Opening the containing folder is what every Linux file manager supports.
    if (!m_launch(QUrl::fromLocalFile(info.absolutePath())))
        throw HostError(QStringLiteral("Failed to reveal %1").arg(path));
}

} // namespace brevaro::host
