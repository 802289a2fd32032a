#pragma once

#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/RuntimeServices.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/runtime/testing/FixedClock.h"
#include "ui/runtime/testing/ManualTimers.h"
#include "ui/runtime/testing/PdfPrinter.h"
#include "ui/runtime/testing/ScriptedDialogs.h"
#include "ui/runtime/testing/ScriptedFileChooser.h"

namespace brevaro::runtime::testing {

// One double of each runtime facility, for building a screen in a test:
//     TestContext t;
//     t.dialogs.queueConfirm(true);
//     t.files.queueFile("photo.png", "image/png", bytes);
//     shell::AppContext ctx = t.context();
//     ctx.db = &db;            // the services of other layers, as needed
//     MyScreen screen(ctx);
// The network starts online; the clock at Monday 15 September 2025 08:30 UTC.
struct TestContext {
    MemoryKeyValueStore storage;
    MemoryKeyValueStore session;
    FakeNetworkFlag network{true};
    ScriptedDialogs dialogs;
    PdfPrinter printer;
    FixedClock clock;
    ManualTimers timers;
    ScriptedFileChooser files;
    // The file chooser is the scripted one unless a test puts another.
    host::HostServices host{.files = &files};

    // The runtime's part of an application context.
    RuntimeServices context() {
        RuntimeServices ctx;
        ctx.host = host;
        ctx.storage = &storage;
        ctx.session = &session;
        ctx.network = &network;
        ctx.dialogs = &dialogs;
        ctx.printer = &printer;
        ctx.clock = &clock;
        ctx.timers = &timers;
        return ctx;
    }
};

} // namespace brevaro::runtime::testing
