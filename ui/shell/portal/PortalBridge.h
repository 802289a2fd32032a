#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace brevaro::shell {

struct Route;

// The interface's own origin, given to the portal as its return address. It is
// a scheme of our own so that a portal navigation back to it reaches the page's
// navigation hook, where it is refused and opened as a native screen.
inline const QString appScheme = QStringLiteral("brevaro");
inline const QString appOrigin = QStringLiteral("brevaro://app");

// Registers the interface's scheme with the web engine. Must run before the
// QApplication exists (main calls it first); later calls do nothing.
void registerAppScheme();

// The bridge address: root + "/desktop-bridge?token=" + token + "&return_url="
// + encoded return address [+ "&target=" + encoded target]. It carries the
// session token: never log it.
QString bridgeAddress(const QString& rootAddress, const QString& token, const QString& returnAddress,
                      const std::optional<QString>& target);

// The return address for a path of the interface ("/finances" → "brevaro://app/finances").
QString appAddress(const QString& path);
// A portal navigation to our own origin, as the desktop address to open; nullopt for any other address.
std::optional<QString> nativeAddressOf(const QUrl& url);

// Paths that hand the window to the portal before the frame is drawn, with
// their portal target (the inner nullopt: the portal's own home).
struct PortalRequest {
    std::optional<QString> target;
};
std::optional<PortalRequest> portalRequestFor(const Route& route, bool homeIsWebPortal);

} // namespace brevaro::shell
