/*
 * Tells whether the machine is online, either from Qt's network information or from a periodic
 * look at the interfaces. The default constructor chooses the way once and m_usesInformation
 * records it; the other constructor uses the interface watch alone. Both ways end in setOnline,
 * which updates m_online and emits the signal on a change.
 */
#include "ui/runtime/SystemNetworkFlag.h"

#include "ui/runtime/Timers.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace brevaro::runtime {

namespace {

bool routable(const QHostAddress& address) {
    // A link-local address (169.254/16, fe80::/10) is given to any cable or
    // access point without a network behind it: it says nothing of reaching
    // the server.
    return !address.isNull() && !address.isLoopback() && !address.isLinkLocal();
}

// Site counts as online, since the server may be on the local network. Disconnected, Local and
// also Unknown count as offline.
bool reachable(QNetworkInformation::Reachability reachability) {
    return reachability == QNetworkInformation::Reachability::Site ||
           reachability == QNetworkInformation::Reachability::Online;
}

} // namespace

SystemNetworkFlag::SystemNetworkFlag(QObject* parent)
    : NetworkFlag(parent) {
    if (QNetworkInformation::loadDefaultBackend() ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        // A backend that cannot tell the reachability at this point is passed over for the
        // interface watch.
        if (info && info->supports(QNetworkInformation::Feature::Reachability) &&
            info->reachability() != QNetworkInformation::Reachability::Unknown) {
            m_usesInformation = true;
            // Set directly, without a signal: nobody can be connected during construction, so
            // users read isOnline() first and then follow onlineChanged.
            m_online = reachable(info->reachability());
            connect(info, &QNetworkInformation::reachabilityChanged, this,
                    [this](QNetworkInformation::Reachability r) { setOnline(reachable(r)); });
            return;
        }
    }
    m_source = &SystemNetworkFlag::systemInterfaces;
    m_online = anyUsable(m_source());
    startWatch(nullptr);
}

SystemNetworkFlag::SystemNetworkFlag(InterfaceSource source, Timers* timers, QObject* parent)
    : NetworkFlag(parent)
    , m_source(std::move(source)) {
    // Without a source the flag starts offline, and recheck leaves it so.
    m_online = m_source ? anyUsable(m_source()) : false;
    startWatch(timers);
}

// Defined here because Timer and Timers are only forward-declared in the header, and unique_ptr
// needs the complete types to delete them.
SystemNetworkFlag::~SystemNetworkFlag() = default;

void SystemNetworkFlag::startWatch(Timers* timers) {
    if (!timers) {
        m_ownTimers = std::make_unique<QtTimers>();
        timers = m_ownTimers.get();
    }
    // The callback may capture this because the object owns the timer, and destroying the timer
    // stops it.
    m_timer = timers->repeating(recheckIntervalMs, [this] { recheck(); });
}

void SystemNetworkFlag::recheck() {
    if (m_usesInformation) {
        if (QNetworkInformation* info = QNetworkInformation::instance())
            setOnline(reachable(info->reachability()));
        return;
    }
    if (m_source)
        setOnline(anyUsable(m_source()));
}

void SystemNetworkFlag::setOnline(bool online) {
    if (online == m_online)
        return;
    m_online = online;
    emit onlineChanged(online);
}

QList<InterfaceState> SystemNetworkFlag::systemInterfaces() {
    QList<InterfaceState> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        InterfaceState state;
        state.name = iface.name();
        const auto flags = iface.flags();
        state.up = flags.testFlag(QNetworkInterface::IsUp);
        state.running = flags.testFlag(QNetworkInterface::IsRunning);
        state.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            state.addresses.append(entry.ip());
        result.append(std::move(state));
    }
    return result;
}

// One good address is enough. An interface that is up and running with only a link-local address
// leaves the result false; a private network address beside it makes it true.
bool SystemNetworkFlag::anyUsable(const QList<InterfaceState>& interfaces) {
    for (const InterfaceState& iface : interfaces) {
        if (iface.loopback || !iface.up || !iface.running)
            continue;
        for (const QHostAddress& address : iface.addresses) {
            if (routable(address))
                return true;
        }
    }
    return false;
}

} // namespace brevaro::runtime
