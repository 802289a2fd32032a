/*
 * Joins the user's generic configuration location and the application identifier into one path,
 * without touching the disk.
 */
#include "host/ConfigDirectory.h"

#include "host/Config.h"

#include <QDir>
#include <QStandardPaths>

namespace brevaro::host {

QString configDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QString::fromLatin1(config::identifier));
}

} // namespace brevaro::host
