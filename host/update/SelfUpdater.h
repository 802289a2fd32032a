#pragma once

#include "host/api/Updater.h"
#include "host/update/Manifest.h"
#include "host/update/PackageInstaller.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryFile>
#include <map>
#include <memory>

class QNetworkAccessManager;

namespace brevaro::host {

struct SelfUpdaterSettings {
    // Endpoint templates, tried in order; see update::buildEndpoint.
    QStringList endpoints;
    // The trusted minisign public key (Base64 of the key file, or its key line).
    QString publicKey;
    QString currentVersion;
    // The tree an install replaces; empty when this process does not run from
    // an installed tree (a build directory), and installs are then refused.
    QString installRoot;
    // Relative paths, inside a package's tree, of the program that will be
    // restarted and of the application module it loads; a package without
    // any of them is refused.
    QStringList requiredEntries;
    QString userAgent;
    update::Platform platform = update::currentPlatform();
    int timeoutMs = 30000;
};

// The self-update service. Network work runs on the thread that owns the
// object (its event loop); verifying and unpacking run on a worker thread.
class SelfUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    explicit SelfUpdater(SelfUpdaterSettings settings, QObject* parent = nullptr);
    ~SelfUpdater() override;

    QCoro::Task<std::optional<UpdateInfo>> check() override;
    QCoro::Task<QString> download(UpdateInfo update, DownloadHandler onEvent) override;
    QCoro::Task<void> install(UpdateInfo update, QString bytesHandle) override;
    QCoro::Task<void> downloadAndInstall(UpdateInfo update, DownloadHandler onEvent) override;

    // Puts back the installation the last install replaced, while this
    // object still keeps it: from that install until the object ends (the
    // process exits after a restart). Returns false when there is none to put
    // back; throws HostError when it cannot.
    bool restorePreviousInstallation();

    // Where the tree that contains `executablePath` would be: on Linux the
    // parent of its `bin` folder, on macOS the bundle three levels up. Empty
    // when the program does not run from such a layout. Only a root that
    // carries the package marker is then replaced (update::isPackageTree).
    static QString installRootFor(const QString& executablePath);
    // Where the executable and its application module sit inside the tree
    // (for requiredEntries); empty when there is no installed tree.
    static QStringList requiredEntriesFor(const QString& executablePath);

private:
    struct Pending {
        UpdateInfo info;
        update::Release release;
    };
    struct Downloaded {
        QString rid;
        std::unique_ptr<QTemporaryFile> file;
        QByteArray digest;
    };

    SelfUpdaterSettings m_settings;
    QNetworkAccessManager* m_network;
    QHash<QString, Pending> m_updates;
    std::map<QString, Downloaded> m_downloads;
    bool m_installing = false;
    std::unique_ptr<update::PreviousInstallation> m_previous;
};

} // namespace brevaro::host
