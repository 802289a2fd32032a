#pragma once

#include "ui/shell/frame/Route.h"

#include <QHash>
#include <functional>

class QWidget;

namespace brevaro::runtime {
struct AppContext;
}

namespace brevaro::shell {

class Router;

// Builds the screen of a route. The frame owns what it returns and destroys
// it when the route is left.
using ScreenFactory = std::function<QWidget*(runtime::AppContext&, const Route&)>;

// Which screen each path pattern of the route table opens. Feature screens
// register themselves here; a pattern with no screen shows the unknown-path
// screen.
class ScreenRegistry {
public:
    // The application's registry.
    static ScreenRegistry& global();

    // Refused (false) for a pattern that is not a row of the route table.
    bool add(const QString& pattern, ScreenFactory factory);
    void remove(const QString& pattern) { m_factories.remove(pattern); }
    ScreenFactory find(const QString& pattern) const { return m_factories.value(pattern); }
    bool contains(const QString& pattern) const { return m_factories.contains(pattern); }

private:
    QHash<QString, ScreenFactory> m_factories;
};

// Registers the screens the shell itself provides (sync diagnostics, local
// settings) for the patterns that have none yet.
void registerShellScreens(ScreenRegistry& registry);

// The router of the frame that shows this widget, or null outside a frame.
Router* routerFor(const QWidget* widget);
// Opens an address from inside a screen; false when the widget is not in a frame.
bool navigateFrom(const QWidget* widget, const QString& address, bool replace = false);

} // namespace brevaro::shell
