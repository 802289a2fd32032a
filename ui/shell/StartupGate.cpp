#include "ui/shell/StartupGate.h"

#include "ui/kit/Icon.h"
#include "ui/kit/Spinner.h"
#include "ui/store/DbService.h"

#include <QLabel>
#include <QVBoxLayout>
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

QWidget* createWaitingScreen(QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("waitingScreen"));
    auto* layout = new QVBoxLayout(screen);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(20);

    auto* logo = new QLabel(screen);
    logo->setObjectName(QStringLiteral("waitingLogo"));
    logo->setPixmap(kit::logoPixmap(96, screen->devicePixelRatioF()));
    logo->setAccessibleName(QStringLiteral("Brevaro Logo"));
    logo->setAlignment(Qt::AlignCenter);

    auto* ring = new kit::SpinningRing(64, screen);
    auto* text = new QLabel(QStringLiteral("Votre connexion va se faire bientôt..."), screen);
    text->setObjectName(QStringLiteral("waitingText"));
    text->setAlignment(Qt::AlignCenter);

    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    return screen;
}

StartupGate::StartupGate(runtime::AppContext& context, Screens screens, QWidget* parent)
    : QStackedWidget(parent)
    , m_context(context)
    , m_screens(std::move(screens))
    , m_waiting(createWaitingScreen(this)) {
    setObjectName(QStringLiteral("startupGate"));
    m_hadSession = m_screens.hasSession && m_screens.hasSession();
    addWidget(m_waiting);
    setCurrentWidget(m_waiting);
    connect(&m_init, &QFutureWatcher<QString>::finished, this, &StartupGate::onDatabaseStepFinished);
}

StartupGate::~StartupGate() {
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
    if (m_content) {
        removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = next;
    addWidget(next);
    setCurrentWidget(next);
}

} // namespace brevaro::shell
