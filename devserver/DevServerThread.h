#pragma once

// The reference server on a thread of its own, for tests whose client side
// blocks its own thread while it waits for an answer (synchronous sockets,
// nested waits). The server object lives and dies on that thread.

#include "devserver/DevServer.h"

#include <QThread>

namespace devserver {

class DevServerThread {
public:
    explicit DevServerThread(ServerOptions options);
    ~DevServerThread();
    DevServerThread(const DevServerThread&) = delete;
    DevServerThread& operator=(const DevServerThread&) = delete;

    // Starts the thread and the server on it; returns when it listens (or failed).
    bool start(QString* error = nullptr);

    quint16 port() const { return m_port; }
    QUrl rootUrl() const { return m_root; }
    QUrl apiUrl() const;
    QString demoPassword() const { return m_password; }
    QList<DemoAccount> accounts() const { return m_accounts; }
    void setDeviceRevoked(const QString& deviceId, bool revoked);

private:
    ServerOptions m_options;
    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread
    DevServer* m_server = nullptr; // owned by m_context
    quint16 m_port = 0;
    QUrl m_root;
    QString m_password;
    QList<DemoAccount> m_accounts;
};

} // namespace devserver
