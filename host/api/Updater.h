#pragma once

#include "host/api/HostError.h"

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::host {

struct UpdateInfo {
    QString rid;
    QString currentVersion;
    QString version;
    QString date;
    QString body;
    QString rawJson;
};

// Events of a download, in order: one Started, any number of Progress, one Finished.
struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started: total size when the server gave one
    qint64 chunkLength = 0;              // Progress: bytes received in this chunk
};

// Self-update: check the update endpoint, download and verify the signed
// package, install it. Failures throw HostError.
class Updater {
public:
    virtual ~Updater() = default;
    virtual QCoro::Task<std::optional<UpdateInfo>> check() = 0;
    virtual QCoro::Task<void> download(const UpdateInfo& update,
                                       std::function<void(const DownloadEvent&)> onEvent) = 0;
    virtual QCoro::Task<void> install() = 0;
    virtual QCoro::Task<void> downloadAndInstall(const UpdateInfo& update,
                                                 std::function<void(const DownloadEvent&)> onEvent) = 0;
};

} // namespace brevaro::host
