#pragma once

// The seam between the shell and the web engine. The web engine and the
// libraries it drags in (Quick, Qml, OpenGL, …) cost about half of the
// start-up time when linked into the executable, so they live in a module of
// their own that the portal loads the first time it is shown online. This
// header is all the two sides share: plain C++ and QtWidgets, no web engine
// type and no signal, so the module needs no symbol from the executable.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace brevaro::shell {

// What the web view asks of the screen that shows it.
struct PortalViewHooks {
    // Every navigation: true lets the page go there.
    std::function<bool(const QUrl& url, bool isMainFrame)> acceptNavigation;
    // A link that asked for a new window.
    std::function<void(const QUrl& url)> newWindow;
    std::function<void(bool ok)> loadFinished;
    // Sent with every request of the portal, so that the server sees the
    // product's user agent from the web view too; empty keeps the engine's.
    QString userAgent;
};

// The web view, as the shell sees it. widget() is a child of the parent given
// to the factory and is deleted with it (or on its own): it takes its page
// along.
class PortalView {
public:
    virtual ~PortalView() = default;
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;
};

// The module's one entry point. The number in the name changes whenever this
// header does, so that a stale module is refused rather than misread.
using PortalViewFactory = PortalView* (*)(QWidget* parent, const PortalViewHooks* hooks);
inline constexpr const char* portalViewFactoryName = "brevaro_portal_create_view_v2";

} // namespace brevaro::shell
