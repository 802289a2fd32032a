#include "ui/shell/frame/ScreenRegistry.h"

#include "ui/shell/frame/Router.h"
#include "ui/sync/screens/LocalSettingsScreen.h"
#include "ui/sync/screens/SyncStatusScreen.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace brevaro::shell {

ScreenRegistry& ScreenRegistry::global() {
    static ScreenRegistry registry;
    return registry;
}

bool ScreenRegistry::add(const QString& pattern, ScreenFactory factory) {
    if (!RouteTable::isPattern(pattern) || !factory) {
        qWarning().noquote() << "Écran refusé pour un chemin hors de la table des routes :" << pattern;
        return false;
    }
    m_factories.insert(pattern, std::move(factory));
    return true;
}

void registerShellScreens(ScreenRegistry& registry) {
    if (!registry.contains(QStringLiteral("/sync-status")))
        registry.add(QStringLiteral("/sync-status"),
                     [](runtime::AppContext& context, const Route&) -> QWidget* {
                         return new sync::SyncStatusScreen(context);
                     });
    if (!registry.contains(QStringLiteral("/parametres")))
        registry.add(QStringLiteral("/parametres"),
                     [](runtime::AppContext& context, const Route&) -> QWidget* {
                         return new sync::LocalSettingsScreen(context);
                     });
}

Router* routerFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property("brevaroRouter");
        if (v.isValid())
            return qobject_cast<Router*>(v.value<QObject*>());
    }
    return nullptr;
}

bool navigateFrom(const QWidget* widget, const QString& address, bool replace) {
    Router* router = routerFor(widget);
    if (!router)
        return false;
    if (replace)
        router->replace(address);
    else
        router->navigate(address);
    return true;
}

} // namespace brevaro::shell
