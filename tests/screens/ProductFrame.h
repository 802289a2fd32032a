#pragma once

#include "tests/screens/ScreenFixture.h"
#include "tests/support/FrameDoubles.h"
#include "ui/app/ProductScreens.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QCoreApplication>
#include <memory>

namespace brevaro::screens::testing {

// The real frame with the product's screens registered over a screen rig,
// offline so that "/" is a native home and never the web portal.
struct ProductFrame {
    ScreenRig rig;
    shell::ScreenRegistry registry;
    std::unique_ptr<shell::Frame> frame;

    ProductFrame() { app::registerProductScreens(registry); }
    // The screens go first, and what they left to the event loop (a
    // request's last turn) runs before the rig goes.
    ~ProductFrame() {
        frame.reset();
        settle();
    }

    // A new frame showing `first`.
    void open(const QString& first = QStringLiteral("/dossiers")) {
        shell::FrameServices services = shell::frameServicesFor(rig.ctx);
        services.triggerSync = noSync;
        services.loadNavigation = brevaro::support::emptyMenu;
        frame = std::make_unique<shell::Frame>(rig.ctx, QString(), services, &registry, first);
        frame->resize(1200, 800);
        frame->show();
        settle();
    }
    void go(const QString& address) {
        frame->router().navigate(address);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    template <typename T> T* screen() const { return qobject_cast<T*>(frame->currentScreen()); }
    QString path() const { return frame->router().currentPath(); }

private:
    static QCoro::Task<sync::SyncResult> noSync() { co_return sync::SyncResult::offline(); }
};

} // namespace brevaro::screens::testing
