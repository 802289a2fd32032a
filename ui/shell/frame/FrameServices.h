#pragma once

#include "ui/shell/session/Roles.h"
#include "ui/sync/SyncResult.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::shell {

struct AppContext;

// What one load of the navigation view gave: the view (null when none) and the
// text to show when there is none.
struct NavigationLoad {
    QJsonValue payload;
    QString error;
};

// The operations the frame, the side bar and the portal take from the rest of
// the interface. frameServicesFor() connects them to the application's own
// services; a test replaces the ones it wants to control.
struct FrameServices {
    // The synchronisation trigger. The frame also copes with one that throws.
    std::function<QCoro::Task<sync::SyncResult>()> triggerSync;
    // The navigation view through its cached server view.
    std::function<QCoro::Task<NavigationLoad>(bool online)> loadNavigation;
    // The signed-in user record, read afresh at every call; nullopt when none.
    std::function<std::optional<QJsonObject>()> currentUser;
    std::function<HomeKind(const std::optional<QJsonObject>& user, bool forceWebPortal, bool preferNative)>
        homeKind;
    // The side bar's badge for a role code; none when the role has none.
    std::function<std::optional<QString>(const QString& role)> menuLabel;
    // The server's root address (no /api/v1) and the stored session token.
    std::function<QString()> rootAddress;
    std::function<std::optional<QString>()> token;
    std::function<void()> signOut;
};

FrameServices frameServicesFor(AppContext& context);

// The signed-in user record of the context's session (or, without one, of its
// storage); nullopt when none.
std::optional<QJsonObject> currentUserOf(const AppContext& context);

} // namespace brevaro::shell
