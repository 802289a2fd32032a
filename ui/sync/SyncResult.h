#pragma once

#include <QMetaType>
#include <QString>

namespace brevaro::sync {

// The answer of every synchronisation trigger.
struct SyncResult {
    enum class Status { Synced, Offline, Unauthenticated, Failed };
    Status status = Status::Synced;
    QString message; // Failed only

    static SyncResult synced() { return {Status::Synced, {}}; }
    static SyncResult offline() { return {Status::Offline, {}}; }
    static SyncResult unauthenticated() { return {Status::Unauthenticated, {}}; }
    static SyncResult failed(QString message) { return {Status::Failed, std::move(message)}; }

    // "synced", "offline", "unauthenticated" or "failed".
    QString statusText() const;
    bool operator==(const SyncResult&) const = default;
};

} // namespace brevaro::sync

Q_DECLARE_METATYPE(brevaro::sync::SyncResult)
