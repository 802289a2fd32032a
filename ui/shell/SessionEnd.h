#pragma once

#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::shell {

// Calls `clear` on the receiver whenever the person at this machine changes:
// a sign-out, a closed account or a revoked terminal. What one person typed
// and was answered is not for the next one.
template <typename Receiver>
void clearAtSessionEnd(const AppContext& context, Receiver* receiver, void (Receiver::*clear)()) {
    if (context.auth)
        QObject::connect(context.auth, &AuthSession::signedOut, receiver, clear);
    if (context.sync)
        QObject::connect(context.sync, &sync::SyncEngine::reloadRequested, receiver, clear);
}

} // namespace brevaro::shell
