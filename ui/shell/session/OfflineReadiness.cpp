#include "ui/shell/session/OfflineReadiness.h"

#include "ui/shell/session/AuthSession.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/SyncEngine.h"

#include <QDebug>

namespace brevaro::shell {

namespace {

// Free, with its own reference to the views: the fetch may outlive whoever
// started it. An online fetch stores its answer as the snapshot.
QCoro::Task<> storeSnapshot(std::shared_ptr<sync::CachedViews> views, sync::CachedView* view) {
    const sync::DisplayResult result = co_await view->loadForDisplay(true);
    if (result.fromCache || result.payload.isNull())
        qWarning().noquote() << "[Sync] Vue" << view->config().apiPath
                             << "non enregistrée pour le hors-ligne :" << result.error.value_or(QString());
}

} // namespace

OfflineReadiness::OfflineReadiness(sync::SyncEngine* engine, std::shared_ptr<sync::CachedViews> views,
                                   AuthSession* auth)
    : m_engine(engine)
    , m_views(std::move(views))
    , m_auth(auth) {}

sync::CachedView* OfflineReadiness::homeView(HomeKind kind, sync::CachedViews& views) {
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

void OfflineReadiness::prepare() {
    if (m_engine) {
        auto run = m_engine->triggerSync();
        Q_UNUSED(run);
    }
    if (!m_views)
        return;
    auto menu = storeSnapshot(m_views, &m_views->navigation);
    Q_UNUSED(menu);
    // The home the role gets offline, whatever the portal shows now.
    const HomeKind offlineHome = homeKind(m_auth ? m_auth->currentUser() : std::nullopt, false, true);
    if (sync::CachedView* home = homeView(offlineHome, *m_views)) {
        auto fetch = storeSnapshot(m_views, home);
        Q_UNUSED(fetch);
    }
}

} // namespace brevaro::shell
