#pragma once

#include "host/api/HostServices.h"

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class ApiClient;
class SyncEngine;
} // namespace brevaro::sync
namespace brevaro::shell {
class AuthSession;
}

namespace brevaro::runtime {

class KeyValueStore;
class NetworkFlag;
class Dialogs;
class Printer;
class Clock;
class Timers;

// Every service a screen may use, handed to each screen at creation so that a
// test can build any screen with doubles. The context does not own them.
struct AppContext {
    host::HostServices host;
    store::DbService* db = nullptr;
    KeyValueStore* storage = nullptr; // persistent
    KeyValueStore* session = nullptr; // per window, emptied at exit
    NetworkFlag* network = nullptr;
    Dialogs* dialogs = nullptr;
    Printer* printer = nullptr;
    Clock* clock = nullptr;
    Timers* timers = nullptr;
    sync::ApiClient* api = nullptr;
    sync::SyncEngine* sync = nullptr;
    shell::AuthSession* auth = nullptr; // signed-in user, token, sign-out
};

} // namespace brevaro::runtime
