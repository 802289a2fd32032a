/*
 * Replaces an installed application tree with one unpacked from a gzip-compressed tar archive,
 * keeping the old tree so that it can be put back. The new tree is unpacked and checked in a
 * temporary directory beside the installation, and only then do two renames swap it in: the old
 * tree moves into that directory, the new one to the root. PreviousInstallation takes over the
 * directory, so the backup normally lasts as long as that object. Where a rollback fails,
 * automatic removal is turned off so that the old tree survives.
 */
#include "host/update/PackageInstaller.h"

#include "host/Config.h"
#include "host/api/HostError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QtDebug>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(Q_OS_MACOS)
#include <QProcess>
#include <sys/time.h>
#endif

namespace brevaro::host::update {

namespace {

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

[[noreturn]] void refuse(const QString& why) {
    throw HostError(QStringLiteral("invalid update package: %1").arg(why));
}

// The UTF-8 name can be null when the stored name does not convert; the raw bytes are then decoded
// as a local file name. With neither, the result is an empty string.
QString entryPath(archive_entry* entry, bool hardlink) {
    const char* utf8 = hardlink ? archive_entry_hardlink_utf8(entry) : archive_entry_pathname_utf8(entry);
    if (utf8)
        return QString::fromUtf8(utf8);
    const char* raw = hardlink ? archive_entry_hardlink(entry) : archive_entry_pathname(entry);
    return raw ? QFile::decodeName(raw) : QString();
}

// Splits an archive path into its components, refusing absolute paths and "..".
QStringList safeComponents(const QString& path) {
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        refuse(QStringLiteral("absolute path %1").arg(path));
    QStringList parts;
    // Empty and "." parts vanish, so "./app//bin/" gives app and bin. Only an exact ".." is
    // refused; a name such as "..data" passes.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            refuse(QStringLiteral("path leaving the tree %1").arg(path));
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

// A link target must resolve inside the tree without relying on what other
// links point to: ".." is allowed only as a leading run, and never above the
// tree's root.
bool linkStaysInside(qsizetype linkDepth, const QString& target) {
    // linkDepth is the number of directories between the tree's root and the link. For lib/x/a.so
    // it is 2, so "../../bin/b" passes, while "../../../b" would need a third step up and is
    // refused.
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    qsizetype depth = linkDepth;
    bool descended = false;
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        } else if (part == QLatin1String("..")) {
            // After a named part, ".." is refused even if it looks harmless: in "a/../b", a may
            // itself be a link, and ".." would then start from wherever it leads.
            if (descended || depth == 0)
                return false;
            --depth;
        } else {
            descended = true;
        }
    }
    return true;
}

// Remembers the first top-level name of an archive and holds later paths to it, hard link targets
// included. With "app" remembered, "app/bin/tool" becomes bin/tool and "other/x" is refused. One
// object must serve exactly one archive.
class TopLevel {
public:
    // Returns the path below the top-level directory.
    QStringList strip(const QString& path) {
        QStringList parts = safeComponents(path);
        // A path such as "./" has no parts; it must not set the top-level name.
        if (parts.isEmpty())
            return parts;
        if (m_name.isEmpty())
            m_name = parts.first();
        else if (parts.first() != m_name)
            refuse(QStringLiteral("more than one top-level directory"));
        parts.removeFirst();
        return parts;
    }

private:
    QString m_name;
};

// Reads errno, so it must be called before anything else can overwrite the failed call's value.
QString nativeError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Unlike QFile::rename, this does not fall back to copying: a move across file systems fails, and
// a tree is never left half moved. It also leaves errno set for nativeError and for the permission
// test in replaceInstallation.
bool renamePath(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Lets the system notice a replaced bundle; other systems need nothing.
void touchReplaced([[maybe_unused]] const QString& path) {
#if defined(Q_OS_MACOS)
    ::utimes(QFile::encodeName(path).constData(), nullptr);
#endif
}

QString markerPath(const QString& root) {
    return root + QLatin1Char('/') + QLatin1String(config::packageMarkerFile);
}

#if defined(Q_OS_MACOS)
// The bundle's folder is not writable by this user: the system asks for an
// administrator and runs the replacement. The paths reach the shell only
// through AppleScript's own quoting of its arguments, never spliced into text.
bool replaceWithAdministratorRights(const QString& bundle, const QString& unpacked) {
    // The -e pieces form the script's lines, and the two trailing arguments become items 1 and 2
    // of argv: the bundle to remove, then the unpacked tree to put in its place.
    const QStringList args{
        QStringLiteral("-e"),
        QStringLiteral("on run argv"),
        QStringLiteral("-e"),
        QStringLiteral("do shell script \"rm -rf \" & quoted form of (item 1 of argv) & \" && mv -f \" & "
                       "quoted form of (item 2 of argv) & \" \" & quoted form of (item 1 of argv) "
                       "with administrator privileges"),
        QStringLiteral("-e"),
        QStringLiteral("end run"),
        bundle,
        unpacked};
    QProcess p;
    p.start(QStringLiteral("/usr/bin/osascript"), args);
    // The wait has no time limit because a person may be answering the password prompt. A process
    // that does not start, crashes or exits with a nonzero code counts as failure.
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
#endif

} // namespace

// Entries are written as they are read, so a refusal halfway leaves a partial tree in the
// destination. The caller must discard it, as replaceInstallation does by dropping its temporary
// directory.
void unpackPackage(const QString& archivePath, const QString& destination) {
    std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
    if (!in || !out)
        throw HostError(QStringLiteral("the package could not be opened"));
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Our own checks come first; libarchive's guards stay on as a second line.
    // Its absolute-path guard cannot be used: entries are rewritten to full
    // paths under the destination, which is how they avoid the working directory.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        refuse(QString::fromUtf8(archive_error_string(in.get())));

    // Canonical, so that the symlink guard is not tripped by a linked parent
    // such as macOS's /var.
    const QString root = QFileInfo(destination).canonicalFilePath();
    // canonicalFilePath returns an empty string for a path that does not exist; going on would
    // place the entries directly under "/".
    if (root.isEmpty())
        throw HostError(QStringLiteral("the unpacking directory does not exist"));
    TopLevel top;
    int files = 0;
    archive_entry* entry = nullptr;
    int rc = ARCHIVE_OK;
    while ((rc = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryPath(entry, false);
        const QStringList rest = top.strip(name);
        if (rest.isEmpty()) {
            // The top-level directory itself.
            if (archive_entry_filetype(entry) != AE_IFDIR)
                refuse(QStringLiteral("the package's top level is not a directory"));
            // Skipping this entry also skips its permissions, which is why replaceInstallation
            // sets those of the new root itself.
            continue;
        }

        const bool isHardlink = archive_entry_hardlink(entry) != nullptr;
        const mode_t type = archive_entry_filetype(entry);
        // A hard link names its target by its path in the archive, so the target needs the same
        // stripping and prefixing as the entry's own path. Left alone, it would be looked up from
        // the working directory.
        if (isHardlink) {
            const QStringList target = top.strip(entryPath(entry, true));
            if (target.isEmpty())
                refuse(QStringLiteral("hard link to the top-level directory %1").arg(name));
            const QByteArray linkPath =
                QFile::encodeName(root + QLatin1Char('/') + target.join(QLatin1Char('/')));
            archive_entry_set_hardlink(entry, linkPath.constData());
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            // The last component is the link itself, so it does not count towards the depth. The
            // target text is only checked and is written unchanged, since it is relative to the
            // link's directory.
            if (!target || !linkStaysInside(rest.size() - 1, QFile::decodeName(target)))
                refuse(QStringLiteral("link leaving the tree %1").arg(name));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            // Devices, pipes and sockets have no place in a package.
            refuse(QStringLiteral("special file %1").arg(name));
        }

        const QByteArray outPath = QFile::encodeName(root + QLatin1Char('/') + rest.join(QLatin1Char('/')));
        archive_entry_set_pathname(entry, outPath.constData());
        // Anything but ARCHIVE_OK is refused, warnings included, so an entry that could only
        // partly be restored stops the update.
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            refuse(QString::fromUtf8(archive_error_string(out.get())));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int dataRc = ARCHIVE_OK;
        // Blocks carry their own offset, so holes in sparse files survive. An entry without data,
        // such as a directory, reports the end at once.
        while ((dataRc = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                refuse(QString::fromUtf8(archive_error_string(out.get())));
        }
        if (dataRc != ARCHIVE_EOF)
            refuse(QString::fromUtf8(archive_error_string(in.get())));
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            refuse(QString::fromUtf8(archive_error_string(out.get())));
        // Directories and links count too; the total stays 0 only when the archive holds nothing
        // below its top-level directory.
        ++files;
    }
    // The loop stops on any result other than ARCHIVE_OK, and only the end-of-file code means that
    // the archive was read to its end. A damaged header ends up here.
    if (rc != ARCHIVE_EOF)
        refuse(QString::fromUtf8(archive_error_string(in.get())));
    // Closing carries out postponed work, such as setting directory times. The deleter would
    // ignore an error from it, so the call is made explicitly.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        refuse(QString::fromUtf8(archive_error_string(out.get())));
    if (files == 0)
        refuse(QStringLiteral("the package is empty"));
}

// Applied to the installed root before anything is touched and to the unpacked tree before the
// swap. Product and identifier must both match, so another product's tree is neither overwritten
// nor installed.
bool isPackageTree(const QString& root) {
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    QFile marker(markerPath(root));
    // A marker is a line of JSON; anything much larger is not one.
    if (!QFileInfo(marker).isFile() || marker.size() > 4096 || !marker.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject names = QJsonDocument::fromJson(marker.readAll()).object();
    return names.value(QLatin1String("product")).toString() == QLatin1String(config::productName) &&
           names.value(QLatin1String("identifier")).toString() == QLatin1String(config::identifier);
}

// Takes ownership of the temporary directory, which must hold the old tree under "previous".
// Destroying this object deletes the backup, so it must be kept for as long as a rollback may be
// wanted.
PreviousInstallation::PreviousInstallation(std::unique_ptr<QTemporaryDir> stage, QString installRoot,
                                           RenameFunction rename)
    : m_stage(std::move(stage))
    , m_root(std::move(installRoot))
    , m_rename(std::move(rename)) {}

// Undoes the swap with two renames: root to "replaced", then "previous" to root. It succeeds at
// most once; after a failure m_restored stays false.
void PreviousInstallation::restore() {
    if (m_restored)
        throw HostError(QStringLiteral("the previous installation was already put back"));
    const QString backup = m_stage->filePath(QStringLiteral("previous"));
    const QString replaced = m_stage->filePath(QStringLiteral("replaced"));
    // Until it is back in place the previous tree is the only one known to
    // work: whatever fails, it stays on disk where the message says.
    m_stage->setAutoRemove(false);
    // If this first move fails nothing has changed yet: the new tree is still at the root.
    if (!m_rename(m_root, replaced))
        throw HostError(QStringLiteral("could not move the new installation aside (%1); the previous one is "
                                       "kept at %2")
                            .arg(nativeError(), backup));
    if (!m_rename(backup, m_root)) {
        // Saved now, because the next rename may overwrite errno.
        const QString why = nativeError();
        // Puts the new tree back so that the root is not left empty; only if this fails too is
        // there no installation at its usual place.
        if (!m_rename(replaced, m_root))
            throw HostError(
                QStringLiteral("could not put the previous installation back (%1); it is kept at %2 "
                               "and the new one at %3")
                    .arg(why, backup, replaced));
        throw HostError(QStringLiteral("could not put the previous installation back (%1); it is kept at %2")
                            .arg(why, backup));
    }
    m_restored = true;
    // The directory now holds just the rejected new tree, so it may go when this object does.
    m_stage->setAutoRemove(true);
    touchReplaced(m_root);
}

// Until the first rename, any failure leaves the installation untouched and the temporary
// directory cleans up after itself. The result is null when macOS made the replacement with
// administrator rights, so callers must allow for having nothing to restore.
std::unique_ptr<PreviousInstallation> replaceInstallation(const QString& archivePath,
                                                          const QString& installRoot,
                                                          const QStringList& requiredEntries,
                                                          const RenameFunction& rename) {
    const RenameFunction move = rename ? rename : RenameFunction(&renamePath);
    const QFileInfo current(installRoot);
    if (installRoot.isEmpty() || !current.isDir())
        throw HostError(QStringLiteral("the installed application could not be found"));
    // Made absolute so that the later renames, including one in restore, do not depend on the
    // working directory at that time.
    const QString target = current.absoluteFilePath();
    const QString parent = current.absolutePath();
    // Checked before anything is made beside the root: a program installed
    // into a shared prefix must leave that prefix and its parent as they are.
    if (!isPackageTree(target)) {
        const QString line =
            QStringLiteral("[Update] %1 is not replaced: it has no %2 naming %3 at its root")
                .arg(target, QLatin1String(config::packageMarkerFile), QLatin1String(config::identifier));
        qWarning().noquote() << line;
        throw HostError(QStringLiteral("the installation at %1 is not a package tree and is not replaced; "
                                       "install the new version by hand")
                            .arg(target));
    }

    // Beside the installation, so both moves stay on one file system.
    auto stage = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.") + current.fileName() +
                                                 QStringLiteral(".update-XXXXXX"));
    if (!stage->isValid())
        throw HostError(QStringLiteral("could not create a temporary directory beside the installation: %1")
                            .arg(stage->errorString()));
    const QString fresh = stage->filePath(QStringLiteral("new"));
    const QString backup = stage->filePath(QStringLiteral("previous"));
    if (!QDir().mkdir(fresh))
        throw HostError(QStringLiteral("could not create a temporary directory beside the installation"));

    unpackPackage(archivePath, fresh);
    // Entries are relative to the tree's root, without the archive's top-level name. isFile
    // follows links, so a link to a regular file satisfies the check.
    for (const QString& entry : requiredEntries) {
        if (!QFileInfo(fresh + QLatin1Char('/') + entry).isFile())
            throw HostError(QStringLiteral("invalid update package: %1 is missing").arg(entry));
    }
    // Without it the next version could never update itself.
    if (!isPackageTree(fresh))
        throw HostError(QStringLiteral("invalid update package: %1 is missing or names another product")
                            .arg(QLatin1String(config::packageMarkerFile)));
    // mkdir gave the new root default permissions, so those of the installed root are carried over
    // before the swap.
    QFile::setPermissions(fresh, current.permissions());

    // From here until the second move succeeds, nothing exists at the target path, so all checks
    // must come before this.
    if (!move(target, backup)) {
#if defined(Q_OS_MACOS)
        // errno still belongs to the failed move only because nothing runs in between.
        if (errno == EACCES || errno == EPERM) {
            if (!replaceWithAdministratorRights(target, fresh))
                throw HostError(QStringLiteral("Failed to move the new app into place"));
            touchReplaced(target);
            // The elevated command deleted the old tree instead of moving it aside, so there is no
            // backup to hand out.
            return nullptr;
        }
#endif
        throw HostError(
            QStringLiteral("could not move the current installation aside: %1").arg(nativeError()));
    }
    if (!move(fresh, target)) {
        const QString why = nativeError();
        // Tries to bring the old tree back. If that works, the exception below lets the temporary
        // directory remove itself along with the unused new tree.
        if (!move(backup, target)) {
            // Removing the stage now would delete the only working copy.
            stage->setAutoRemove(false);
            throw HostError(QStringLiteral("Failed to move the new app into place (%1); the previous "
                                           "installation is kept at %2")
                                .arg(why, backup));
        }
        throw HostError(QStringLiteral("Failed to move the new app into place: %1").arg(why));
    }
    touchReplaced(target);
    // Ownership of the temporary directory, and so of the backup, passes to the caller, and the
    // same rename function is used for a later restore.
    return std::make_unique<PreviousInstallation>(std::move(stage), target, move);
}

} // namespace brevaro::host::update
