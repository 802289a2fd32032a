#include "ui/runtime/Ids.h"

#include <QCryptographicHash>
#include <QRegularExpression>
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

std::optional<QJsonValue> payloadId(const QString& id) {
    static const QRegularExpression integer(QStringLiteral("^(-?)0*(\\d+)(?:\\.0+)?$"));
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("journee"))
        return std::nullopt;
    const QRegularExpressionMatch m = integer.match(trimmed);
    if (!m.hasMatch())
        return QJsonValue(trimmed);
    bool ok = false;
    const qint64 value = m.captured(2).toLongLong(&ok);
    if ((ok && value == 0) || !m.captured(1).isEmpty())
        return std::nullopt;
    // Beyond 2^53 a JSON number would lose digits: such an id stays text.
    if (!ok || value > (qint64(1) << 53))
        return QJsonValue(trimmed);
    return QJsonValue(value);
}

} // namespace brevaro::runtime
