#pragma once

#include <QProcessEnvironment>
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

// The web engine needs the application object created with the attributes
// of config::setPreApplicationAttributes() (host/Config.h).

// The web engine module the portal loads when first shown online; by default
// plugins/libbrevaro_portal.so beside the executable. Programs that do not
// live beside it (tests, benchmarks) name it here before any portal is shown.
void setPortalModulePath(const QString& path);
QString portalModulePath();

// Run by root, the web engine's helper process refuses to start without its
// sandbox and takes the whole program down with it. The engine is therefore
// not started as root unless the environment turned the sandbox off itself
// (QTWEBENGINE_DISABLE_SANDBOX set, or --no-sandbox among
// QTWEBENGINE_CHROMIUM_FLAGS), which is the engine's own way to allow it.
bool webEngineWouldAbort(bool runsAsRoot, const QProcessEnvironment& environment);
// The same for this process.
bool webEngineWouldAbortHere();

// What the portal's page may do with an address it is about to open.
enum class PortalNavigation {
    Load,        // the page goes there
    Refuse,      // nothing happens
    OpenNative,  // the portal hands the window back: open this desktop address
    OpenOutside, // refused in the page, given to the system's handler
};
PortalNavigation portalNavigationFor(const QUrl& url, bool isMainFrame);
// Addresses a link opening a new window may hand to the system's handlers.
bool leavesForOutside(const QUrl& url);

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
