#pragma once

#include "host/api/HostError.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::host {

// A pending update as the check found it. `rid` is the host's handle of it.
struct UpdateInfo {
    QString rid;
    QString currentVersion;
    QString version;
    QString date; // pub_date (RFC 3339), empty when the manifest gave none
    QString body; // release notes, empty when the manifest gave none
    QString rawJson;
};

// Events of a download, in order: one Started, any number of Progress, one Finished.
struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started: total size when the server gave one
    qint64 chunkLength = 0;              // Progress: bytes received in this chunk
};

using DownloadHandler = std::function<void(const DownloadEvent&)>;

// Self-update: check the update endpoint, download and verify the signed
// package, install it. Failures throw HostError with the rejection text; a
// failed download or verification leaves the installation untouched.
class Updater {
public:
    virtual ~Updater() = default;
    // No value when there is no strictly newer version.
    virtual QCoro::Task<std::optional<UpdateInfo>> check() = 0;
    // Returns the handle of the downloaded bytes, to be given to install().
    virtual QCoro::Task<QString> download(UpdateInfo update, DownloadHandler onEvent) = 0;
    // Verifies the downloaded bytes and replaces the installation with them.
    virtual QCoro::Task<void> install(UpdateInfo update, QString bytesHandle) = 0;
    virtual QCoro::Task<void> downloadAndInstall(UpdateInfo update, DownloadHandler onEvent) = 0;
};

} // namespace brevaro::host
