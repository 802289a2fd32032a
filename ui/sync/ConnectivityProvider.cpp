/*
 * Turns the network flag into one online state for the screens and starts synchronisation runs.
 * The constructor reads the flag once without emitting a signal; later changes arrive through
 * handleFlag.
 */
#include "ui/sync/ConnectivityProvider.h"

#include "ui/runtime/Log.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/sync/SyncEngine.h"

namespace brevaro::sync {

ConnectivityProvider::ConnectivityProvider(runtime::NetworkFlag* network, SyncEngine* engine, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_engine(engine) {
    // Without a network flag the state is online and stays so, as nothing is connected to change
    // it.
    m_online = network ? network->isOnline() : true;
    if (network)
        connect(network, &runtime::NetworkFlag::onlineChanged, this, &ConnectivityProvider::handleFlag);
    if (m_online)
        trigger();
}

void ConnectivityProvider::handleFlag(bool online) {
    if (online) {
        qInfo().noquote() << "Réseau rétabli ! Déclenchement de la synchronisation...";
        const bool changed = !m_online;
        // Set before the signal, so a slot that reads isOnline() already sees the new state. A
        // repeated online report still triggers a run but emits nothing.
        m_online = true;
        trigger();
        if (changed) {
            emit onlineChanged(true);
            // The state change starts its own trigger; it joins the run just started.
            trigger();
        }
    } else {
        qInfo().noquote() << "Connexion perdue. Passage en mode Hors-Ligne (Phase 2A active).";
        if (m_online) {
            m_online = false;
            emit onlineChanged(false);
        }
    }
}

void ConnectivityProvider::trigger() {
    if (!m_engine)
        return;
    auto task = m_engine->triggerSync();
    Q_UNUSED(task);
}

} // namespace brevaro::sync
