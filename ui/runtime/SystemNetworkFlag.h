#pragma once

#include "ui/runtime/NetworkFlag.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace brevaro::runtime {

class Timer;
class Timers;

// What the fallback watch needs to know of one network interface.
struct InterfaceState {
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

using InterfaceSource = std::function<QList<InterfaceState>()>;

// The machine's network flag. Where a QNetworkInformation backend loads and
// knows the reachability, it decides. Elsewhere (no NetworkManager) the
// interfaces are watched every 2 seconds: the machine is online while some
// interface other than loopback is up, running and has a routable address.
// onlineChanged is emitted only when the value changes.
class SystemNetworkFlag final : public NetworkFlag {
    Q_OBJECT
public:
    static constexpr int recheckIntervalMs = 2000;

    explicit SystemNetworkFlag(QObject* parent = nullptr);
    // The interface watch only, over the given list; with timers null it
    // re-checks on a QTimer.
    SystemNetworkFlag(InterfaceSource source, Timers* timers, QObject* parent = nullptr);
    ~SystemNetworkFlag() override;

    bool isOnline() const override { return m_online; }
    // true when QNetworkInformation decides, false for the interface watch.
    bool usesNetworkInformation() const { return m_usesInformation; }

    // Reads the interfaces now (the watch also does it on its own).
    void recheck();

    static QList<InterfaceState> systemInterfaces();
    static bool anyUsable(const QList<InterfaceState>& interfaces);

private:
    void startWatch(Timers* timers);
    void setOnline(bool online);

    InterfaceSource m_source;
    std::unique_ptr<Timers> m_ownTimers;
    std::unique_ptr<Timer> m_timer;
    bool m_online = false;
    bool m_usesInformation = false;
};

} // namespace brevaro::runtime
