/*
 * Runs a DevServer on its own thread and gives callers on another thread plain blocking calls to
 * it. Starting creates the server there and copies its port, URL, password and accounts into
 * members, which the getters then read; revoking a device is posted across and waited for.
 */
#include "devserver/DevServerThread.h"

namespace devserver {

DevServerThread::DevServerThread(ServerOptions options)
    : m_options(std::move(options)) {}

DevServerThread::~DevServerThread() {
    if (m_context) {
        QObject* context = m_context;
        // The delete runs on m_thread, where the context lives, and takes its child, the server,
        // with it; the event loop must still be running, so this comes before quit().
        QMetaObject::invokeMethod(
            context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        m_context = nullptr;
        m_server = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

bool DevServerThread::start(QString* error) {
    if (m_context)
        return true;
    m_thread.setObjectName(QStringLiteral("brevaro-devserver"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    bool ok = false;
    QString message;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            m_server = new DevServer(m_options, m_context);
            ok = m_server->start(&message);
            if (ok) {
                m_port = m_server->port();
                m_root = m_server->rootUrl();
                m_password = m_server->demoPassword();
                m_accounts = m_server->accounts();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ok && error)
        *error = message;
    return ok;
}

QUrl DevServerThread::apiUrl() const {
    QUrl u = m_root;
    u.setPath(QStringLiteral("/api/v1"));
    return u;
}

void DevServerThread::setDeviceRevoked(const QString& deviceId, bool revoked) {
    if (!m_server)
        return;
    DevServer* server = m_server;
    // Blocks until done, so a call from m_thread itself would deadlock.
    QMetaObject::invokeMethod(
        m_context, [server, deviceId, revoked] { server->setDeviceRevoked(deviceId, revoked); },
        Qt::BlockingQueuedConnection);
}

} // namespace devserver
