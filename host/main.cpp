#include "host/ApplicationInfo.h"
#include "host/Config.h"
#include "host/ConfigDirectory.h"
#include "host/DesktopOpener.h"
#include "host/MainWindow.h"
#include "host/ProcessControl.h"
#include "host/database/SqliteBridge.h"
#include "host/update/SelfUpdater.h"
#include "host/update/UpdaterSetup.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Log.h"
#include "ui/shell/Application.h"
#include "ui/shell/portal/PortalBridge.h"
#include "ui/store/DbService.h"
#include "ui/sync/ServerAddress.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

using namespace brevaro;

int main(int argc, char** argv) {
    // The portal's web engine is loaded later, on first use; what it needs
    // from the application object is set before that object exists.
    shell::preparePortalBeforeApplication();
    QApplication app(argc, argv);
#ifdef SIGPIPE
    // A restarted program keeps the first one's output; when whoever read it
    // has gone, a diagnostic line must fail quietly, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QApplication::setApplicationName(QStringLiteral("Brevaro Desktop"));
    QApplication::setApplicationVersion(QString::fromLatin1(config::version));
    runtime::installConsoleLog();
    kit::applyStyle(app);

    const QString configDirectory = host::configDirectory();

    // The first migration, handed to the bridge; nothing is opened yet.
    QHash<QString, QList<host::Migration>> migrations;
    migrations.insert(store::DbService::address, {store::initialMigration()});

    host::SqliteBridge database(configDirectory, migrations);
    host::DesktopOpener opener;
    host::ProcessControl process;
    host::ApplicationInfo appInfo;
    // Updates come from the same server as the API, so a test server serves both.
    host::SelfUpdater updater(host::compiledUpdaterSettings(sync::defaultServerAddress().root,
                                                            QCoreApplication::applicationFilePath()));
    const host::HostServices services{&database, &updater, &process, &opener, &appInfo};

    std::unique_ptr<shell::Application> application;
    try {
        application = std::make_unique<shell::Application>(services, configDirectory);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brevaro-desktop: cannot build the application context: %s\n", error.what());
        return 101;
    }

    host::MainWindow window(application->content());
    // The update notice and the database step start once the waiting screen is
    // on screen, so the first frame waits for neither; a window that is never
    // painted (started minimised, say) starts them after a short delay.
    bool started = false;
    const auto startApplication = [&] {
        if (std::exchange(started, true))
            return;
        application->attachToWindow(&window);
        application->start();
    };
    QObject::connect(&window, &host::MainWindow::firstFramePainted, &window, startApplication);
    QTimer::singleShot(500, &window, startApplication);
    window.show();
    const int status = app.exec();
    // The window still holds the gate; let the application remove it first.
    window.takeCentralWidget();
    application.reset();
    return status;
}
