#include "ui/shell/frame/FrameServices.h"

#include "ui/runtime/AppContext.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/SyncEngine.h"

#include <memory>

namespace brevaro::shell {

namespace {

// Free coroutine holding its own reference to the view, so that a load still
// running when the frame goes away does not outlive what it reads.
QCoro::Task<NavigationLoad> loadNavigationView(std::shared_ptr<sync::CachedView> view, bool online) {
    const sync::DisplayResult result = co_await view->loadForDisplay(online);
    co_return NavigationLoad{result.payload, result.error.value_or(QString())};
}

QCoro::Task<sync::SyncResult> noEngine() {
    co_return sync::SyncResult::failed(QString());
}

} // namespace

std::optional<QJsonObject> currentUserOf(const runtime::AppContext& context) {
    if (context.auth)
        return context.auth->currentUser();
    return context.storage ? AuthSession::parseUser(context.storage->read(keys::user)) : std::nullopt;
}

FrameServices frameServicesFor(runtime::AppContext& context) {
    FrameServices s;
    sync::SyncEngine* engine = context.sync;
    s.triggerSync = [engine]() -> QCoro::Task<sync::SyncResult> {
        return engine ? engine->triggerSync() : noEngine();
    };

    auto navigation = std::make_shared<sync::CachedView>(
        sync::CachedView::Config{QStringLiteral("navigation_snapshot"), QStringLiteral("/desktop/navigation"),
                                 QStringLiteral("Impossible de charger la navigation.")},
        context.db, context.api, context.storage, context.clock);
    s.loadNavigation = [navigation](bool online) { return loadNavigationView(navigation, online); };

    AuthSession* auth = context.auth;
    runtime::KeyValueStore* storage = context.storage;
    s.currentUser = [context] { return currentUserOf(context); };
    s.token = [auth, storage]() -> std::optional<QString> {
        if (auth)
            return auth->hasToken() ? std::optional<QString>(auth->token()) : std::nullopt;
        return storage ? storage->read(keys::authToken) : std::nullopt;
    };
    s.signOut = [auth] {
        if (auth)
            auth->signOut();
    };
    s.homeKind = [](const std::optional<QJsonObject>& user, bool forceWeb, bool preferNative) {
        return homeKind(user, forceWeb, preferNative);
    };
    s.menuLabel = [](const QString& role) { return menuRoleLabel(role); };
    sync::ApiClient* api = context.api;
    s.rootAddress = [api]() { return api ? api->rootUrl() : sync::defaultServerAddress().root; };
    return s;
}

} // namespace brevaro::shell
