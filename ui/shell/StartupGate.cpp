/*
 * Opens the local database on a worker thread while a waiting screen shows, then swaps in the
 * frame or the sign-in screen. start() hands initialiseDatabase to the thread pool, and its text
 * comes back through the future watcher to onDatabaseStepFinished on the GUI thread. A failure
 * does not stop the switch: its text goes on to the frame factory.
 */
#include "ui/shell/StartupGate.h"

#include "ui/shell/waiting/WaitingScreen.h"
#include "ui/store/DbService.h"

#include <QtConcurrent>

namespace brevaro::shell {

namespace {
const QString fallbackDatabaseError = QStringLiteral("Erreur de base de données locale");

// Returns the failure's text, or an empty text when the database is ready.
QString initialiseDatabase(store::DbService* db) {
    if (!db)
        return fallbackDatabaseError;
    try {
        db->init();
        return {};
    } catch (const host::HostError& error) {
        qCritical().noquote() << "Impossible d'initialiser SQLite :" << error.message();
        return error.message().isEmpty() ? fallbackDatabaseError : error.message();
    } catch (const std::exception& error) {
        qCritical().noquote() << "Impossible d'initialiser SQLite :" << error.what();
        const QString message = QString::fromUtf8(error.what());
        return message.isEmpty() ? fallbackDatabaseError : message;
    }
}
} // namespace

StartupGate::StartupGate(AppContext& context, Screens screens, QWidget* waitingScreen, QWidget* parent)
    : QStackedWidget(parent)
    , m_context(context)
    , m_screens(std::move(screens))
    , m_waiting(waitingScreen ? waitingScreen : new WaitingScreen) {
    setObjectName(QStringLiteral("startupGate"));
    // Without a hasSession callback this is false, which leads to the sign-in screen.
    m_hadSession = m_screens.hasSession && m_screens.hasSession();
    addWidget(m_waiting);
    setCurrentWidget(m_waiting);
    // Connected before start() sets the future, so a quick finish is not missed.
    connect(&m_init, &QFutureWatcher<QString>::finished, this, &StartupGate::onDatabaseStepFinished);
}

StartupGate::~StartupGate() {
    // The worker holds a raw pointer to the database service; waiting keeps init() from outliving
    // the gate.
    m_init.waitForFinished();
}

void StartupGate::start() {
    m_init.setFuture(QtConcurrent::run(initialiseDatabase, m_context.db));
}

void StartupGate::onDatabaseStepFinished() {
    m_databaseError = m_init.result();
    if (m_hadSession)
        showFrame();
    else
        showSignIn();
    emit databaseStepFinished();
}

void StartupGate::showSignIn() {
    if (m_screens.signIn)
        replaceContent(m_screens.signIn(m_context));
}

void StartupGate::showFrame() {
    if (m_screens.frame)
        replaceContent(m_screens.frame(m_context, m_databaseError));
}

void StartupGate::replaceContent(QWidget* next) {
    // Empty on the first call, so the waiting screen stays in the stack, hidden. Deferred deletion
    // lets a call that comes from the old screen return first.
    if (m_content) {
        removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = next;
    addWidget(next);
    setCurrentWidget(next);
}

} // namespace brevaro::shell
