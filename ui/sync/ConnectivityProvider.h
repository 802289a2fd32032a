#pragma once

#include <QObject>
#include <QPointer>

namespace brevaro::runtime {
class NetworkFlag;
}

namespace brevaro::sync {

class SyncEngine;

// Follows the network flag for every screen: `isOnline` and its signal. Its
// creation is the "mount" (a run starts when online); every return of the
// network starts a run, and losing it only switches the state.
class ConnectivityProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
public:
    ConnectivityProvider(runtime::NetworkFlag* network, SyncEngine* engine, QObject* parent = nullptr);

    bool isOnline() const { return m_online; }

signals:
    void onlineChanged(bool online);

private:
    void handleFlag(bool online);
    void trigger();

    QPointer<runtime::NetworkFlag> m_network;
    QPointer<SyncEngine> m_engine;
    bool m_online = true;
};

} // namespace brevaro::sync
