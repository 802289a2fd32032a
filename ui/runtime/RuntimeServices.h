#pragma once

#include "host/api/HostServices.h"

namespace brevaro::runtime {

class KeyValueStore;
class NetworkFlag;
class Dialogs;
class Printer;
class Clock;
class Timers;

// The runtime's own facilities, the part of the application context that
// this layer provides. None is owned.
struct RuntimeServices {
    host::HostServices host;
    KeyValueStore* storage = nullptr; // persistent
    KeyValueStore* session = nullptr; // per window, emptied at exit
    NetworkFlag* network = nullptr;
    Dialogs* dialogs = nullptr;
    Printer* printer = nullptr;
    Clock* clock = nullptr;
    Timers* timers = nullptr;
};

} // namespace brevaro::runtime
