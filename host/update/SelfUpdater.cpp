/*
 * Finds a newer release, downloads its package and swaps the installed tree for it. check() files
 * an accepted offer in m_updates under a new handle; download() looks that handle up, streams the
 * package to a temporary file while hashing it, and files the result in m_downloads under a second
 * handle. install() needs both handles to match, then passes a self-contained job to a worker
 * thread that verifies the signature before it unpacks. The replaced tree ends up in m_previous,
 * from where restorePreviousInstallation() can put it back. The maps and flags are touched on the
 * object's own thread, so they carry no lock.
 */
#include "host/update/SelfUpdater.h"

#include "host/ApplicationModule.h"
#include "host/update/Minisign.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

namespace brevaro::host {

namespace {

// A random UUID as plain text, used as the key in both m_updates and m_downloads.
QString newHandle() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Replies are released with deleteLater: a reply may still be inside one of
// its own signals when the coroutine waiting on it resumes and leaves.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, LaterDeleter>;

// Without an HTTP answer the attribute is an invalid QVariant and toInt() gives 0, so callers read
// 0 as "no status" and not as a code.
int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Copies of what the worker needs, so that it does not reach into m_updates, m_downloads or
// m_settings from its own thread. The package travels as a path: the file itself stays owned by
// the m_downloads entry, which install() erases after the worker is done.
struct InstallJob {
    QString packagePath;
    QByteArray digest;
    QString signature;
    QByteArray releaseComment;
    QString publicKey;
    QString installRoot;
    QStringList requiredEntries;
};

using PreviousSlot = std::shared_ptr<std::unique_ptr<update::PreviousInstallation>>;

// Runs on a worker thread; returns the failure text, or nothing on success,
// having left the replaced tree in `previous`.
QString runInstall(const InstallJob& job, const PreviousSlot& previous) {
    // Failures cross back to the waiting coroutine as the future's text, so exceptions are turned
    // into strings here. An empty string means success.
    try {
        const update::MinisignPublicKey key = update::parsePublicKey(job.publicKey);
        const update::MinisignSignature sig = update::parseSignature(job.signature);
        std::optional<QByteArray> message;
        QFile file(job.packagePath);
        // A prehashed signature is checked against the digest taken during the download, and
        // `message` then stays without a value.
        if (!sig.prehashed) {
            // The legacy form signs the bytes themselves: read them mapped.
            if (!file.open(QIODevice::ReadOnly))
                throw HostError(QStringLiteral("the downloaded package could not be read"));
            // Mapping zero bytes fails, so an empty file is given as an empty array, which still
            // differs from having no message.
            if (file.size() == 0) {
                message = QByteArray();
            } else {
                const uchar* data = file.map(0, file.size());
                if (!data)
                    throw HostError(QStringLiteral("the downloaded package could not be read"));
                message = QByteArray::fromRawData(reinterpret_cast<const char*>(data), file.size());
            }
        }
        // Comes before the comment check and before replaceInstallation(), so nothing is unpacked
        // from a package whose signature did not verify.
        update::verifySignature(key, sig, job.digest, message);
        // In the legacy form `message` points into the mapping without owning it. It is declared
        // before `file` and would outlive it, so the view is dropped here first.
        message.reset();
        file.close();
        // The comment's integrity is proven above; it must also name what is offered.
        if (sig.trustedComment != job.releaseComment)
            throw HostError(
                QStringLiteral("the signature was made for \"%1\", not for \"%2\"")
                    .arg(QString::fromUtf8(sig.trustedComment), QString::fromUtf8(job.releaseComment)));
        *previous = update::replaceInstallation(job.packagePath, job.installRoot, job.requiredEntries);
        return {};
    } catch (const HostError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

// The state a download shares with the reply's signal handlers.
struct Transfer {
    // Not owned: the temporary file belongs to download(), which later moves it into m_downloads.
    QFile* file = nullptr;
    update::PackageHasher hasher;
    DownloadHandler onEvent;
    // Set once a 2xx status has been seen. Until then take() leaves the body unread.
    bool started = false;
    // Body bytes written to the file so far, compared with `announced` at the end.
    qint64 received = 0;
    // The Content-Length, or no value when the server sent none. With 1000 announced and 900
    // received, download() refuses the package as cut short.
    std::optional<qint64> announced;
    // Empty while all goes well. Once set it stays, and begin() answers false from then on.
    QString error;

    void emitEvent(const DownloadEvent& e) const {
        if (onEvent)
            onEvent(e);
    }

    // Returns false once the transfer has failed.
    bool begin(QNetworkReply* reply) {
        // Both signal handlers and the end of download() lead here, so a transfer already decided
        // answers at once. That also keeps the Started event to a single one.
        if (started || !error.isEmpty())
            return error.isEmpty();
        const int status = statusOf(reply);
        if (status >= 300 && status < 400)
            return true; // a redirection being followed
        // A 404, for example, sets the error and returns false, and the caller then aborts the
        // reply.
        if (status != 0 && (status < 200 || status > 299)) {
            error = QStringLiteral("Download request failed with status: %1").arg(status);
            return false;
        }
        // No status to judge yet. The transfer stays unstarted, and a network failure is reported
        // later from the reply's own error.
        if (status == 0)
            return true;
        started = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            announced = length.toLongLong();
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Started;
        e.contentLength = announced;
        emitEvent(e);
        return true;
    }

    // Moves what the reply has buffered into the file, the hash and the counter. On failure it
    // aborts the reply, which makes it finish and so wakes the waiting download().
    void take(QNetworkReply* reply) {
        if (!begin(reply)) {
            reply->abort();
            return;
        }
        if (!started)
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        // A short write counts as a failure just as -1 does, since the file would miss bytes.
        if (file->write(chunk) != chunk.size()) {
            error = QStringLiteral("the package could not be written to disk: %1").arg(file->errorString());
            reply->abort();
            return;
        }
        // Hash and counter advance after the full chunk was accepted by the file, so both describe
        // what was written to it.
        hasher.add(chunk.constData(), chunk.size());
        received += chunk.size();
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Progress;
        // The size of this chunk, not the running total: chunks of 16384 and 4000 bytes give two
        // events with those numbers, while `received` reaches 20384.
        e.chunkLength = chunk.size();
        emitEvent(e);
    }
};

} // namespace

SelfUpdater::SelfUpdater(SelfUpdaterSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new QNetworkAccessManager(this)) {}

SelfUpdater::~SelfUpdater() = default;

// For /opt/app/bin/program this gives /opt/app on Linux. Symbolic links are not resolved: the
// folder names are judged as they stand in the path.
QString SelfUpdater::installRootFor(const QString& executablePath) {
    const QFileInfo exe(executablePath);
    if (executablePath.isEmpty() || !exe.isFile())
        return {};
    // Each condition below tests a folder's name and then climbs with cdUp(), so `dir` has reached
    // the root only when the whole layout matched.
    QDir dir = exe.absoluteDir();
#if defined(Q_OS_MACOS)
    // <bundle>.app/Contents/MacOS/<program>
    if (dir.dirName() != QLatin1String("MacOS") || !dir.cdUp() ||
        dir.dirName() != QLatin1String("Contents") || !dir.cdUp() ||
        !dir.dirName().endsWith(QLatin1String(".app")))
        return {};
    return dir.absolutePath();
#else
    // <root>/bin/<program>, the layout of the release package. A program run
    // from a build directory has no such tree, and nothing may replace it.
    if (dir.dirName() != QLatin1String("bin") || !dir.cdUp())
        return {};
    return dir.absolutePath();
#endif
}

// Takes the module to sit beside the executable, giving for example "bin/program" and "bin/" plus
// the module's file name. It does not look whether the module exists.
QStringList SelfUpdater::requiredEntriesFor(const QString& executablePath) {
    const QString root = installRootFor(executablePath);
    if (root.isEmpty())
        return {};
    const QFileInfo program(executablePath);
    const QString module = program.absolutePath() + QLatin1Char('/') + QLatin1String(kApplicationModuleFile);
    return {QDir(root).relativeFilePath(program.absoluteFilePath()), QDir(root).relativeFilePath(module)};
}

// Returns nothing both when an endpoint answers 204 and when the offer is not newer than the
// running version; throws when no endpoint gave a usable manifest.
QCoro::Task<std::optional<UpdateInfo>> SelfUpdater::check() {
    // Holds the latest network or manifest failure. A bad HTTP status is logged without being
    // stored, so if every endpoint answers 500 the general message at the end is thrown.
    std::optional<QString> error;
    std::optional<update::Release> release;

    for (const QString& templ : m_settings.endpoints) {
        const QUrl address(update::buildEndpoint(templ, m_settings.platform, m_settings.currentVersion));
        QNetworkRequest request(address);
        request.setRawHeader("Accept", "application/json");
        if (!m_settings.userAgent.isEmpty())
            request.setRawHeader("User-Agent", m_settings.userAgent.toUtf8());
        request.setTransferTimeout(m_settings.timeoutMs);
        ReplyPtr reply(m_network->get(request));
        co_await reply.get();

        const int status = statusOf(reply.get());
        if (status == 0) {
            error = reply->errorString();
            continue;
        }
        // A definite "no update" ends the search: the endpoints after this one are not asked.
        if (status == 204)
            co_return std::nullopt;
        if (status < 200 || status > 299) {
            qWarning().noquote() << "[Update] the update endpoint" << address.toDisplayString()
                                 << "answered with status" << status;
            continue;
        }
        try {
            release = update::parseManifest(reply->readAll(), m_settings.platform);
            error.reset();
            break;
        } catch (const HostError& e) {
            error = e.message();
        }
    }

    if (!release) {
        if (error)
            throw HostError(*error);
        throw HostError(QStringLiteral("Could not fetch a valid release JSON from the remote"));
    }

    const auto running = update::SemVer::parse(m_settings.currentVersion);
    const auto offered = update::SemVer::parse(release->version);
    // A version that does not parse on either side counts as no update. Running 1.4.0, an offer of
    // 1.4.0 or 1.3.9 stops here and 1.4.1 goes on.
    if (!running || !offered || offered->compare(*running) <= 0)
        co_return std::nullopt;

    Pending pending;
    // The release with its address and signature is kept on this side. download() and install()
    // take nothing but `rid` from the UpdateInfo a caller hands back.
    pending.release = *release;
    pending.info.rid = newHandle();
    pending.info.currentVersion = m_settings.currentVersion;
    pending.info.version = release->version;
    pending.info.date = release->pubDate;
    pending.info.body = release->notes;
    pending.info.rawJson = QString::fromUtf8(release->rawJson);
    // The entry stays until the object ends, so an offer can be downloaded again after a failed
    // install.
    m_updates.insert(pending.info.rid, pending);
    co_return pending.info;
}

// Parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle across its suspension.
QCoro::Task<QString> SelfUpdater::download(UpdateInfo update, DownloadHandler onEvent) {
    const auto found = m_updates.constFind(update.rid);
    if (found == m_updates.constEnd())
        throw HostError(QStringLiteral("the update handle is unknown"));
    // Copied, because a check() that runs while this coroutine waits may insert into m_updates and
    // invalidate the iterator.
    const update::Release release = found->release;

    // The file is removed with its owner, so leaving by an exception before the hand-over also
    // deletes the partial package.
    auto file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/brevaro-update-XXXXXX.tar.gz"));
    if (!file->open())
        throw HostError(
            QStringLiteral("the package could not be written to disk: %1").arg(file->errorString()));

    QNetworkRequest request{QUrl(release.url)};
    request.setRawHeader("Accept", "application/octet-stream");
    if (!m_settings.userAgent.isEmpty())
        request.setRawHeader("User-Agent", m_settings.userAgent.toUtf8());
    // Limits the time without any data moving, not the whole download: with 30000 a slow transfer
    // goes on as long as bytes keep coming.
    request.setTransferTimeout(m_settings.timeoutMs);

    // The body goes to disk chunk by chunk as it arrives, hashed on the way.
    auto transfer = std::make_shared<Transfer>();
    transfer->file = file.get();
    transfer->onEvent = std::move(onEvent);
    ReplyPtr reply(m_network->get(request));
    QNetworkReply* raw = reply.get();
    // Judges the status as soon as the headers are in. With the reply as context the connection
    // ends with it, and the captured pointer keeps the Transfer alive until then.
    connect(raw, &QNetworkReply::metaDataChanged, raw, [transfer, raw] {
        if (!transfer->begin(raw))
            raw->abort();
    });
    connect(raw, &QNetworkReply::readyRead, raw, [transfer, raw] { transfer->take(raw); });
    // Waiting for a signal that was already emitted would never resume.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);

    // Collects what arrived after the last readyRead.
    transfer->take(raw);
    // Checked before the reply's own error: after an abort() that one would just say the operation
    // was cancelled and hide the cause.
    if (!transfer->error.isEmpty())
        throw HostError(transfer->error);
    if (raw->error() != QNetworkReply::NoError)
        throw HostError(raw->errorString());
    if (!transfer->started && !transfer->begin(raw))
        throw HostError(transfer->error);
    // With a content coding the announced length is that of the coded body,
    // which Qt decodes; the signature still covers what was received.
    if (transfer->announced && !raw->hasRawHeader("Content-Encoding") &&
        transfer->received != *transfer->announced)
        throw HostError(QStringLiteral("the download ended after %1 of %2 bytes")
                            .arg(transfer->received)
                            .arg(*transfer->announced));
    // Buffered bytes may reach the disk only now, so a full disk can still show up here.
    if (!file->flush())
        throw HostError(
            QStringLiteral("the package could not be written to disk: %1").arg(file->errorString()));
    // Closing leaves the file on disk under its name, from which the worker opens it again.
    file->close();

    DownloadEvent finished;
    finished.kind = DownloadEvent::Kind::Finished;
    transfer->emitEvent(finished);

    Downloaded done;
    // Ties the bytes to the offer they were fetched for; install() refuses another pairing.
    done.rid = update.rid;
    done.file = std::move(file);
    done.digest = transfer->hasher.digest();
    const QString handle = newHandle();
    // Moved in, since Downloaded owns its file through a unique_ptr and cannot be copied.
    m_downloads.emplace(handle, std::move(done));
    co_return handle;
}

QCoro::Task<void> SelfUpdater::install(UpdateInfo update, QString bytesHandle) {
    const auto downloaded = m_downloads.find(bytesHandle);
    if (bytesHandle.isEmpty() || downloaded == m_downloads.end() || downloaded->second.rid != update.rid)
        throw HostError(QStringLiteral("Update.install called before Update.download"));
    const auto pending = m_updates.constFind(update.rid);
    if (pending == m_updates.constEnd())
        throw HostError(QStringLiteral("the update handle is unknown"));
    // No suspension lies between this test and setting the flag, so two calls on the object's
    // thread cannot both pass.
    if (m_installing)
        throw HostError(QStringLiteral("an update is already being installed"));

    // Filled before the wait: the iterators above may no longer be valid once other calls have run
    // in between.
    InstallJob job;
    job.packagePath = downloaded->second.file->fileName();
    job.digest = downloaded->second.digest;
    job.signature = pending->release.signature;
    // Built from the offered version and platform, so a package signed for a different release is
    // refused even if its signature verifies.
    job.releaseComment = update::releaseComment(pending->release.version, m_settings.platform);
    job.publicKey = m_settings.publicKey;
    job.installRoot = m_settings.installRoot;
    job.requiredEntries = m_settings.requiredEntries;

    m_installing = true;
    // The future is made in its own statement: temporaries inside a co_await
    // expression are not reliably kept alive by every compiler we build with.
    // The slot is shared with the worker: whichever side ends last frees it.
    const auto previous = std::make_shared<std::unique_ptr<update::PreviousInstallation>>();
    QFuture<QString> work = QtConcurrent::run(&runInstall, job, previous);
    const QString failure = co_await work;
    m_installing = false;
    // The bytes are spent either way: a refused package is not tried again.
    m_downloads.erase(bytesHandle);
    // The erase above has also deleted the temporary file, so another attempt has to start with
    // download().
    if (!failure.isEmpty())
        throw HostError(failure);
    // Replacing an older value destroys it and removes its tree, so only the latest install can be
    // undone. The slot may hold null when the old tree could not be kept.
    m_previous = std::move(*previous);
}

bool SelfUpdater::restorePreviousInstallation() {
    if (!m_previous)
        return false;
    // Spent either way: a failed restore says in its message where each tree is.
    const std::unique_ptr<update::PreviousInstallation> previous = std::move(m_previous);
    // The member is already empty here, so if this throws, a second call returns false instead of
    // trying again.
    previous->restore();
    return true;
}

// `update` is copied for the download because the install needs it afterwards. A failed download
// throws through the first co_await and nothing is installed.
QCoro::Task<void> SelfUpdater::downloadAndInstall(UpdateInfo update, DownloadHandler onEvent) {
    const QString bytes = co_await download(update, std::move(onEvent));
    co_await install(std::move(update), bytes);
}

} // namespace brevaro::host
