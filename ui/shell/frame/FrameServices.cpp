/*
 * Connects the frame's operations to the application's services. The service pointers are taken
 * from the context once, when frameServicesFor() runs, so the services must outlive the returned
 * callables, and a pointer set in the context later is not seen. A null service is answered with
 * an empty, failed or default result.
 */
#include "ui/shell/frame/FrameServices.h"

#include "ui/runtime/KeyValueStore.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::shell {

namespace {

// A free coroutine: the view belongs to the application and outlives any frame.
QCoro::Task<NavigationLoad> loadNavigationView(const sync::CachedView* view, bool online) {
    // Without a view both the payload and the error text are empty.
    if (!view)
        co_return NavigationLoad{};
    const sync::DisplayResult result = co_await view->loadForDisplay(online);
    co_return NavigationLoad{result.payload, result.error.value_or(QString())};
}

// Gives the trigger a task to return when there is no engine, so its caller can await the result
// in both cases.
QCoro::Task<sync::SyncResult> noEngine() {
    co_return sync::SyncResult::failed(QString());
}

} // namespace

std::optional<QJsonObject> currentUserOf(const AppContext& context) {
    // A session's answer is final: if it has no user, the storage is not consulted.
    if (context.auth)
        return context.auth->currentUser();
    return context.storage ? AuthSession::parseUser(context.storage->read(keys::user)) : std::nullopt;
}

FrameServices frameServicesFor(AppContext& context) {
    FrameServices s;
    sync::SyncEngine* engine = context.sync;
    s.triggerSync = [engine]() -> QCoro::Task<sync::SyncResult> {
        return engine ? engine->triggerSync() : noEngine();
    };

    const sync::CachedView* navigation = context.views ? &context.views->navigation : nullptr;
    // The pointer and the flag are copied into the coroutine's own frame. A lambda that was itself
    // a coroutine would read its capture through the lambda object, which could be gone when the
    // task resumes.
    s.loadNavigation = [navigation](bool online) { return loadNavigationView(navigation, online); };

    AuthSession* auth = context.auth;
    runtime::KeyValueStore* storage = context.storage;
    s.currentUser = [context] { return currentUserOf(context); };
    // Same order as currentUserOf(): the storage is read only when there is no session.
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
