#pragma once

#include "ui/runtime/RuntimeServices.h"

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class ApiClient;
class SyncEngine;
struct CachedViews;
} // namespace brevaro::sync

namespace brevaro::shell {

class AuthSession;

// Every service a screen may use, handed to each screen at creation so that a
// test can build any screen with doubles. The context owns none of them: the
// application (ui/app) builds and wires them. It sits at the shell, the
// highest layer whose services it names, so that every screen can read it.
struct AppContext : runtime::RuntimeServices {
    AppContext() = default;
    // The runtime's part, the other layers' services to be set.
    AppContext(const runtime::RuntimeServices& runtime)
        : runtime::RuntimeServices(runtime) {}

    store::DbService* db = nullptr;
    sync::ApiClient* api = nullptr;
    sync::SyncEngine* sync = nullptr;
    // The server views kept as snapshots; every screen reads them from here.
    sync::CachedViews* views = nullptr;
    AuthSession* auth = nullptr; // signed-in user, token, sign-out
};

} // namespace brevaro::shell
