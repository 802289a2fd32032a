#pragma once

#include "ui/runtime/FileKeyValueStore.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/Printing.h"
#include "ui/runtime/SystemClock.h"
#include "ui/runtime/Timers.h"
#include "ui/runtime/WidgetDialogs.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/store/DbService.h"

#include <QPointer>
#include <memory>

class QWidget;

namespace brevaro::runtime {
class SystemNetworkFlag;
}
namespace brevaro::sync {
class ConnectivityProvider;
}
namespace brevaro::shell {
class AuthSession;
class OfflineReadiness;
class SessionStorage;
class AssistantPanel;
class SearchPalette;
class StartupGate;
class UpdateNotice;
} // namespace brevaro::shell

namespace brevaro::app {

// The composition root: builds every service of the interface over the host's
// operations, the application context that hands them to the screens, the
// registry of every feature's screens and the start-up gate that shows them.
// Throws when a service cannot be built.
class Application {
public:
    // `waitingScreen`, when given, is the one already shown; the gate takes it over.
    Application(const host::HostServices& host, const QString& configDirectory,
                QWidget* waitingScreen = nullptr);
    ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The window's content; the window takes ownership.
    QWidget* content() const;
    // Dialogs and the print dialog open over this window; the update notice sits in its corner.
    void attachToWindow(QWidget* window);
    // Opens the database, then shows sign-in or the frame.
    void start();

    shell::AppContext& context() { return m_context; }

private:
    void onDatabaseReady();

    runtime::FileKeyValueStore m_plainStorage;
    std::unique_ptr<shell::SessionStorage> m_storage;
    runtime::MemoryKeyValueStore m_windowSession;
    runtime::QtTimers m_timers;
    runtime::SystemClock m_clock;
    runtime::WidgetDialogs m_dialogs;
    runtime::SystemPrinter m_printer;
    std::unique_ptr<runtime::SystemNetworkFlag> m_network;
    store::DbService m_db;
    std::unique_ptr<sync::ApiClient> m_api;
    std::unique_ptr<sync::SyncEngine> m_sync;
    std::unique_ptr<sync::CachedViews> m_views;
    std::unique_ptr<shell::AuthSession> m_auth;
    std::unique_ptr<shell::OfflineReadiness> m_offlineReadiness;
    std::unique_ptr<sync::ConnectivityProvider> m_connectivity;
    shell::AppContext m_context;
    shell::ScreenRegistry m_screens;
    QPointer<shell::StartupGate> m_gate;
    QPointer<shell::UpdateNotice> m_updateNotice;
    QPointer<shell::SearchPalette> m_palette;
    QPointer<shell::AssistantPanel> m_assistant;
};

} // namespace brevaro::app
