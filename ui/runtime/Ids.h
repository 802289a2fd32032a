#pragma once

#include <QString>

namespace brevaro::runtime {

// A random version-4 UUID as 36 lower-case characters
// (xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx, y one of 8 9 a b).
QString uuidV4();

// SHA-256 of the UTF-8 bytes of text, as 64 lower-case hex digits.
QString sha256Hex(const QString& text);

} // namespace brevaro::runtime
