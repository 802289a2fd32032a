#pragma once

#include <QObject>

namespace brevaro::runtime {

// Whether the network is available, with a signal when that changes.
class NetworkFlag : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isOnline() const = 0;

signals:
    void onlineChanged(bool online);
};

} // namespace brevaro::runtime
