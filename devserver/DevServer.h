#pragma once

// The reference server: the other side of the wire for the desktop client,
// with a generated demo school. Tests start it in-process on 127.0.0.1:0;
// the brevaro-devserver executable wraps it with a command line.

#include "devserver/DemoData.h"

#include <QDate>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace devserver {

class ServerCore;

struct ServerOptions {
    QString dataDir;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0; // 0: an ephemeral port, read back with port()
    int studentsPerSchool = 400;
    quint64 seed = 1;
    QString demoPassword; // empty: generated at the first start and kept in dataDir
    QString releasesDir;  // empty: the update endpoint always answers 204
    bool testControls = false;
    // Argon2id cost of the demo accounts. The minimal cost keeps in-process
    // tests fast under the sanitizers; the executable uses the interactive one.
    bool minimalPasswordCost = false;
    int receiptBookSize = 50;
    QDate today; // the demo school's reference day; invalid: the current date
};

class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(ServerOptions options, QObject* parent = nullptr);
    ~DevServer() override;

    // Opens (or creates) the data directory and its database, generates the
    // demo schools on first use and starts listening. False with a message
    // in `error` when any step fails.
    bool start(QString* error = nullptr);
    void stop();

    quint16 port() const;
    // http://address:port, without a trailing slash.
    QUrl rootUrl() const;
    // rootUrl() followed by /api/v1.
    QUrl apiUrl() const;

    QString demoPassword() const;
    QList<DemoAccount> accounts() const;

    // Same effect as the control endpoints, for in-process callers.
    void setDeviceRevoked(const QString& deviceId, bool revoked);

private:
    std::unique_ptr<ServerCore> m_core;
};

} // namespace devserver
