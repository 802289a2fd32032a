/*
 * Keeps files and directories private to their owner, either by creating them with narrow rights
 * or by removing rights from existing ones.
 */
#include "host/OwnerOnlyFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brevaro::host {

namespace {

// Qt reports the rights of the current user twice, as owner and as user.
constexpr QFileDevice::Permissions ownerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions ownerAll = ownerReadWrite | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// Only takes rights away: 0644 becomes 0600 under ownerReadWrite, while 0400 stays as it is. A
// failure is logged and not reported to the caller.
void narrow(const QString& path, QFileDevice::Permissions allowed) {
    const QFileDevice::Permissions current = QFile::permissions(path);
    if ((current & ~allowed) == 0)
        return;
    if (!QFile::setPermissions(path, current & allowed))
        qWarning().noquote() << "Droits impossibles à restreindre sur" << path;
}

} // namespace

bool makeOwnerOnlyDirectory(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        // The rights are given at creation, leaving no moment when the directory is open to
        // others. Parents get default rights.
        if (!QDir().mkpath(parent) ||
            !QDir().mkdir(info.absoluteFilePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return QFileInfo(path).isDir(); // another thread or process may have made it meanwhile
        return true;
    }
    if (!info.isDir())
        return false;
    narrow(path, ownerAll);
    return true;
}

bool createOwnerOnlyFile(const QString& path) {
    QFile file(path);
    // NewOnly makes the call fail if the file already exists, so false does not always mean a disk
    // error.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Also removes the execute right, so it is meant for files, not directories.
void tightenToOwner(const QString& path) {
    if (QFileInfo::exists(path))
        narrow(path, ownerReadWrite);
}

} // namespace brevaro::host
