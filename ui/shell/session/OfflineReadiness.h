#pragma once

#include "ui/shell/session/Roles.h"

#include <memory>

namespace brevaro::sync {
class CachedView;
struct CachedViews;
class SyncEngine;
} // namespace brevaro::sync

namespace brevaro::shell {

class AuthSession;

// What a machine needs to work offline the next morning, gathered right after
// an online sign-in: one synchronisation run (the school's classes, pupils,
// balances …), the navigation view and, when the role's own home is a server
// view, that view. Nothing of it waits for a screen to ask, because online the
// portal covers the window and no side bar or home is drawn to ask for them.
class OfflineReadiness {
public:
    OfflineReadiness(sync::SyncEngine* engine, std::shared_ptr<sync::CachedViews> views, AuthSession* auth);

    // Starts the run and the fetches without waiting for them; each failure
    // is only logged, the next online event tries again.
    void prepare();

    // The server view that a home kind opens, or null for the homes drawn
    // from the local store alone.
    static sync::CachedView* homeView(HomeKind kind, sync::CachedViews& views);

private:
    sync::SyncEngine* m_engine;
    std::shared_ptr<sync::CachedViews> m_views;
    AuthSession* m_auth;
};

} // namespace brevaro::shell
