#include "ui/shell/session/OfflineReadiness.h"

#include "ui/runtime/Log.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/Roles.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::shell {

namespace {

// An online fetch stores its answer as the snapshot. The views live as long
// as the application.
QCoro::Task<> storeSnapshot(const sync::CachedView* view) {
    const sync::DisplayResult result = co_await view->loadForDisplay(true);
    if (result.fromCache || result.payload.isNull())
        qCWarning(runtime::logSync).noquote()
            << "Vue" << view->config().apiPath
            << "non enregistrée pour le hors-ligne :" << result.error.value_or(QString());
}

// The server view that a home kind opens, or null for the homes drawn from
// the local store alone.
const sync::CachedView* homeView(HomeKind kind, const sync::CachedViews& views) {
    switch (kind) {
    case HomeKind::CaissiereAccueil:
        return &views.comptable;
    case HomeKind::PilotageGerant:
        return &views.pilotage;
    case HomeKind::SuiviPedagogique:
        return &views.pedagogie;
    case HomeKind::StrategieFondateur:
        return &views.strategie;
    case HomeKind::WebPortal:
    case HomeKind::Enseignant:
    case HomeKind::VieScolaire:
    case HomeKind::Dossiers:
        break;
    }
    return nullptr;
}

} // namespace

OfflineReadiness::OfflineReadiness(AppContext& context)
    : m_context(context) {}

void OfflineReadiness::prepare() {
    if (m_context.sync) {
        auto run = m_context.sync->triggerSync();
        Q_UNUSED(run);
    }
    sync::CachedViews* views = m_context.views;
    if (!views)
        return;
    auto menu = storeSnapshot(&views->navigation);
    Q_UNUSED(menu);
    // The home the role gets offline, whatever the portal shows now.
    const HomeKind offlineHome =
        homeKind(m_context.auth ? m_context.auth->currentUser() : std::nullopt, false, true);
    if (const sync::CachedView* home = homeView(offlineHome, *views)) {
        auto fetch = storeSnapshot(home);
        Q_UNUSED(fetch);
    }
}

} // namespace brevaro::shell
