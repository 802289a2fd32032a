#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace brevaro::runtime {

// A random version-4 UUID as 36 lower-case characters
// (xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx, y one of 8 9 a b).
QString uuidV4();

// SHA-256 of the UTF-8 bytes of text, as 64 lower-case hex digits.
QString sha256Hex(const QString& text);

// A local id as a change's payload carries it. The server's ids are positive
// integers and go as numbers ("12" and "12.0" alike); an id made here (a
// UUID, even one starting with digits) goes as text, so the server can tell
// it from one of its own. Empty, zero, negative and "journee" (the whole-day
// slot) name nothing: nullopt, and the payload leaves the key out or sends null.
std::optional<QJsonValue> payloadId(const QString& id);

} // namespace brevaro::runtime
