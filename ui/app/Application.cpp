/*
 * Builds the interface's services in dependency order, gathers them in one context, and hands that
 * context to the start-up gate and the widgets laid over the window. From then on signals drive
 * it: the end of the gate's database step brings up the connectivity provider, and the session and
 * the sync engine make the gate swap between sign-in and frame.
 */
#include "ui/app/Application.h"

#include "ui/app/ProductScreens.h"
#include "ui/runtime/SystemNetworkFlag.h"
#include "ui/shell/AssistantPanel.h"
#include "ui/shell/SearchPalette.h"
#include "ui/shell/StartupGate.h"
#include "ui/shell/frame/Frame.h"
#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/OfflineReadiness.h"
#include "ui/shell/session/SecretStore.h"
#include "ui/shell/session/SignInScreen.h"
#include "ui/shell/update/UpdateNotice.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/CachedView.h"
#include "ui/sync/ConnectivityProvider.h"
#include "ui/sync/SyncEngine.h"

#include <QDir>

namespace brevaro::app {

using namespace shell;

namespace {
// Runs in the initialiser of the first member, so a failure throws before any service exists.
// mkpath also succeeds when the directory is already there.
QString storageFile(const QString& configDirectory) {
    if (!QDir().mkpath(configDirectory))
        throw host::HostError(
            QStringLiteral("cannot create the configuration directory %1").arg(configDirectory));
    return QDir(configDirectory).filePath(QStringLiteral("storage.json"));
}
} // namespace

Application::Application(const host::HostServices& host, const QString& configDirectory,
                         QWidget* waitingScreen)
    : m_plainStorage(storageFile(configDirectory))
    , m_storage(makeSessionStorage(m_plainStorage))
    , m_network(std::make_unique<runtime::SystemNetworkFlag>())
    , m_db(host.database) {
    // Each service takes raw pointers to ones built before it, so the order matters: the API
    // client must exist before the sync engine and the cached views receive it.
    m_api = std::make_unique<sync::ApiClient>(m_storage.get(), host.appInfo);
    m_sync = std::make_unique<sync::SyncEngine>(&m_db, m_api.get(), m_storage.get(), m_network.get());
    m_views = std::make_unique<sync::CachedViews>(&m_db, m_api.get(), m_storage.get(), &m_clock);
    m_auth = std::make_unique<AuthSession>(*m_storage);

    m_context.host = host;
    m_context.db = &m_db;
    m_context.storage = m_storage.get();
    m_context.session = &m_windowSession;
    m_context.network = m_network.get();
    m_context.dialogs = &m_dialogs;
    m_context.printer = &m_printer;
    m_context.clock = &m_clock;
    m_context.timers = &m_timers;
    m_context.api = m_api.get();
    m_context.sync = m_sync.get();
    m_context.views = m_views.get();
    m_context.auth = m_auth.get();
    // Built from the context, so it has to wait until the fields above are filled.
    m_offlineReadiness = std::make_unique<OfflineReadiness>(m_context);

    registerProductScreens(m_screens);

    StartupGate::Screens gateScreens;
    gateScreens.hasSession = [this] { return m_auth->hasToken(); };
    gateScreens.signIn = [](AppContext& context) -> QWidget* { return new SignInScreen(context); };
    gateScreens.frame = [this](AppContext& context, const QString& databaseError) -> QWidget* {
        auto* frame = new Frame(context, databaseError, frameServicesFor(context), &m_screens);
        // The frame is also the connection's context object, so the link ends with it. m_assistant
        // is a QPointer, null until attachToWindow() and again once the window has deleted the
        // panel; a request at such a time does nothing.
        QObject::connect(frame, &Frame::assistantRequested, frame, [this] {
            if (m_assistant)
                m_assistant->open();
        });
        return frame;
    };
    m_gate = new StartupGate(m_context, std::move(gateScreens), waitingScreen);
    // With the gate as context object, this connection and those below end when the gate is
    // deleted, so a late signal cannot reach a gate that is gone.
    QObject::connect(m_gate, &StartupGate::databaseStepFinished, m_gate, [this] { onDatabaseReady(); });

    // Sign-in and sign-out swap the screen without reloading anything else;
    // a revoked terminal starts again from a fresh sign-in screen.
    QObject::connect(m_auth.get(), &AuthSession::signedIn, m_gate, [this] { m_gate->showFrame(); });
    // Even while the portal covers the window, so that the next morning offline finds the school.
    QObject::connect(m_auth.get(), &AuthSession::signedInOnline, m_gate,
                     [this] { m_offlineReadiness->prepare(); });
    QObject::connect(m_auth.get(), &AuthSession::signedOut, m_gate, [this] { m_gate->showSignIn(); });
    QObject::connect(m_sync.get(), &sync::SyncEngine::reloadRequested, m_gate,
                     [this] { m_gate->showSignIn(); });
}

Application::~Application() {
    // The widgets refer to the services: they go first.
    delete m_assistant;
    // If the window has already deleted these widgets, their QPointers are null and the delete
    // does nothing.
    delete m_palette;
    delete m_updateNotice;
    delete m_gate;
}

QWidget* Application::content() const {
    return m_gate;
}

void Application::attachToWindow(QWidget* window) {
    m_dialogs.setParentWidget(window);
    m_printer.setDialogParent(window);
    m_updateNotice = new UpdateNotice(m_context, m_api->rootUrl(), window);
    m_palette = new SearchPalette(m_context, window);
    m_assistant = new AssistantPanel(m_context, window);
}


void Application::start() {
    m_gate->start();
}

// Waits for the gate's signal because the provider works with the sync engine, which uses m_db. A
// repeated signal keeps the first provider.
void Application::onDatabaseReady() {
    // Mounting the provider starts the first run when the network is there.
    if (!m_connectivity)
        m_connectivity = std::make_unique<sync::ConnectivityProvider>(m_network.get(), m_sync.get());
}

} // namespace brevaro::app
