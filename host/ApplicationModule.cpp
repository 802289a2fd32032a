// The application module: everything the executable does not need for its
// first frame. It holds the host's services and the interface over them.
#include "host/ApplicationModule.h"

#include "host/ApplicationInfo.h"
#include "host/ConfigDirectory.h"
#include "host/DesktopOpener.h"
#include "host/OwnerOnlyFiles.h"
#include "host/ProcessControl.h"
#include "host/SystemFileChooser.h"
#include "host/database/SqliteBridge.h"
#include "host/update/SelfUpdater.h"
#include "host/update/UpdaterSetup.h"
#include "ui/app/Application.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Log.h"
#include "ui/store/DbService.h"
#include "ui/sync/ServerAddress.h"

#include <QApplication>
#include <QMainWindow>
#include <exception>
#include <memory>
#include <type_traits>

namespace brevaro::host {

namespace {

// Created owner-only, or narrowed to its owner, before the storage and the
// database put anything in it.
QString privateConfigDirectory() {
    const QString directory = configDirectory();
    makeOwnerOnlyDirectory(directory);
    return directory;
}

QHash<QString, QList<Migration>> migrationList() {
    QHash<QString, QList<Migration>> migrations;
    migrations.insert(store::DbService::address, {store::initialMigration()});
    return migrations;
}

class RunningApplication final : public LoadedApplication {
public:
    // Throws when the application context cannot be built.
    explicit RunningApplication(QMainWindow* window)
        : m_window(window)
        , m_configDirectory(privateConfigDirectory())
        // The migration list is handed to the bridge; nothing is opened yet.
        , m_database(m_configDirectory, migrationList())
        // A restart that cannot start the installed program puts the previous one back.
        , m_process([this] { return m_updater.restorePreviousInstallation(); })
        // Updates come from the same server as the API, so a test server serves both.
        , m_updater(compiledUpdaterSettings(sync::defaultServerAddress().root,
                                            QCoreApplication::applicationFilePath()))
        , m_services{&m_database, &m_updater, &m_process, &m_opener, &m_appInfo, &m_files} {
        QWidget* waiting = window->takeCentralWidget();
        try {
            m_application = std::make_unique<app::Application>(m_services, m_configDirectory, waiting);
        } catch (...) {
            if (waiting && !waiting->parent())
                window->setCentralWidget(waiting);
            throw;
        }
        window->setCentralWidget(m_application->content());
        m_application->attachToWindow(window);
        // The update notice and the database step.
        m_application->start();
    }

    ~RunningApplication() override {
        // The window holds the gate; the application removes it first.
        m_window->takeCentralWidget();
        m_application.reset();
    }

private:
    QMainWindow* m_window;
    QString m_configDirectory;
    SqliteBridge m_database;
    DesktopOpener m_opener;
    SystemFileChooser m_files;
    ProcessControl m_process;
    ApplicationInfo m_appInfo;
    SelfUpdater m_updater;
    HostServices m_services;
    std::unique_ptr<app::Application> m_application;
};

} // namespace

} // namespace brevaro::host

extern "C" Q_DECL_EXPORT brevaro::host::LoadedApplication* brevaro_load_application(QMainWindow* window,
                                                                                    QString* error) {
    using namespace brevaro;
    static_assert(std::is_same_v<decltype(&brevaro_load_application), host::ApplicationEntry>);
    runtime::installConsoleLog();
    kit::applyStyle(*static_cast<QApplication*>(QCoreApplication::instance()));
    try {
        return new host::RunningApplication(window);
    } catch (const std::exception& failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
    }
    return nullptr;
}
