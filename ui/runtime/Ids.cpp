#include "ui/runtime/Ids.h"

#include <QCryptographicHash>
#include <QUuid>

namespace brevaro::runtime {

QString uuidV4() {
    // QUuid::createUuid draws from the system's secure random source on Linux
    // and macOS and sets the version and variant bits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace brevaro::runtime
