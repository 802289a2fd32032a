#pragma once

#include "host/api/AppInfo.h"
#include "host/api/FileChooser.h"
#include "host/api/LocalDatabase.h"
#include "host/api/Opener.h"
#include "host/api/Process.h"
#include "host/api/Updater.h"

namespace brevaro::host {

// Everything the interface may ask of the host. The host owns the objects;
// any of them may be absent in tests that do not need it.
struct HostServices {
    LocalDatabase* database = nullptr;
    Updater* updater = nullptr;
    Process* process = nullptr;
    Opener* opener = nullptr;
    AppInfo* appInfo = nullptr;
    FileChooser* files = nullptr;
};

} // namespace brevaro::host
