#pragma once

#include "ui/shell/frame/Route.h"
#include "ui/shell/session/Roles.h"

#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

class QWidget;

namespace brevaro::shell {

struct AppContext;

class Router;

// Builds the screen of a route. The frame owns what it returns and destroys
// it when the route is left.
using ScreenFactory = std::function<QWidget*(AppContext&, const Route&)>;

// Who may open a screen. Anyone else is sent to `refusedTarget`, which takes
// the place of the asked entry in the history; the screen is never built.
struct Access {
    RoleGroup group = RoleGroup::Anyone;
    QString refusedTarget = QStringLiteral("/");
};

// An action card that a screen puts on a staff home. The home shows the
// cards of its kind by place, to the users the screen's access admits; the
// last card is drawn paler.
struct HomeCard {
    HomeKind home;
    int place = 0;
    QString title;
    QString text;
    QString icon; // path data of a 24 by 24 outline icon
};

// One screen as its feature folder registers it.
struct ScreenDescriptor {
    // The row of the route table; empty for a home that has no route of its own.
    QString pattern;
    QString title;
    Access access;
    // The home kind whose "/" this screen is.
    std::optional<HomeKind> home;
    // Null while the screen is not built: its route shows the unknown-path screen.
    ScreenFactory factory;
    // Once access is granted, where a route that cannot be shown goes instead
    // (in place of its entry), or nullopt to show it.
    std::function<std::optional<QString>(const Route&)> redirect;
    QList<HomeCard> cards;
};

// A card with the route it opens.
struct PlacedCard {
    HomeCard card;
    QString route;
};

// The registered screens: their patterns are the route table, and every
// decision about a route (which screen, who may open it, which home) is taken
// here from the descriptors. Descriptors may hold a pointer back to their
// registry, so it is neither copied nor moved.
class ScreenRegistry {
public:
    ScreenRegistry() = default;
    ScreenRegistry(const ScreenRegistry&) = delete;
    ScreenRegistry& operator=(const ScreenRegistry&) = delete;

    // Refused (false, with a warning) for a malformed pattern, a pattern or a
    // home kind already registered, or a descriptor with neither pattern nor home.
    bool add(ScreenDescriptor descriptor);
    void add(const QList<ScreenDescriptor>& descriptors);

    const RouteTable& routes() const { return m_routes; }
    const ScreenDescriptor* find(const QString& pattern) const;
    // The screen of a home kind at "/", or null when none is registered.
    const ScreenDescriptor* homeScreen(HomeKind kind) const;

    // The one place access is decided: where an opened route goes instead,
    // or nullopt when it is shown. The access rule comes first, then the
    // screen's own redirect.
    std::optional<QString> redirectFor(const Route& route, const std::optional<QJsonObject>& user) const;
    // The cards of a home, by place, that this user may follow.
    QList<PlacedCard> cardsFor(HomeKind home, const std::optional<QJsonObject>& user) const;

private:
    QList<ScreenDescriptor> m_descriptors;
    RouteTable m_routes;
};

// The router of the frame that shows this widget, or null outside a frame.
Router* routerFor(const QWidget* widget);
// Opens an address from inside a screen; false when the widget is not in a frame.
bool navigateFrom(const QWidget* widget, const QString& address, bool replace = false);

} // namespace brevaro::shell
