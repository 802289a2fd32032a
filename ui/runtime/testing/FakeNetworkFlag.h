#pragma once

#include "ui/runtime/NetworkFlag.h"

namespace brevaro::runtime::testing {

// A network flag the test flips. Like the real one, it signals only changes.
class FakeNetworkFlag final : public NetworkFlag {
    Q_OBJECT
public:
    explicit FakeNetworkFlag(bool online = true, QObject* parent = nullptr)
        : NetworkFlag(parent)
        , m_online(online) {}

    bool isOnline() const override { return m_online; }
    void setOnline(bool online) {
        if (online == m_online)
            return;
        m_online = online;
        emit onlineChanged(online);
    }

private:
    bool m_online;
};

} // namespace brevaro::runtime::testing
